// PerformanceReaper finishes a given-up performance once it has ended, on its own thread,
// hands those still running on when its owner goes, and makes nobody wait for one still
// inside its cycle.

#include "engine/performancereaper.h"

#include "tests/testing.h"

#include <QTest>

#include <atomic>
#include <memory>

namespace {

// A stand-in for a given-up performance: it ends when the test says so.
struct GivenUp
{
    std::atomic<bool> ended{false};
    std::atomic<int> finishes{0};
    std::atomic<int> ownerGoneFinishes{0};
    std::atomic<bool> finishedAfterEnd{true};

    PerformanceReaper::Ended endedCheck()
    {
        return [this] { return ended.load(); };
    }
    PerformanceReaper::Finish finish()
    {
        return [this](bool ownerGone) {
            if (!ended)
                finishedAfterEnd = false;
            ++finishes;
            if (ownerGone)
                ++ownerGoneFinishes;
        };
    }
};

} // namespace

class tst_PerformanceReaper : public QObject
{
    Q_OBJECT
private slots:
    void finishedOnceEnded_data();
    void finishedOnceEnded();
    void nothingHandedOverWithoutRuns();
};

void tst_PerformanceReaper::finishedOnceEnded_data()
{
    QTest::addColumn<bool>("ownerGoes"); // the owner goes before the performance ends
    QTest::addRow("owner stays") << false;
    QTest::addRow("owner goes first") << true;
}

void tst_PerformanceReaper::finishedOnceEnded()
{
    QFETCH(bool, ownerGoes);
    const int running = PerformanceReaper::stillRunning();
    GivenUp first;
    GivenUp second;
    auto reaper = std::make_unique<PerformanceReaper>();
    reaper->take(first.endedCheck(), first.finish());
    reaper->take(second.endedCheck(), second.finish());
    QCOMPARE(PerformanceReaper::stillRunning(), running + 2);
    std::atomic<int> afterAll{0};
    if (ownerGoes) {
        QVERIFY(reaper->handOver([&afterAll] { ++afterAll; }));
        reaper.reset();
    }
    // Nobody waits for a performance inside its cycle: the wait returns with both running.
    QVERIFY(PerformanceReaper::waitForFinishes(std::chrono::milliseconds(waitLimitMs)));
    QCOMPARE(PerformanceReaper::stillRunning(), running + 2);
    QCOMPARE(first.finishes.load() + second.finishes.load(), 0);

    second.ended = true;
    QTRY_COMPARE_WITH_TIMEOUT(second.finishes.load(), 1, waitLimitMs);
    QCOMPARE(first.finishes.load(), 0);
    QCOMPARE(PerformanceReaper::stillRunning(), running + 1);
    QCOMPARE(afterAll.load(), 0); // one is still running
    first.ended = true;
    QTRY_COMPARE_WITH_TIMEOUT(first.finishes.load(), 1, waitLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(PerformanceReaper::stillRunning(), running, waitLimitMs);
    QVERIFY(first.finishedAfterEnd && second.finishedAfterEnd);
    QCOMPARE(first.ownerGoneFinishes.load(), ownerGoes ? 1 : 0);
    QCOMPARE(second.ownerGoneFinishes.load(), ownerGoes ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(afterAll.load(), ownerGoes ? 1 : 0, waitLimitMs);
    reaper.reset(); // finishes nothing twice
    QCOMPARE(first.finishes.load() + second.finishes.load(), 2);
}

void tst_PerformanceReaper::nothingHandedOverWithoutRuns()
{
    // The owner frees what the runs would have used itself: afterAll is not called.
    PerformanceReaper reaper;
    GivenUp ended;
    ended.ended = true;
    reaper.take(ended.endedCheck(), ended.finish());
    QTRY_COMPARE_WITH_TIMEOUT(ended.finishes.load(), 1, waitLimitMs);
    bool called = false;
    QVERIFY(!reaper.handOver([&called] { called = true; }));
    QVERIFY(!called);
    QCOMPARE(ended.ownerGoneFinishes.load(), 0);
}

QTEST_GUILESS_MAIN(tst_PerformanceReaper)
#include "tst_performancereaper.moc"
