/*
 * Tests a dialog with up to three number boxes: their ranges and start values, and the way the
 * keyboard leads through them. Return goes from box to box and accepts the dialog at the last one;
 * Escape rejects it. The keyboard tests show the dialog and wait until its window is active,
 * because a box does not have the focus before that.
 */
#include "document/threevaluedialog.h"

#include <QDoubleSpinBox>
#include <QTest>
#include <QTimer>

class tst_ThreeValueDialog : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void returnWalksThroughTheBoxes();
    void escapeRejects();
    void withoutThirdLabel();
};

void tst_ThreeValueDialog::construction()
{
    ThreeValueDialog dialog(nullptr, {"From", "To", "Slope"}, {1, 5, 1});
    for (int i = 0; i < 3; ++i) {
        // spinBox() can return null, so the pointer is checked before it is used.
        QVERIFY(dialog.spinBox(i));
        QCOMPARE(dialog.spinBox(i)->minimum(), -999999.0);
        QCOMPARE(dialog.spinBox(i)->maximum(), 999999.0);
        QCOMPARE(dialog.spinBox(i)->decimals(), 8);
    }
    QCOMPARE(dialog.value(0), 1.0);
    QCOMPARE(dialog.value(1), 5.0);
    QCOMPARE(dialog.value(2), 1.0);
}

void tst_ThreeValueDialog::returnWalksThroughTheBoxes()
{
    ThreeValueDialog dialog(nullptr, {"a", "b", "c"}, {0, 0, 0});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.spinBox(0)->setFocus();
    QTRY_VERIFY(dialog.spinBox(0)->hasFocus());
    QTest::keyClick(dialog.spinBox(0), Qt::Key_Return);
    // Return must only move the focus here: if it reached a default button, the dialog would close
    // with two boxes unvisited.
    QVERIFY(dialog.spinBox(1)->hasFocus());
    QVERIFY(dialog.isVisible());
    QTest::keyClick(dialog.spinBox(1), Qt::Key_Return);
    QVERIFY(dialog.spinBox(2)->hasFocus());
    QVERIFY(dialog.isVisible());
    dialog.spinBox(2)->setValue(3);
    QTest::keyClick(dialog.spinBox(2), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The values can still be read after the dialog has closed.
    QCOMPARE(dialog.value(2), 3.0);
}

void tst_ThreeValueDialog::escapeRejects()
{
    ThreeValueDialog dialog(nullptr, {"a", "b", "c"}, {0, 0, 0});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.spinBox(2)->setFocus();
    QTRY_VERIFY(dialog.spinBox(2)->hasFocus());
    // Escape rejects, whatever box has the keyboard.
    QTest::keyClick(dialog.spinBox(2), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void tst_ThreeValueDialog::withoutThirdLabel()
{
    ThreeValueDialog dialog(nullptr, {"a", "b", ""}, {1, 2, 3});
    QCOMPARE(dialog.spinBox(2), nullptr);
    // The third value given is 3, but a box that does not exist reads as 0.
    QCOMPARE(dialog.value(2), 0.0);
}

QTEST_MAIN(tst_ThreeValueDialog)
#include "tst_threevaluedialog.moc"
