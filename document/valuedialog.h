#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QShowEvent;

/// The common ground of the sheet's small value dialogs: a spin box whose editing ends (Return
/// in it, or leaving it) accepts the dialog. GUI thread only.
class ValueDialog : public QDialog
{
protected:
    using QDialog::QDialog;

    /// Accepts when `box` finishes editing while the dialog is shown and not closing.
    void acceptWhenEditingEnds(QDoubleSpinBox *box);
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_closing = false; // done() was called: leaving the box no longer accepts
};
