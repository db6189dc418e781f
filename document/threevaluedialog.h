#pragma once

#include "valuedialog.h"

#include <QList>
#include <QString>
#include <QStringList>

class QDoubleSpinBox;
class QKeyEvent;
class QLabel;
class QVBoxLayout;

/// A small modal dialog asking for up to three numbers, each a label above a spin box
/// (-999999 to 999999, 8 decimals), then OK and Cancel. Return moves from the first box to
/// the second and from the second to the third; Return in the last box accepts; Escape
/// rejects. The third box exists only when its label is not empty. GUI thread only.
class ThreeValueDialog : public ValueDialog
{
public:
    ThreeValueDialog(QWidget *parent, const QStringList &labels, const QList<double> &defaults);

    /// Box 0, 1 or 2; null for a third box that was not made.
    QDoubleSpinBox *spinBox(int index) const;
    double value(int index) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_label1 = nullptr;
    QDoubleSpinBox *m_spinBox1 = nullptr;
    QLabel *m_label2 = nullptr;
    QDoubleSpinBox *m_spinBox2 = nullptr;
    QLabel *m_label3 = nullptr;
    QDoubleSpinBox *m_spinBox3 = nullptr;
};
