#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>

class QFont;
class QKeyEvent;

/// The completion popup of the editor view: one entry per candidate, whose data holds the
/// text to insert. Tab accepts the active entry (the default one when none is active);
/// Return does so when the user has chosen one (moved to it, or asked for the list), and
/// otherwise closes the popup and reaches the editor, as the keypad's Enter always does, so
/// that it ends the line; printable keys and Backspace close it and reach the editor, where
/// typing goes on. GUI thread only.
class MySyntaxMenu : public QMenu
{
    Q_OBJECT
public:
    /// `parent` is the editor the popup completes in.
    explicit MySyntaxMenu(QWidget *parent = nullptr);

    /// The editor that gets Backspace (the parent until set).
    void setTarget(QWidget *target) { m_target = target; }
    /// Shows the entries in font (the editor's: the list reads like the text it completes), on
    /// a dark ground when `dark` (the editor's is dark).
    void setEntryFont(const QFont &font, bool dark = false);
    /// Whether the user asked for the coming list (Edit > Autocomplete), so that Return takes
    /// its default entry, or it comes by itself while the user types (set before popup()).
    void setAskedFor(bool asked) { m_askedFor = asked; }

    /// The last entry was accepted with Return (not Tab or a click).
    bool returnPressed = false;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    /// Closes the popup and hands the key to the editor.
    void passToTarget(QKeyEvent *event);

    QPointer<QWidget> m_target;
    bool m_askedFor = true; // setAskedFor()
};
