#pragma once

#include <QDialog>

class QBoxLayout;
class QDialogButtonBox;

/// The common ground of the sheet's small value dialogs: OK (the default button, so that
/// Return in a box accepts) and Cancel below the boxes; Escape rejects. GUI thread only.
class ValueDialog : public QDialog
{
public:
    /// The OK and Cancel buttons (null before addButtons()).
    QDialogButtonBox *buttons() const { return m_buttons; }

protected:
    /// Titled with the program's name, as the other dialogs of the program.
    explicit ValueDialog(QWidget *parent);

    /// Puts OK and Cancel at the end of `layout`; called once the boxes are in it.
    void addButtons(QBoxLayout *layout);

private:
    QDialogButtonBox *m_buttons = nullptr;
};
