// CallBudget: calls at once up to the burst, then as many a second as it regains, never more
// than the burst saved up; a refused call costs nothing.

#include "base/callbudget.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

class tst_CallBudget : public QObject
{
    Q_OBJECT
private slots:
    void callsOverTime_data();
    void callsOverTime();
};

void tst_CallBudget::callsOverTime_data()
{
    QTest::addColumn<int>("waitMs"); // after the burst is spent, then calls as long as they fit
    QTest::addColumn<int>("admitted");
    QTest::addRow("no time: nothing more") << 0 << 0;
    QTest::addRow("a tenth of a second: one") << 100 << 1;
    QTest::addRow("half a second: five") << 500 << 5;
    QTest::addRow("an hour: the burst, no more") << 3600000 << 64;
}

void tst_CallBudget::callsOverTime()
{
    QFETCH(int, waitMs);
    QFETCH(int, admitted);
    CallBudget budget(64, 10);
    const CallBudget::Clock::time_point start{};
    for (int i = 0; i < 64; ++i)
        QVERIFY(budget.take(start));
    // Refused calls at once cost nothing.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(!budget.take(start));
    const auto later = start + std::chrono::milliseconds(waitMs);
    int calls = 0;
    while (budget.take(later))
        ++calls;
    QCOMPARE(calls, admitted);
    QCOMPARE(budget.isFull(later + std::chrono::milliseconds(6399)), false);
    QCOMPARE(budget.isFull(later + std::chrono::milliseconds(6400)), true);
    // A clock read out of order gives nothing back.
    QVERIFY(!budget.take(start));
}

QTEST_GUILESS_MAIN(tst_CallBudget)
#include "tst_callbudget.moc"
