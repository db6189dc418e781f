// CycleRequest between a waiting thread and a thread that works in cycles: a call runs on
// the cycling thread, between two of its cycles, never beside one; a cycling thread that
// stalls or stops sends the caller back without running the call. Run under ThreadSanitizer
// too. A held cycling thread runs no cycle until it is let go. A thread that takes its turn
// (CycleYield) works while the cycling thread is parked between two cycles: never beside a
// cycle, and not at all when the cycles end or none ends in time.

#include "base/cyclehold.h"
#include "base/cyclerequest.h"
#include "base/cycleyield.h"

#include "tests/testing.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {
// How long a caller waits for a cycling thread that serves: a busy machine may leave it
// without a processor for a while.
constexpr std::chrono::milliseconds servedWithin(waitLimitMs);

// Lets a test's thread go (stop) and joins it as the test function ends, after a failed
// comparison too.
struct Joined
{
    std::thread &thread;
    std::function<void()> stop;
    ~Joined()
    {
        stop();
        if (thread.joinable())
            thread.join();
    }
};
} // namespace

class tst_CycleRequest : public QObject
{
    Q_OBJECT
private slots:
    void callsRunBetweenCycles();
    void stalledOrStoppedThread_data();
    void stalledOrStoppedThread();
    void heldThreadRunsNoCycle();
    void turnsComeBetweenCycles();
    void turnRefused_data();
    void turnRefused();
    void turnOfAThreadHeldElsewhere();
};

void tst_CycleRequest::callsRunBetweenCycles()
{
    // Each cycle marks a value of its own while it works: a call run beside a cycle would
    // see the mark.
    CycleRequest request;
    std::atomic<bool> running{true};
    std::atomic<int> cycles{0};
    int owned = 0; // the cycling thread's, and the call's while it runs
    std::thread::id cyclingId;
    std::thread cycling([&] {
        while (running.load()) {
            request.serve();
            owned = 1;
            std::this_thread::sleep_for(20us);
            owned = 0;
            cycles.fetch_add(1);
        }
    });
    cyclingId = cycling.get_id();
    int seen = 0; // calls run on the cycling thread
    int wrong = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::function<void()> use = [&] {
            wrong += owned;
            if (std::this_thread::get_id() == cyclingId)
                ++seen;
        };
        QCOMPARE(request.call(use, servedWithin, [] { return false; }),
                 CycleRequest::Outcome::Done);
    }
    running = false;
    cycling.join();
    QCOMPARE(seen, 2000);
    QCOMPARE(wrong, 0);
    QVERIFY(cycles.load() > 0);
}

void tst_CycleRequest::stalledOrStoppedThread_data()
{
    QTest::addColumn<bool>("stops");
    QTest::addRow("stalled") << false;
    QTest::addRow("stopped") << true;
}

void tst_CycleRequest::stalledOrStoppedThread()
{
    QFETCH(bool, stops);
    CycleRequest request;
    bool called = false;
    const std::function<void()> use = [&called] { called = true; };
    QElapsedTimer clock;
    clock.start();
    const CycleRequest::Outcome outcome = request.call(use, 100ms, [stops] { return stops; });
    QCOMPARE(outcome, stops ? CycleRequest::Outcome::Ended : CycleRequest::Outcome::TimedOut);
    QVERIFY(!called);
    if (!stops)
        QVERIFY(clock.elapsed() >= 100);
    // The withdrawn call is not run by a later cycle, and the next call goes through.
    request.serve();
    QVERIFY(!called);
    std::atomic<bool> running{true};
    std::thread cycling([&] {
        while (running.load()) {
            request.serve();
            std::this_thread::sleep_for(50us);
        }
    });
    QCOMPARE(request.call(use, servedWithin, [] { return false; }), CycleRequest::Outcome::Done);
    running = false;
    cycling.join();
    QVERIFY(called);
}

void tst_CycleRequest::heldThreadRunsNoCycle()
{
    // Held, the cycling thread waits between two cycles: the holding thread uses what the
    // cycles use in place (a race checker sees any cycle beside it), and the count of cycles
    // stands still until the release.
    CycleRequest request;
    CycleHold hold;
    std::atomic<bool> running{true};
    int owned = 0; // the cycles', and the holding thread's while held
    std::thread cycling([&] {
        while (running.load()) {
            request.serve();
            hold.pass();
            owned += 1;
            std::this_thread::sleep_for(20us);
            owned -= 1;
        }
    });
    for (int round = 0; round < 200; ++round) {
        hold.hold();
        QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), 10000);
        const quint64 cycles = request.cycles();
        QCOMPARE(owned, 0);
        owned = 5;
        owned = 0;
        QCOMPARE(request.cycles(), cycles);
        hold.release();
        QVERIFY(!hold.isHeld());
    }
    // A call posted while the thread is held: the caller sees the hold and takes it back.
    hold.hold();
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), 10000);
    bool called = false;
    const std::function<void()> use = [&called] { called = true; };
    QCOMPARE(request.call(use, 10000ms, [&hold] { return hold.isHeld(); }),
             CycleRequest::Outcome::Ended);
    QVERIFY(!called);
    hold.release();
    running = false;
    cycling.join();
    // A new run of cycles counts from past every count of the last one.
    const quint64 last = request.cycles();
    request.beginRun();
    QVERIFY(request.cycles() > last);
}

