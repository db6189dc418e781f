#pragma once

#include "valuedialog.h"

#include <QString>

class QDoubleSpinBox;
class QLabel;
class QVBoxLayout;

/// A small modal dialog asking for one number: a label above a spin box (-999999 to 999999,
/// 8 decimals), OK and Cancel. Return in the box accepts; Escape rejects. GUI thread only.
class OneValueDialog : public ValueDialog
{
public:
    OneValueDialog(QWidget *parent, const QString &label, double defaultValue);

    QDoubleSpinBox *spinBox() const { return m_spinBox; }
    double value() const;

private:
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    QDoubleSpinBox *m_spinBox = nullptr;
};
