#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class KeySelectorDialog;
}

/// Captures one key combination for one action: every key that reaches the dialog, Escape
/// and Return included, becomes the captured text; OK and Cancel are clicked with the mouse.
/// GUI thread only.
class KeySelector : public QDialog
{
    Q_OBJECT
public:
    /// `command` names the action, `current` is its shortcut in portable text (may be empty).
    KeySelector(QWidget *parent, QString command, QString current);
    ~KeySelector() override;

    /// The captured combination in portable text ("Ctrl+Shift+M"); empty until a key came.
    QString shortcut;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::KeySelectorDialog> m_ui;
    QString m_current;
};