void tst_CycleRequest::turnsComeBetweenCycles()
{
    // Each cycle marks a value of its own while it is under way (a race checker sees any
    // work beside it): the work of a turn finds no cycle under way, from its start to its
    // end, and no cycle begins while it runs. Cycles go on between the turns.
    CycleYield turn;
    std::atomic<bool> running{true};
    std::atomic<int> cycles{0};
    int underWay = 0; // the cycles', and the turn's while it runs
    std::thread cycling([&] {
        while (running.load()) {
            turn.pass();
            underWay = 1;
            std::this_thread::sleep_for(50us);
            underWay = 0;
            cycles.fetch_add(1);
        }
    });
    const Joined joined{cycling, [&running] { running = false; }};
    for (int round = 0; round < 200; ++round) {
        int seen = 0;
        int cyclesMeanwhile = -1;
        const CycleYield::Outcome outcome = turn.take(
            [&] {
                seen += underWay;
                const int before = cycles.load();
                std::this_thread::sleep_for(200us); // longer than a cycle
                cyclesMeanwhile = cycles.load() - before;
                seen += underWay;
            },
            std::chrono::steady_clock::now() + servedWithin);
        QCOMPARE(outcome, CycleYield::Outcome::Done);
        QCOMPARE(seen, 0);
        QCOMPARE(cyclesMeanwhile, 0);
    }
    // Let go, the thread runs a cycle before it can park again.
    QTRY_VERIFY_WITH_TIMEOUT(cycles.load() >= 200, waitLimitMs);
}

void tst_CycleRequest::turnRefused_data()
{
    QTest::addColumn<bool>("cyclesEnd"); // else the cycle under way outlasts the deadline
    QTest::addRow("the cycles end") << true;
    QTest::addRow("no cycle ends in time") << false;
}

void tst_CycleRequest::turnRefused()
{
    // A cycle under way that does not end by itself: the turn is refused when the cycling
    // thread ends its cycles instead (a run's exit jump), or at the deadline. The work never
    // runs; a cycling thread that goes on gives the next turn.
    QFETCH(bool, cyclesEnd);
    CycleYield turn;
    std::atomic<bool> inCycle{false};
    std::atomic<bool> release{false};
    std::atomic<bool> running{true};
    std::thread cycling([&] {
        while (running.load()) {
            turn.pass();
            inCycle = true;
            while (!release.load())
                std::this_thread::sleep_for(1ms);
            if (cyclesEnd)
                break;
        }
        turn.end();
    });
    std::thread ender;
    const Joined joined{cycling, [&] {
                            running = false;
                            release = true;
                            if (ender.joinable())
                                ender.join();
                        }};
    QTRY_VERIFY_WITH_TIMEOUT(inCycle.load(), waitLimitMs);
    if (cyclesEnd) {
        ender = std::thread([&] {
            std::this_thread::sleep_for(100ms); // the turn asks meanwhile, on most machines
            release = true;
        });
    }
    bool ran = false;
    const auto deadline = std::chrono::steady_clock::now()
                          + (cyclesEnd ? servedWithin : std::chrono::milliseconds(100));
    const CycleYield::Outcome outcome = turn.take([&ran] { ran = true; }, deadline);
    QCOMPARE(outcome, cyclesEnd ? CycleYield::Outcome::Ended : CycleYield::Outcome::TimedOut);
    QVERIFY(!ran);
    if (!cyclesEnd) {
        release = true;
        QCOMPARE(turn.take([&ran] { ran = true; }, std::chrono::steady_clock::now() + servedWithin),
                 CycleYield::Outcome::Done);
        QVERIFY(ran);
        running = false;
    } else {
        ender.join();
    }
    cycling.join();
    // Once the cycles have ended, no turn is given.
    ran = false;
    QCOMPARE(turn.take([&ran] { ran = true; }, std::chrono::steady_clock::now() + servedWithin),
             CycleYield::Outcome::Ended);
    QVERIFY(!ran);
}

void tst_CycleRequest::turnOfAThreadHeldElsewhere()
{
    // A cycling thread held between two cycles by another hold (a paused run) never parks in
    // the turn: the work runs at once, and no cycle runs until the hold lets it go.
    CycleYield turn;
    CycleHold hold;
    std::atomic<bool> running{true};
    std::atomic<int> cycles{0};
    int underWay = 0;
    std::thread cycling([&] {
        while (running.load()) {
            turn.pass();
            hold.pass();
            underWay = 1;
            std::this_thread::sleep_for(20us);
            underWay = 0;
            cycles.fetch_add(1);
        }
    });
    const Joined joined{cycling, [&] {
                            running = false;
                            hold.release();
                        }};
    hold.hold();
    QTRY_VERIFY_WITH_TIMEOUT(hold.isHeld(), waitLimitMs);
    const int before = cycles.load();
    int seen = -1;
    QCOMPARE(turn.take([&] { seen = underWay; }, std::chrono::steady_clock::now() + servedWithin,
                       [&hold] { return hold.isHeld(); }),
             CycleYield::Outcome::Done);
    QCOMPARE(seen, 0);
    QCOMPARE(cycles.load(), before);
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(cycles.load() > before, waitLimitMs);
}

QTEST_GUILESS_MAIN(tst_CycleRequest)
#include "tst_cyclerequest.moc"
