// InstanceRetirement gives up Csound instances off the caller's thread, with nothing of the
// program reached while they go; an instance whose performance Csound's exit jump ended is
// destroyed by the thread that performed it (PerformanceThread), which alone can. Run many
// times, such performances leave no thread behind.

#include "engine/instanceretirement.h"

#include "engine/csoundcompat.h"
#include "engine/performancethread.h"
#include "tests/engine/enginetesting.h"
#include "tests/html/performanceendings.h"
#include "tests/testing.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <memory>

namespace {

// What an instance's callbacks reached, through its host data.
struct Reached
{
    std::atomic<int> messages{0};
    std::atomic<int> graphs{0};
};

void countMessage(CSOUND *csound, int, const char *, va_list)
{
    if (auto *reached = static_cast<Reached *>(csoundGetHostData(csound)))
        ++reached->messages;
}

int countExitGraph(CSOUND *csound)
{
    if (auto *reached = static_cast<Reached *>(csoundGetHostData(csound)))
        ++reached->graphs;
    return 0;
}

// An instance with reached as its host data and the counting callbacks, compiled and started
// with an orchestra whose instrument 1 runs `line` (nothing when empty) under the score `score`.
CSOUND *countingInstance(Reached *reached, const QString &line, const char *score)
{
    CSOUND *csound = createCsound(reached);
    csoundSetMessageCallback(csound, &countMessage);
    csoundSetIsGraphable(csound, 1);
    csoundSetExitGraphCallback(csound, &countExitGraph);
    for (const char *flag : {"-+rtaudio=null", "-odac", "-d", "--env:CSNOSTOP=yes"})
        (void)csoundSetOption(csound, flag);
    const QByteArray orchestra =
        (QStringLiteral(
             "sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\ninstr 1\n prints \"one\\n\"\n ")
         + line + QStringLiteral("\nendin\n"))
            .toUtf8();
    if (csoundCompileOrc(csound, orchestra.constData()) != 0 || csoundReadScore(csound, score) != 0
        || csoundStart(csound) != 0) {
        InstanceRetirement::destroyHere(csound);
        return nullptr;
    }
    return csound;
}

// Performs csound on a PerformanceThread until its performance ends by itself: its status,
// or 0 when it has not ended within the limit (it is stopped then).
int performToTheEnd(CSOUND *csound)
{
    PerformanceThread thread(csound, PerformanceThread::Routine());
    thread.play();
    if (!QTest::qWaitFor([&thread] { return thread.status() != 0; }, waitLimitMs)) {
        thread.stop();
        thread.join();
        return 0;
    }
    return thread.join();
}

bool allDestroyed()
{
    return InstanceRetirement::waitForDestroyed(std::chrono::steady_clock::now()
                                                + std::chrono::milliseconds(waitLimitMs));
}

} // namespace

class tst_InstanceRetirement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void retiredInstanceReachesNothing_data();
    void retiredInstanceReachesNothing();
    void endedPerformancesLeaveNothing_data();
    void endedPerformancesLeaveNothing();
    void stopAndScoreTextOfAPerformanceThread();
};

void tst_InstanceRetirement::initTestCase()
{
    QVERIFY(initializeCsoundLibrary() >= 0);
}

void tst_InstanceRetirement::retiredInstanceReachesNothing_data()
{
    QTest::addColumn<QString>("life"); // how far the instance got before it is given up
    QTest::addRow("started, never performed") << QStringLiteral("started");
    QTest::addRow("destroyed where it was made") << QStringLiteral("here");
    QTest::addRow("performed to its end") << QStringLiteral("performed");
    QTest::addRow("ended by the exit jump") << QStringLiteral("exitnow");
}

