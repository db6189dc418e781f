#include "valuedialog.h"

#include <QDoubleSpinBox>
#include <QShowEvent>

void ValueDialog::acceptWhenEditingEnds(QDoubleSpinBox *box)
{
    // The box also finishes editing when an Escape hides the dialog: that must not turn the
    // rejection into an acceptance.
    connect(box, &QDoubleSpinBox::editingFinished, this, [this] {
        if (isVisible() && !m_closing)
            accept();
    });
}

void ValueDialog::done(int result)
{
    m_closing = true;
    QDialog::done(result);
}

void ValueDialog::showEvent(QShowEvent *event)
{
    m_closing = false;
    QDialog::showEvent(event);
}
