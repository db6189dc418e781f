// Play and stop, over and over: every stop of a performing piece ends the run at once with
// exactly one stopSignal and leaves no instance behind; after 100 runs nothing of them is
// left on the heap (checked when built with AddressSanitizer, whose allocator counts).

#include "engine/csoundengine.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "enginetesting.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cstddef>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The sanitizer allocator's count of bytes in use (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define TONELITH_COUNTS_ALLOCATIONS 1
#endif

class tst_CsoundEngineCycles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopEndsTheRunOnce_data();
    void stopEndsTheRunOnce();
    void playStopLoopLeavesNothing();

private:
    // Plays the piece until its performance has passed its first cycles, then stops it.
    void playAndStop(int performedCycles);
    CsoundOptions m_options{nullptr};
    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<ConsoleWidget> m_console;
};

void tst_CsoundEngineCycles::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_lists = std::make_unique<ConfigLists>();
    m_options = realTimeOptions(m_lists.get(), fixture(QStringLiteral("playing.csd")));
}

void tst_CsoundEngineCycles::init()
{
    m_engine = std::make_unique<CsoundEngine>(m_lists.get());
    m_console = std::make_unique<ConsoleWidget>();
    m_engine->registerConsole(m_console.get());
}

void tst_CsoundEngineCycles::cleanup()
{
    m_engine.reset();
    m_console.reset();
}

void tst_CsoundEngineCycles::playAndStop(int performedCycles)
{
    QCOMPARE(m_engine->play(&m_options), 0);
    if (performedCycles > 0) {
        const qint64 wanted = qint64(performedCycles) * 64; // ksmps 64
        qint64 performed = 0;
        auto readTime = [&performed](CSOUND *csound, quint64) {
            performed = csoundGetCurrentTimeSamples(csound);
        };
        QVERIFY(QTest::qWaitFor(
            [&] { return m_engine->visitPerformingRun(readTime) && performed >= wanted; },
            exchangeTimeoutMs));
    }
    m_engine->stop();
}

void tst_CsoundEngineCycles::stopEndsTheRunOnce_data()
{
    QTest::addColumn<int>("performedCycles");
    // clang-format off
    QTest::addRow("just started") << 0;
    QTest::addRow("performing")   << 20;
    // clang-format on
}

// The stop returns with the run over: no thread, no instance, the performance's last
// messages in the console, one stopSignal (and no second one later from the dispatcher).
void tst_CsoundEngineCycles::stopEndsTheRunOnce()
{
    QFETCH(int, performedCycles);
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    playAndStop(performedCycles);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!m_engine->isRunning());
    QVERIFY(!m_engine->getCsound());
    QVERIFY2(m_console->toPlainText().contains(QLatin1String("overall samples out of range")),
             qPrintable(m_console->toPlainText()));
    QVERIFY(waitForDispatcherPass(m_engine.get())); // later passes stop nothing more
    QCOMPARE(stopped.count(), 1);
    // The next run starts as usual.
    playAndStop(1);
    QCOMPARE(stopped.count(), 2);
}

// 100 runs, each stopped while it performs: one stopSignal each; the heap holds hardly more
// after them than after the first few, and nothing unreachable is left. An instance left
// behind is still listed by Csound (so the leak check cannot see it) and holds megabytes;
// the margin allows for the C library's exit-handler list, which grows by a few hundred
// bytes with each instance's plugins.
void tst_CsoundEngineCycles::playStopLoopLeavesNothing()
{
    QSignalSpy stopped(m_engine.get(), &CsoundEngine::stopSignal);
    constexpr int warmUp = 5;
    constexpr int runs = 100;
    auto cycle = [this, &stopped](int run) {
        playAndStop(1);
        QCOMPARE(stopped.count(), run + 1);
    };
    for (int run = 0; run < warmUp; ++run) {
        cycle(run);
        if (QTest::currentTestFailed())
            return;
    }
#ifdef TONELITH_COUNTS_ALLOCATIONS
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    QVERIFY(CsoundEngine::waitForAbandonedRuns(std::chrono::milliseconds(exchangeTimeoutMs)));
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
#endif
    for (int run = warmUp; run < warmUp + runs; ++run) {
        cycle(run);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(waitForDispatcherPass(m_engine.get()));
    QCOMPARE(stopped.count(), warmUp + runs);
#ifdef TONELITH_COUNTS_ALLOCATIONS
    // The last instances are destroyed on threads of their own: give them time.
    auto growth = [before] {
        return std::ptrdiff_t(__sanitizer_get_current_allocated_bytes()) - std::ptrdiff_t(before);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(growth() < 128 * 1024,
                              qPrintable(QStringLiteral("%1 bytes more").arg(growth())),
                              exchangeTimeoutMs);
    // Needs detect_leaks=1 (set for this test in CMake); returns 0 without it.
    QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
#endif
}

QTEST_MAIN(tst_CsoundEngineCycles)
#include "tst_csoundenginecycles.moc"
