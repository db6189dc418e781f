/*
 * Builds a dialog around one spin box and returns its number.
 */
#include "onevaluedialog.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QVBoxLayout>

OneValueDialog::OneValueDialog(QWidget *parent, const QString &label, double defaultValue)
    : ValueDialog(parent)
{
    m_layout = new QVBoxLayout(this);
    m_label = new QLabel(label, this);
    m_spinBox = new QDoubleSpinBox(this);
    m_spinBox->setRange(-999999, 999999);
    m_spinBox->setDecimals(8);
    // Set after range and decimals, which clamp and round it: under Qt's defaults -5 would become
    // 0.
    m_spinBox->setValue(defaultValue);
    m_spinBox->selectAll();
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_spinBox);
    addButtons(m_layout);
    m_spinBox->setFocus(Qt::OtherFocusReason);
}

double OneValueDialog::value() const
{
    return m_spinBox->value();
}
