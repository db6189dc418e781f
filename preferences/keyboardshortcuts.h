#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QAction;

namespace Ui {
class KeyboardShortcuts;
}

/// The keyboard-shortcut editor: one table row per action (its text without "&" and its
/// shortcut in portable text, sorted by text). A click on a row captures a new combination,
/// refused when another row holds it. The actions get the table's shortcuts when the editor
/// is destroyed, however it was closed. GUI thread only.
class KeyboardShortcuts : public QDialog
{
    Q_OBJECT
public:
    /// The actions are not owned and must outlive the editor.
    KeyboardShortcuts(QWidget *parent, QList<QAction *> actions);
    /// Sets every action's shortcut from the table.
    ~KeyboardShortcuts() override;

    /// Shortcut text of the first row (table order) whose action text is `action`; empty
    /// when there is none.
    QString getShortcut(QString action);
    /// True when some row holds exactly this shortcut text.
    bool shortcutTaken(QString shortcut);
    /// Rebuilds the table from the actions.
    void refreshTable();

    /// Set by every assignment (not by Restore Defaults); read by the caller after closing.
    bool changed = false;

signals:
    /// The actions must get their built-in shortcuts; the receiver acts before returning.
    void restoreDefaultShortcuts();

public slots:
    void restoreDefaults();
    /// Lets the user capture a new combination for the action of `row`.
    void assignShortcut(int row, int column);

private:
    void changeEvent(QEvent *event) override;

    std::unique_ptr<Ui::KeyboardShortcuts> m_ui;
    QList<QAction *> actionList;
};
