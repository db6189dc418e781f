#pragma once

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

/// Whether `source` holds anything to paste or drop: it is there and offers at least one
/// format. Qt 6.4's text control reads the first format of what it is handed without looking
/// whether there is one, and crashes on data without any, which is what an X11 clipboard hands
/// out when nothing has been copied on the display yet or the program that copied has ended.
inline bool holdsPasteData(const QMimeData *source)
{
    return source && !source->formats().isEmpty();
}

/// A text edit (QTextEdit, QPlainTextEdit or a class of theirs) whose paste and drop take an
/// absent or empty clipboard calmly: nothing is inserted. Every route reaches it (the paste
/// key, the Edit menu's paste(), the middle button's selection, a drop), since each hands its
/// data to insertFromMimeData(). GUI thread only.
template <class Edit> class PasteGuarded : public Edit
{
public:
    using Edit::Edit;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return holdsPasteData(source) && Edit::canInsertFromMimeData(source);
    }
    void insertFromMimeData(const QMimeData *source) override
    {
        if (holdsPasteData(source))
            Edit::insertFromMimeData(source);
    }
};

/// The guarded edits under names a form can use.
using PasteGuardedTextEdit = PasteGuarded<QTextEdit>;
using PasteGuardedPlainTextEdit = PasteGuarded<QPlainTextEdit>;
