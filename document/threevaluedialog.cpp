/*
 * Builds a dialog of two or three stacked label and number box pairs, with Return stepping from
 * box to box. The boxes are made first and the buttons added after them, so that OK and Cancel end
 * up below. A null third box marks the two-value form, and both reading a value and handling
 * Return depend on that null.
 */
#include "threevaluedialog.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QDoubleSpinBox *makeBox(QWidget *parent, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    // Range and decimals come before the value, because setValue() clamps and rounds to the limits
    // in force at that moment: with a new spin box's own limits, 440.125 would end as 99.99.
    box->setRange(-999999, 999999);
    box->setDecimals(8);
    box->setValue(value);
    return box;
}

} // namespace

ThreeValueDialog::ThreeValueDialog(QWidget *parent, const QStringList &labels,
                                   const QList<double> &defaults)
    : ValueDialog(parent)
{
    m_layout = new QVBoxLayout(this);
    m_label1 = new QLabel(labels.value(0), this);
    m_spinBox1 = makeBox(this, defaults.value(0));
    m_spinBox1->selectAll();
    m_label2 = new QLabel(labels.value(1), this);
    m_spinBox2 = makeBox(this, defaults.value(1));
    m_layout->addWidget(m_label1);
    m_layout->addWidget(m_spinBox1);
    m_layout->addWidget(m_label2);
    m_layout->addWidget(m_spinBox2);
    if (!labels.value(2).isEmpty()) {
        m_label3 = new QLabel(labels.value(2), this);
        m_spinBox3 = makeBox(this, defaults.value(2));
        m_layout->addWidget(m_label3);
        m_layout->addWidget(m_spinBox3);
    }
    addButtons(m_layout);
    m_spinBox1->setFocus(Qt::OtherFocusReason);
}

QDoubleSpinBox *ThreeValueDialog::spinBox(int index) const
{
    switch (index) {
    case 0:
        return m_spinBox1;
    case 1:
        return m_spinBox2;
    case 2:
        return m_spinBox3;
    default:
        return nullptr;
    }
}

double ThreeValueDialog::value(int index) const
{
    const QDoubleSpinBox *box = spinBox(index);
    return box ? box->value() : 0.0;
}

void ThreeValueDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return walks through the boxes; in the last one it reaches OK, which accepts.
        if (m_spinBox1->hasFocus()) {
            m_spinBox2->setFocus(Qt::TabFocusReason);
            return;
        }
        // Without a third box the second is the last, so Return falls through to QDialog, which
        // presses the default button.
        if (m_spinBox2->hasFocus() && m_spinBox3) {
            m_spinBox3->setFocus(Qt::TabFocusReason);
            return;
        }
    } else if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