void tst_InstanceRetirement::retiredInstanceReachesNothing()
{
    // Csound prints and closes its graphs while it cleans an instance up: once the instance
    // is given up, none of that reaches the program, whichever thread destroys it.
    QFETCH(QString, life);
    Reached reached;
    const bool exitJump = life == QLatin1String("exitnow");
    CSOUND *csound =
        countingInstance(&reached, exitJump ? QStringLiteral("exitnow") : QString(), "i1 0 0.01\n");
    QVERIFY(csound);
    if (life == QLatin1String("performed") || exitJump) {
        const int status = performToTheEnd(csound);
        QVERIFY(status != 0);
        QVERIFY2(exitJump == (status < 0 || status >= CSOUND_EXITJMP_SUCCESS),
                 qPrintable(QString::number(status)));
    }
    QVERIFY(reached.messages.load() > 0); // the counters work
    const int messages = reached.messages.load();
    const int graphs = reached.graphs.load();
    if (life == QLatin1String("here"))
        InstanceRetirement::destroyHere(csound);
    else
        InstanceRetirement::retire(csound);
    QVERIFY(allDestroyed());
    QCOMPARE(reached.messages.load(), messages);
    QCOMPARE(reached.graphs.load(), graphs);
}

void tst_InstanceRetirement::endedPerformancesLeaveNothing_data()
{
    addPerformanceEndingRows();
}

void tst_InstanceRetirement::endedPerformancesLeaveNothing()
{
    // Each run's instance goes once given up, and with it every thread the run made; before,
    // an instance left by exitnow kept a thread waiting for its lock, for good, each run.
    QFETCH(QString, ending);
    constexpr int runs = 20;
    int before = 0;
    for (int run = 0; run < runs; ++run) {
        Reached reached;
        CSOUND *csound = countingInstance(&reached, ending, "i1 0 1\nf 0 3600\n");
        QVERIFY(csound);
        QVERIFY(performToTheEnd(csound) != 0); // long before its score's hour
        InstanceRetirement::retire(csound);
        QVERIFY(allDestroyed());
        if (run == 0)
            before = threadCount(); // after the first run: what Csound keeps for good
    }
    QVERIFY(before > 0);
    // A thread that destroyed an instance ends on its own, just after.
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= before, waitLimitMs);
}

void tst_InstanceRetirement::stopAndScoreTextOfAPerformanceThread()
{
    // A stop ends the performance between two cycles (status 1), and score text queued from
    // the cycle callback reaches Csound before the next cycle: the note it starts has set its
    // channel by the callback after that cycle.
    struct Cycles
    {
        PerformanceThread *thread = nullptr;
        CSOUND *csound = nullptr;
        std::atomic<int> count{0};
        std::atomic<double> heardNextCycle{-1.0};
    } cycles;
    Reached reached;
    CSOUND *csound =
        countingInstance(&reached, QStringLiteral("chnset p4, \"heard\""), "f 0 3600\n");
    QVERIFY(csound);
    PerformanceThread::Routine routine;
    routine.beforeCycle = [](void *data) {
        auto *cycles = static_cast<Cycles *>(data);
        const int count = ++cycles->count;
        if (count == 2)
            cycles->thread->inputMessage("i1 0 0.01 7\n");
        else if (count == 3)
            cycles->heardNextCycle = csoundGetControlChannel(cycles->csound, "heard", nullptr);
    };
    routine.data = &cycles;
    auto thread = std::make_unique<PerformanceThread>(csound, routine);
    cycles.thread = thread.get();
    cycles.csound = csound;
    // Made before the performance, so that no two threads make it at once.
    csoundSetControlChannel(csound, "heard", 0.0);
    thread->play();
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "heard", nullptr), 7.0, waitLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(cycles.heardNextCycle.load(), 7.0, waitLimitMs);
    QCOMPARE(thread->status(), 0);
    thread->stop();
    QCOMPARE(thread->join(), 1);
    thread.reset();
    InstanceRetirement::retire(csound);
    QVERIFY(allDestroyed());
}

QTEST_GUILESS_MAIN(tst_InstanceRetirement)
#include "tst_instanceretirement.moc"
