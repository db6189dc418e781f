#include "onevaluedialog.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

OneValueDialog::OneValueDialog(QWidget *parent, const QString &label, double defaultValue)
    : QDialog(parent)
{
    m_layout = new QVBoxLayout(this);
    m_label = new QLabel(label, this);
    m_spinBox = new QDoubleSpinBox(this);
    m_spinBox->setRange(-999999, 999999);
    m_spinBox->setDecimals(8);
    m_spinBox->setValue(defaultValue);
    m_spinBox->selectAll();
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_spinBox);
    // Return ends the editing, and so does leaving the box: both accept the value.
    // Only while shown and not yet closed: the box also finishes editing when an Escape
    // hides the dialog, and that must not turn the rejection into an acceptance.
    connect(m_spinBox, &QDoubleSpinBox::editingFinished, this, [this] {
        if (isVisible() && !m_closing)
            accept();
    });
}

double OneValueDialog::value() const
{
    return m_spinBox->value();
}

void OneValueDialog::done(int result)
{
    m_closing = true;
    QDialog::done(result);
}

void OneValueDialog::showEvent(QShowEvent *event)
{
    m_closing = false;
    QDialog::showEvent(event);
}
