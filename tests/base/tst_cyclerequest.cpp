// CycleRequest between a waiting thread and a thread that works in cycles: a call runs on
// the cycling thread, between two of its cycles, never beside one; a cycling thread that
// stalls or stops sends the caller back without running the call. Run under ThreadSanitizer
// too. A held cycling thread runs no cycle until it is let go. A thread that takes its turn
// at a lock every cycle holds gets it, and no cycle but the one under way runs meanwhile.

#include "base/cyclehold.h"
#include "base/cyclerequest.h"
#include "base/cycleyield.h"

#include "tests/testing.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {
// How long a caller waits for a cycling thread that serves: a busy machine may leave it
// without a processor for a while.
constexpr std::chrono::milliseconds servedWithin(waitLimitMs);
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
    // Each cycle holds a lock from its start to its end, as Csound's performance holds its
    // own, and lets it go only for a moment. A turn gets that lock. While it is taken, the
    // cycle under way may end, but no other begins, and the cycles' own work that may not
    // run beside a turn (tryHold) does not run. Cycles go on after the turn.
    CycleYield turn;
    std::mutex cycleLock;
    std::atomic<bool> running{true};
    std::atomic<int> cycles{0};
    std::atomic<int> exchanges{0};
    std::thread cycling([&] {
        while (running.load()) {
            turn.pass();
            {
                const std::unique_lock<std::mutex> exchange = turn.tryHold();
                if (exchange.owns_lock())
                    exchanges.fetch_add(1);
            }
            const std::lock_guard<std::mutex> lock(cycleLock);
            cycles.fetch_add(1);
            std::this_thread::sleep_for(20us);
        }
    });
    for (int round = 0; round < 200; ++round) {
        int cyclesMeanwhile = 0;
        int exchangesMeanwhile = 0;
        turn.take([&] {
            {
                const std::lock_guard<std::mutex> lock(cycleLock);
            }
            const int cyclesBefore = cycles.load();
            const int exchangesBefore = exchanges.load();
            for (int i = 0; i < 2000; ++i)
                std::this_thread::yield();
            cyclesMeanwhile = cycles.load() - cyclesBefore;
            exchangesMeanwhile = exchanges.load() - exchangesBefore;
        });
        QVERIFY2(cyclesMeanwhile <= 1, qPrintable(QString::number(cyclesMeanwhile)));
        QCOMPARE(exchangesMeanwhile, 0);
        const int after = cycles.load();
        QTRY_VERIFY_WITH_TIMEOUT(cycles.load() > after + 1, waitLimitMs);
    }
    running = false;
    cycling.join();
    QVERIFY(exchanges.load() > 0);
}

QTEST_GUILESS_MAIN(tst_CycleRequest)
#include "tst_cyclerequest.moc"
