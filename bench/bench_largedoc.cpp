// How a large document holds up the main window: opens a generated document of 50,000 lines
// in the main window (offscreen, default settings), leaves it idle, then types keys into it.
// A zero-interval timer beats on the GUI thread all along: the longest gap between two beats
// is the longest stall. The keys are due every 50 ms; a key's latency is from the moment it
// was due to the end of its handling, so a key that waits behind a stall counts the wait.
//
//   build/bench/bench_largedoc [lines] [--idle seconds] [--keys count]
//   (defaults: 50000 lines, 20 s idle, 200 keys)

#include "app/tonelith.h"
#include "bench/benchcsd.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/options.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Beats on the GUI thread and keeps the longest gap between two beats.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestCpu = cpu - m_lastCpu;
            }
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void restart()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_lastCpu = threadCpuNs();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double longestMs() const { return m_longest / 1e6; }
    /// The GUI thread's own CPU time within the longest stall: far below the stall, the
    /// thread was waiting for a core (a loaded machine), not working.
    double longestCpuMs() const { return m_longestCpu / 1e6; }

private:
    static qint64 threadCpuNs()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 50000;
    int idleSeconds = 20;
    int keys = 200;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc)
            idleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
            keys = std::max(1, std::atoi(argv[++i]));
        else
            lines = std::max(100, std::atoi(argv[i]));
    }
    // Default settings, kept away from the user's.
    QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    const QString path = dir.filePath("large.csd");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::makeCsd(lines).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    Tonelith window{QStringList{path}};
    window.resize(1200, 800);
    window.show();
    QElapsedTimer loading;
    loading.start();
    while (loading.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    DocumentPage *page = window.documentPages.value(window.curPage);
    if (!page || page->getFileName() != path) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    QPlainTextEdit *editor = page->getView()->getMainEditor();
    editor->setFocus();
    // Idle.
    Heartbeat heartbeat;
    heartbeat.restart();
    QEventLoop idle;
    QTimer::singleShot(idleSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleStall = heartbeat.longestMs();
    const double idleStallCpu = heartbeat.longestCpuMs();
    // Typing, at the end of an instrument's line in the middle of the text.
    QTextCursor cursor(editor->document()->findBlockByNumber(editor->document()->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    heartbeat.restart();
    std::vector<double> latencies;
    latencies.reserve(std::size_t(keys));
    QElapsedTimer clock;
    clock.start();
    QEventLoop typing;
    QTimer keyTimer;
    keyTimer.setTimerType(Qt::PreciseTimer);
    keyTimer.setInterval(50);
    int typed = 0;
    QObject::connect(&keyTimer, &QTimer::timeout, &typing, [&] {
        const double due = 50.0 * (typed + 1);
        const char key = typed % 10 == 9 ? ' ' : char('a' + typed % 26);
        QTest::keyClick(editor, key);
        latencies.push_back(std::max(0.0, clock.nsecsElapsed() / 1e6 - due));
        if (++typed == keys) {
            keyTimer.stop();
            // The periodic work after the last key counts as well.
            QTimer::singleShot(4000, &typing, &QEventLoop::quit);
        }
    });
    keyTimer.start();
    typing.exec();
    const double typingStall = heartbeat.longestMs();
    std::printf("%d lines: longest GUI-thread stall idle %d s: %.1f ms (%.1f ms of it working); "
                "while typing: %.1f ms (%.1f ms working)\n",
                editor->document()->blockCount(), idleSeconds, idleStall, idleStallCpu, typingStall,
                heartbeat.longestCpuMs());
    std::printf("%d keys: latency p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", keys,
                percentile(latencies, 0.5), percentile(latencies, 0.95),
                percentile(latencies, 1.0));
    std::fflush(stdout);
    window.m_options->askIfTemporary = false;
    page->setModified(false);
    window.close();
    return 0;
}
