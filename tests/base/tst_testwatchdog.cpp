// The time limit of the watchdog every test program carries (tests/testwatchdog.cpp), as it
// reads it from TONELITH_TEST_TIME_LIMIT.

#include "tests/testwatchdog.h"

#include <QByteArray>
#include <QTest>

#include <chrono>

class tst_TestWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void readTimeLimit_data();
    void readTimeLimit();
    void longestLimitFitsTheClock();
};

void tst_TestWatchdog::readTimeLimit_data()
{
    QTest::addColumn<QByteArray>("text");   // "(unset)": no variable at all
    QTest::addColumn<qlonglong>("seconds"); // -2: the longest limit; -1: refused
    const qlonglong longest = -2;
    // clang-format off
    QTest::addRow("unset")                 << QByteArray("(unset)")              << 0LL;
    QTest::addRow("empty")                 << QByteArray("")                     << 0LL;
    QTest::addRow("zero: none")            << QByteArray("0")                    << 0LL;
    QTest::addRow("negative: none")        << QByteArray("-5")                   << 0LL;
    QTest::addRow("ctest's 600")           << QByteArray("600")                  << 600LL;
    QTest::addRow("one second")            << QByteArray("1")                    << 1LL;
    QTest::addRow("the clock's last second") << QByteArray("9223372036")         << 9223372036LL;
    QTest::addRow("past the clock's range")  << QByteArray("9223372037")         << longest;
    QTest::addRow("largest long long")     << QByteArray("9223372036854775807")  << longest;
    QTest::addRow("past any integer")      << QByteArray("99999999999999999999") << longest;
    QTest::addRow("exponent 1e10")         << QByteArray("1e10")                 << -1LL;
    QTest::addRow("fraction")              << QByteArray("1.5")                  << -1LL;
    QTest::addRow("unit after")            << QByteArray("600s")                 << -1LL;
    QTest::addRow("blank after")           << QByteArray("600 ")                 << -1LL;
    QTest::addRow("no digits")             << QByteArray("ten")                  << -1LL;
    QTest::addRow("sign alone")            << QByteArray("-")                    << -1LL;
    // clang-format on
}

// A limit is read whole or not at all: a text that only starts with a number is refused
// rather than read as its first digits, and a number too large for the clock measures the
// longest time it can, never a wrapped-round short one.
void tst_TestWatchdog::readTimeLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(qlonglong, seconds);
    if (seconds == -2)
        seconds = TestWatchdog::longestTimeLimit();
    const char *given = text == "(unset)" ? nullptr : text.constData();
    QCOMPARE(TestWatchdog::readTimeLimit(given), seconds);
}

// The longest limit is the clock's whole range in seconds: at least a century, and no more
// than its nanoseconds can hold.
void tst_TestWatchdog::longestLimitFitsTheClock()
{
    const long long longest = TestWatchdog::longestTimeLimit();
    QVERIFY(longest > 100LL * 365 * 24 * 3600);
    const auto range = std::chrono::steady_clock::duration::max();
    QVERIFY(std::chrono::seconds(longest) <= range);
}

QTEST_APPLESS_MAIN(tst_TestWatchdog)
#include "tst_testwatchdog.moc"
