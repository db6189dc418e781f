/*
 * Checks KeySelector on its own, without the editor: simulated key presses go straight to the
 * dialog, and the captured text is read from its shortcut member and its labels. The capture test
 * runs once for each row of its data function, with a new selector every time.
 */
#include "preferences/keyselector.h"

#include <QLabel>
#include <QTest>

class tst_KeySelector : public QObject
{
    Q_OBJECT
private slots:
    void capture_data();
    void capture();
    void labels();
    void lastPressWins();
};

void tst_KeySelector::capture_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("captured");
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const int altShift = Qt::AltModifier | Qt::ShiftModifier;
    // clang-format off
    QTest::newRow("Ctrl+Shift+M")  << int(Qt::Key_M) << ctrlShift << "Ctrl+Shift+M";
    QTest::newRow("F5")            << int(Qt::Key_F5) << 0 << "F5";
    QTest::newRow("Alt+Shift+F1")  << int(Qt::Key_F1) << altShift << "Alt+Shift+F1";
    QTest::newRow("Escape")        << int(Qt::Key_Escape) << 0 << "Esc";
    QTest::newRow("Return")        << int(Qt::Key_Return) << 0 << "Return";
    // A modifier by itself is not a complete shortcut, so the captured text stays empty.
    QTest::newRow("Shift alone")   << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "";
    QTest::newRow("Ctrl alone")    << int(Qt::Key_Control) << int(Qt::ControlModifier) << "";
    // clang-format on
}

void tst_KeySelector::capture()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, captured);
    KeySelector selector(nullptr, QStringLiteral("Run Csound"), QStringLiteral("Ctrl+R"));
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // The data columns hold plain ints, so key and modifiers are cast back to their Qt types here.
    QTest::keyClick(&selector, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(selector.shortcut, captured);
    QCOMPARE(selector.findChild<QLabel *>(QStringLiteral("newLabel"))->text(), captured);
    // No key closes the selector: Escape and Return are captured like any other.
    QVERIFY(selector.isVisible());
    // Zero is also the value of QDialog::Rejected, so the visibility check is what tells an open
    // selector from a rejected one.
    QCOMPARE(selector.result(), 0);
}

void tst_KeySelector::labels()
{
    KeySelector selector(nullptr, QStringLiteral("Save As..."), QString());
    QCOMPARE(selector.windowTitle(), QStringLiteral("Press Key Combination"));
    QCOMPARE(selector.findChild<QLabel *>(QStringLiteral("commandLabel"))->text(),
             QStringLiteral("Save As..."));
    // An empty current shortcut is shown as "None", while the label for the new key starts out
    // empty.
    QCOMPARE(selector.findChild<QLabel *>(QStringLiteral("currentLabel"))->text(),
             QStringLiteral("None"));
    QCOMPARE(selector.findChild<QLabel *>(QStringLiteral("newLabel"))->text(), QString());
    QVERIFY(selector.shortcut.isEmpty());
}

void tst_KeySelector::lastPressWins()
{
    KeySelector selector(nullptr, QStringLiteral("Open"), QStringLiteral("Ctrl+O"));
    QCOMPARE(selector.findChild<QLabel *>(QStringLiteral("currentLabel"))->text(),
             QStringLiteral("Ctrl+O"));
    QTest::keyClick(&selector, Qt::Key_A, Qt::ControlModifier);
    // The second press replaces the first instead of extending it to a sequence such as "Ctrl+A,
    // Alt+B".
    QTest::keyClick(&selector, Qt::Key_B, Qt::AltModifier);
    QCOMPARE(selector.shortcut, QStringLiteral("Alt+B"));
}

QTEST_MAIN(tst_KeySelector)
#include "tst_keyselector.moc"
