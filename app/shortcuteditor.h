#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>

class QAction;
class QKeySequenceEdit;
class QTableWidget;

/// The keyboard-shortcut editor: one row per action (its text without "&", its key), sorted by
/// text. A key that another row holds already is refused; "Restore Defaults" asks for the
/// built-in keys (restoreDefaultShortcuts) and shows the actions' keys again. When the editor
/// goes, every action gets the key of the row bearing its text. GUI thread only.
class ShortcutEditor : public QDialog
{
    Q_OBJECT
public:
    ShortcutEditor(QWidget *parent, QList<QAction *> actions);
    ~ShortcutEditor() override;

    /// True once a key was assigned in the table.
    bool hasChanged() const { return m_changed; }
    /// The key shown in the row of `text` (an action's text without "&").
    QKeySequence keyOf(const QString &text) const;

signals:
    void restoreDefaultShortcuts();

private:
    void loadRows();
    void onKeyEdited(QKeySequenceEdit *edit);
    int rowOf(const QString &text) const;

    QList<QAction *> m_actions;
    QTableWidget *m_table = nullptr;
    bool m_changed = false;
};
