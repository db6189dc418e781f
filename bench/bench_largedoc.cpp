// How a large document holds up the main window: opens a generated document (50,000 lines by
// default, with a line of about 500 characters every 2 instruments) in the main window
// (offscreen, 1200x800, default settings), then measures in turn: being idle, typing at the end
// of a short line, pasting 1,000 lines, typing words that open the completion popup (each word
// followed by the popup's delay and a look at the popup), and typing inside a long line at its
// start, middle and end. A zero-interval timer beats on the GUI thread all along: the longest
// gap between two beats is the longest stall of each phase. Keys are due every 50 ms; a key's
// latency is from the moment it was due to the end of its handling and of the repaint it asks
// for, so a key that waits behind a stall counts the wait; its working time is the GUI
// thread's CPU time in handling it, and its time from due the GUI thread's CPU time from the
// moment it was due to the end of its handling (read by a helper thread at that moment): the
// work it waited behind and its own, a fair figure on a loaded machine. Opening reports the time to
// the window with the text and to the end of the colouring. Last, two more copies of the
// document are opened, and typing starts the moment each is shown, while it is being coloured:
// in the middle of the text, then inside a long line (keys until the colouring ends).
// Then typing as a user types (--as-typed-only runs this alone): letters with a Return and a
// Backspace in every 20 keys, each key pressed once the previous one is handled and painted
// (--key-gap ms later, when given). A key arrives as input does, queued to the running event
// loop, and is timed from its press to the end of the editor's repaint: any wait behind work
// the GUI thread was doing, the events the key causes and whatever else runs before the
// repaint. A fresh copy is typed in at three places (the middle of the text, inside a long
// line, the end of the text) from the moment it is shown, then fresh copies again at the same
// places 10 s after they were shown.
// With --pause-save it measures instead the pauses in typing and the saves of a document of
// that many megabytes (measurePausesAndSaves).
// With --recovery-copy it measures instead the recovery copies of the document (lines as given:
// 1,250,000 make 50 MB): --rounds times, a few keys typed in the middle of the text and 8 s of
// the event loop, in which the pause passes and the copy is taken and written: the turns of the
// recovery's own timers (the longest, its working time, all their work), the GUI thread's
// longest stall and longest work in those 8 s, when the copy was on disk and its size; then as
// many rounds with the copies held back, for what the window does besides them. The completion
// popup is off there.
// With --code-graph it measures instead the code graph of an orchestra of 5,000 small
// instruments: the longest stall and the longest work of the GUI thread from the request until
// graphviz's dot has drawn for two seconds (the window keeps answering while dot runs).
//
//   build/bench/bench_largedoc [lines] [--idle seconds] [--keys count] [--open-only]
//                              [--long-line-only] [--at-open-only] [--as-typed-only]
//                              [--key-gap ms] [--code-graph] [--pause-save megabytes]
//                              [--recovery-copy [--rounds n]]
//   (defaults: 50000 lines, 5 s idle, 200 keys a typing phase, 5 rounds of recovery copies)

#include "app/documentrecovery.h"
#include "app/mainactions.h"
#include "app/outsideprograms.h"
#include "app/recoverystore.h"
#include "app/tonelith.h"
#include "bench/benchcsd.h"
#include "bench/heartbeat.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/filestamp.h"
#include "document/texteditlinenumbers.h"
#include "engine/options.h"
#include "language/highlighter.h"
#include "tools/codegraphjob.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>

namespace {

using bench::Heartbeat;
using bench::threadCpuNs;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Each key's latency (from the moment it was due), the GUI thread's CPU time in handling it and
// its CPU time from the moment the key was due to the end of its handling.
struct Keys
{
    std::vector<double> latencies;
    std::vector<double> working;
    std::vector<double> fromDue;
    void append(const Keys &other)
    {
        latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
        working.insert(working.end(), other.working.begin(), other.working.end());
        fromDue.insert(fromDue.end(), other.fromDue.begin(), other.fromDue.end());
    }
};

// Reads the GUI thread's CPU time at a given moment, from a thread of its own: the moment a key
// is due, which the GUI thread, busy, may notice only later. Made on the GUI thread.
class CpuAtMoment
{
public:
    CpuAtMoment() { pthread_getcpuclockid(pthread_self(), &m_guiClock); }
    ~CpuAtMoment()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    CpuAtMoment(const CpuAtMoment &) = delete;
    CpuAtMoment &operator=(const CpuAtMoment &) = delete;
    void readAt(std::chrono::steady_clock::time_point moment)
    {
        if (m_thread.joinable())
            m_thread.join();
        m_thread = std::thread([this, moment] {
            std::this_thread::sleep_until(moment);
            timespec time{};
            clock_gettime(m_guiClock, &time);
            m_cpuNs = qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
        });
    }
    /// The time read, once it has been.
    qint64 cpuNs()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_cpuNs;
    }

private:
    clockid_t m_guiClock{};
    std::thread m_thread;
    qint64 m_cpuNs = 0;
};

void printPhase(const char *name, const Heartbeat &heartbeat, const Keys &typed)
{
    const std::vector<double> &keys = typed.latencies;
    std::printf("%-17s longest stall %6.1f ms (%5.1f working), longest work %6.1f ms", name,
                heartbeat.longestMs(), heartbeat.longestCpuMs(), heartbeat.longestWorkMs());
    if (!keys.empty())
        std::printf("; %3d keys p50 %5.1f ms, p95 %5.1f, max %6.1f", int(keys.size()),
                    percentile(keys, 0.5), percentile(keys, 0.95), percentile(keys, 1.0));
    if (!typed.working.empty())
        std::printf(" (working p95 %4.1f", percentile(typed.working, 0.95));
    if (!typed.fromDue.empty())
        std::printf(", from due p50 %4.1f p95 %4.1f", percentile(typed.fromDue, 0.5),
                    percentile(typed.fromDue, 0.95));
    if (!typed.working.empty())
        std::printf(")");
    std::printf("\n");
    std::fflush(stdout);
}

// Runs the event loop for `ms` milliseconds (a precise timer: a coarse one may end it a few
// milliseconds late, which a key due then would count as its own latency).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Types `text` into `editor`, one key every 50 ms (a '\x1b' is Escape, '\t' waits for the
// completion popup: the delay and 150 ms more, then notes whether it opened), while `goOn` says
// so (when given). Returns each key's latency.
Keys typeKeys(QPlainTextEdit *editor, const QString &text, int *popups = nullptr,
              const std::function<bool()> &goOn = {})
{
    Keys keys;
    CpuAtMoment cpuAtDue;
    QElapsedTimer clock;
    clock.start();
    const auto start = std::chrono::steady_clock::now();
    double due = 0;
    for (const QChar c : text) {
        if (goOn && !goOn())
            break;
        if (c == QLatin1Char('\t')) {
            runFor(300);
            if (popups && QApplication::activePopupWidget())
                ++*popups;
            due = clock.nsecsElapsed() / 1e6;
            continue;
        }
        due += 50;
        cpuAtDue.readAt(start + std::chrono::microseconds(qint64(due * 1000)));
        const double wait = due - clock.nsecsElapsed() / 1e6;
        if (wait > 0)
            runFor(int(std::ceil(wait)));
        QWidget *target = editor;
        if (QWidget *popup = QApplication::activePopupWidget())
            target = popup;
        const qint64 cpu = threadCpuNs();
        if (c == QLatin1Char('\x1b'))
            QTest::keyClick(target, Qt::Key_Escape);
        else
            QTest::keyClick(target, c.toLatin1());
        // The repaint the key asked for belongs to its handling.
        QCoreApplication::sendPostedEvents();
        const qint64 handled = threadCpuNs();
        keys.working.push_back((handled - cpu) / 1e6);
        keys.latencies.push_back(std::max(0.0, clock.nsecsElapsed() / 1e6 - due));
        keys.fromDue.push_back(std::max<qint64>(0, handled - cpuAtDue.cpuNs()) / 1e6);
    }
    return keys;
}

// The keys typed as a user types: letters, with a Return and a Backspace in every 20 keys.
QString userKeys(int count)
{
    QString keys;
    for (int i = 0; i < count; ++i) {
        if (i % 20 == 9)
            keys += QLatin1Char('\r');
        else if (i % 20 == 19)
            keys += QLatin1Char('\b');
        else
            keys += QLatin1Char(char('a' + i % 26));
    }
    return keys;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    PaintCounter(const PaintCounter &) = delete;
    PaintCounter &operator=(const PaintCounter &) = delete;
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    QWidget *m_widget;
    int m_count = 0;
};

// Types `text` ('\r' Return, '\b' Backspace) into `editor` as a user types: each key is
// pressed once the previous one is handled and painted (`gapMs` later, when given), and
// arrives as input does, queued to the event loop from outside it: whatever the GUI thread is
// doing at the press, the key waits for. A key's latency runs from its press to the end of the
// editor's repaint: the wait, the events the key causes and whatever else the event loop runs
// before that repaint. The slowest keys are noted in `slowest`.
Keys typeAsUser(QPlainTextEdit *editor, const QString &text, int gapMs, QString *slowest)
{
    Keys keys;
    std::vector<std::pair<double, int>> byLatency;
    const PaintCounter paints(editor->viewport());
    QObject context;
    bool handled = false;
    std::thread presser;
    for (const QChar c : text) {
        const auto pressed = [&, c] {
            QWidget *target = editor;
            if (QWidget *popup = QApplication::activePopupWidget())
                target = popup;
            if (c == QLatin1Char('\r'))
                QTest::keyClick(target, Qt::Key_Return);
            else if (c == QLatin1Char('\b'))
                QTest::keyClick(target, Qt::Key_Backspace);
            else
                QTest::keyClick(target, c.toLatin1());
            handled = true;
        };
        const int painted = paints.count();
        handled = false;
        const qint64 cpu = threadCpuNs();
        const auto press = std::chrono::steady_clock::now() + std::chrono::milliseconds(gapMs);
        if (presser.joinable())
            presser.join();
        presser = std::thread([&context, pressed, press] {
            std::this_thread::sleep_until(press);
            QMetaObject::invokeMethod(&context, pressed, Qt::QueuedConnection);
        });
        // Every key changes the text: a repaint follows (a second is far beyond any).
        while (!(handled && paints.count() != painted)
               && std::chrono::steady_clock::now() - press < std::chrono::seconds(1))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double latency =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - press)
                .count();
        keys.latencies.push_back(std::max(0.0, latency));
        keys.working.push_back((threadCpuNs() - cpu) / 1e6);
        byLatency.emplace_back(latency, int(keys.latencies.size()) - 1);
    }
    if (presser.joinable())
        presser.join();
    if (slowest) {
        std::sort(byLatency.begin(), byLatency.end(), std::greater<>());
        QStringList notes;
        for (std::size_t i = 0; i < std::min<std::size_t>(5, byLatency.size()); ++i) {
            const QChar c = text.at(byLatency[i].second);
            notes << QStringLiteral("#%1 %2 %3")
                         .arg(byLatency[i].second)
                         .arg(c == QLatin1Char('\r')   ? QStringLiteral("Return")
                              : c == QLatin1Char('\b') ? QStringLiteral("Backspace")
                                                       : QString(c))
                         .arg(byLatency[i].first, 0, 'f', 1);
        }
        *slowest = notes.join(QStringLiteral(", "));
    }
    return keys;
}

// The code graph of an orchestra of 5,000 small instruments, asked for in the window: the GUI
// thread's longest stall and work until dot has drawn for two seconds; then cancelled.
int measureCodeGraph(const QTemporaryDir &dir)
{
    QByteArray text = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 32\n"
                      "nchnls = 2\n0dbfs = 1\n";
    for (int i = 1; i <= 5000; ++i) {
        text += "instr " + QByteArray::number(i) + "\nkenv linseg 0, 0.1, 1\n"
                + "aSig oscili kenv * 0.1, " + QByteArray::number(100 + i)
                + "\nouts aSig, aSig\nendin\n";
    }
    text += "</CsInstruments>\n<CsScore>\ne\n</CsScore>\n</CsoundSynthesizer>\n";
    const QString path = dir.filePath("graph.csd");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();
    Tonelith window{QStringList{path}};
    window.resize(1200, 800);
    window.show();
    runFor(1000);
    const auto stage = [&window] {
        const CodeGraphJob *job = window.outsidePrograms()->codeGraphJob();
        return job ? job->stage() : CodeGraphJob::Stage::Ended;
    };
    Heartbeat heartbeat;
    heartbeat.restart();
    QElapsedTimer clock;
    clock.start();
    window.mainActions()->createCodeGraphAct->trigger();
    while (stage() != CodeGraphJob::Stage::Drawing && stage() != CodeGraphJob::Stage::Ended
           && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double drawing = clock.nsecsElapsed() / 1e6;
    const bool drew = stage() == CodeGraphJob::Stage::Drawing;
    runFor(2000);
    std::printf("code graph of 5000 instruments: %s after %.0f ms\n",
                drew ? "dot drawing" : "no drawing", drawing);
    printPhase("code graph", heartbeat, {});
    window.outsidePrograms()->cancelCodeGraph();
    window.options()->askIfTemporary = false;
    for (DocumentPage *page : window.documents())
        page->setModified(false);
    window.close();
    return drew ? 0 : 1;
}

// A document of `megabytes` MB of comment lines inside its orchestra, no instrument in it, as
// a generated or pasted document may be (--pause-save): the longest turn of the event loop from
// the first of three keys typed until a second after the last, which the popup's delay falls
// in (the work after a pause in typing), on a line of code of its own and at the end of a
// comment line in the middle and after a closing bracket without its partner (with the time of
// the completion's context and of the syntax check each key runs, alone); then the
// longest turn of a save, and of a second save within FileStamp::settleDelayMs of it (with the
// time of its outside-change check alone).
int measurePausesAndSaves(const QTemporaryDir &dir, int megabytes)
{
    const QString path = dir.filePath(QStringLiteral("pauses.csd"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        const QByteArray line =
            "; filler line of a large document with some words in it 0123456789\n";
        QByteArray text = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\n";
        text += line.repeated(int((qint64(megabytes) << 20) / line.size()));
        text += "</CsInstruments>\n<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n";
        if (file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    QElapsedTimer opening;
    opening.start();
    Tonelith window{QStringList{path}};
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    DocumentPage *page = window.documents().value(window.currentIndex());
    if (!page || page->getFileName() != path) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    QPlainTextEdit *editor = page->getView()->getMainEditor();
    Highlighter *highlighter = page->getView()->getHighlighter();
    while (highlighter->isRehighlighting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::printf("%d MB, %d lines: open and coloured after %.0f ms\n", megabytes,
                editor->document()->blockCount(), opening.nsecsElapsed() / 1e6);
    runFor(FileStamp::settleDelayMs + 1000); // the stamp of the opening settles
    editor->setFocus();

    Heartbeat heartbeat;
    const int middle = editor->document()->blockCount() / 2;
    const auto typeThenPause = [&](const char *name, const QString &keys) {
        QTextCursor cursor(editor->document()->findBlockByNumber(middle));
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        runFor(200);
        heartbeat.restart();
        for (const QChar key : keys) {
            if (key == QLatin1Char('\n'))
                QTest::keyClick(editor, Qt::Key_Return);
            else
                QTest::keyClick(editor, key.toLatin1());
            runFor(80);
        }
        runFor(1000);
        const bool popup = QApplication::activePopupWidget() != nullptr;
        printPhase(name, heartbeat, {});
        QElapsedTimer alone;
        alone.start();
        page->getView()->updateOrcContext();
        const double context = alone.nsecsElapsed() / 1e6;
        alone.start();
        page->getView()->syntaxCheck(); // what every key and cursor move runs
        std::printf("%22s (%s; alone: the completion's context %.1f ms, the syntax line and "
                    "brackets %.1f ms)\n",
                    "", popup ? "the completion popup opened" : "no popup", context,
                    alone.nsecsElapsed() / 1e6);
        if (QWidget *shown = QApplication::activePopupWidget())
            QTest::keyClick(shown, Qt::Key_Escape);
        runFor(200);
    };
    typeThenPause("pause, code", QStringLiteral("\nkab"));
    typeThenPause("pause, comment", QStringLiteral(" abc"));
    typeThenPause("bracket, unmatched", QStringLiteral("\nk1 = 2)"));

    // A save, then a second one a second later, each after a key.
    QAction *save = window.mainActions()->saveAct;
    const auto timedSave = [&](const char *name, bool measureCheck) {
        QTest::keyClick(editor, Qt::Key_X);
        runFor(200);
        QElapsedTimer check;
        check.start();
        const bool changed = page->fileStamp.isChangedOnDisk();
        const double checkMs = check.nsecsElapsed() / 1e6;
        heartbeat.restart();
        save->trigger();
        runFor(300);
        printPhase(name, heartbeat, {});
        if (measureCheck)
            std::printf("%22s (its outside-change check alone: %.1f ms%s)\n", "", checkMs,
                        changed ? ", the file changed" : "");
        return !page->isModified();
    };
    if (!timedSave("save", false))
        return 1;
    runFor(1000);
    if (!timedSave("second save, 1 s", true))
        return 1;
    window.options()->askIfTemporary = false;
    page->setModified(false);
    window.close();
    return 0;
}

// The recovery copy under `root` (the first found) and its inode; an empty name when none.
std::pair<QString, ino_t> recoveryCopy(const QString &root)
{
    QDirIterator it(root, {QStringLiteral("*.copy")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    const QString path = it.next();
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {path, info.st_ino};
}

// The turns of the event loop the recovery copies take: each timer event of the window's
// DocumentRecovery (its timers are members of it), from its delivery to the end of the
// recovery's own handling of it, which a connection made after the recovery's marks.
class RecoveryTurns : public QObject
{
public:
    explicit RecoveryTurns(const DocumentRecovery *recovery)
        : m_begin(reinterpret_cast<const char *>(recovery))
        , m_end(m_begin + sizeof(DocumentRecovery))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    void restart()
    {
        m_longestMs = 0;
        m_longestCpuMs = 0;
        m_cpuMs = 0;
        m_turns = 0;
    }
    double longestMs() const { return m_longestMs; }
    double longestCpuMs() const { return m_longestCpuMs; }
    double cpuMs() const { return m_cpuMs; }
    int turns() const { return m_turns; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *at = reinterpret_cast<const char *>(watched);
        if (event->type() != QEvent::Timer || at < m_begin || at >= m_end)
            return false;
        auto *timer = qobject_cast<QTimer *>(watched);
        if (!timer)
            return false;
        if (!m_watched.contains(timer)) {
            m_watched.append(timer);
            connect(timer, &QTimer::timeout, this, [this] {
                const double ms = m_clock.nsecsElapsed() / 1e6;
                const double cpuMs = (threadCpuNs() - m_startCpu) / 1e6;
                m_longestMs = std::max(m_longestMs, ms);
                m_longestCpuMs = std::max(m_longestCpuMs, cpuMs);
                m_cpuMs += cpuMs;
                ++m_turns;
            });
        }
        m_clock.start();
        m_startCpu = threadCpuNs();
        return false;
    }

private:
    const char *m_begin;
    const char *m_end;
    QList<QTimer *> m_watched;
    QElapsedTimer m_clock;
    qint64 m_startCpu = 0;
    double m_longestMs = 0;
    double m_longestCpuMs = 0;
    double m_cpuMs = 0;
    int m_turns = 0;
};

// The recovery copies of a document of `lines` lines, each after a few keys typed in the middle
// of its text and the pause that follows: see the head of this file.
int measureRecoveryCopy(const QTemporaryDir &dir, int lines, int rounds)
{
    const QString path = dir.filePath("recovered.csd");
    const QString csd = bench::makeCsd(lines, 2);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csd.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    file.close();
    QElapsedTimer opening;
    opening.start();
    Tonelith window{QStringList{path}};
    window.resize(1200, 800);
    window.show();
    DocumentPage *page = window.documents().value(window.currentIndex());
    if (!page || page->getFileName() != path) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    QPlainTextEdit *editor = page->getView()->getMainEditor();
    page->getView()->setAutoComplete(false, window.options()->autoCompleteDelay);
    Highlighter *highlighter = page->getView()->getHighlighter();
    while (highlighter->isRehighlighting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::printf("%d lines, %.1f MB: opened and coloured after %.0f ms\n",
                editor->document()->blockCount(), csd.size() / 1048576.0,
                opening.nsecsElapsed() / 1e6);
    runFor(2000);
    editor->setFocus();
    const QString root = RecoveryStore::defaultRoot();
    const int pause = window.recovery()->interval();
    // Each round: keys, then the event loop for a while; with copies, the copy is on disk
    // within it (its file is replaced by a rename: a new inode is a whole new copy).
    constexpr int roundMs = 8000;
    Heartbeat heartbeat;
    RecoveryTurns recoveryTurns(window.recovery());
    int round = 0;
    double longestCopyTurnMs = 0; // the copies' own turns
    double longestCopyWorkMs = 0;
    const auto typeAndWait = [&](bool copied, double *longestStall, double *longestWork) {
        QTextCursor cursor(editor->document()->findBlockByNumber(
            editor->document()->blockCount() / 2 + round * 10));
        ++round;
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        const ino_t before = recoveryCopy(root).second;
        QTest::keyClicks(editor, QStringLiteral(" ; k%1").arg(round));
        heartbeat.restart();
        recoveryTurns.restart();
        QElapsedTimer sinceKey;
        sinceKey.start();
        double written = -1;
        std::pair<QString, ino_t> copy;
        while (sinceKey.elapsed() < roundMs
               || (copied && written < 0 && sinceKey.elapsed() < 60000)) {
            if (copied && written < 0) {
                copy = recoveryCopy(root);
                if (!copy.first.isEmpty() && copy.second != before)
                    written = sinceKey.nsecsElapsed() / 1e6;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (copied && written < 0) {
            std::fprintf(stderr, "no copy written within 60 s\n");
            return false;
        }
        if (copied) {
            std::printf("round %d: copy on disk %.0f ms after the last key (pause %d ms), %.1f MB; "
                        "the copy's own turns: %d, longest %.1f ms (%.1f working), %.1f ms of "
                        "work in all\n",
                        round, written, pause, QFileInfo(copy.first).size() / 1048576.0,
                        recoveryTurns.turns(), recoveryTurns.longestMs(),
                        recoveryTurns.longestCpuMs(), recoveryTurns.cpuMs());
            longestCopyTurnMs = std::max(longestCopyTurnMs, recoveryTurns.longestMs());
            longestCopyWorkMs = std::max(longestCopyWorkMs, recoveryTurns.longestCpuMs());
        }
        printPhase(copied ? "with a copy" : "without a copy", heartbeat, {});
        *longestStall = std::max(*longestStall, heartbeat.longestMs());
        *longestWork = std::max(*longestWork, heartbeat.longestWorkMs());
        return true;
    };
    // The first round after the opening, not counted, takes the window's first work on the
    // edited text (the structure, the opcodes defined).
    double ignored = 0;
    if (!typeAndWait(true, &ignored, &ignored))
        return 1;
    longestCopyTurnMs = 0;
    longestCopyWorkMs = 0;
    double stall = 0;
    double work = 0;
    for (int i = 0; i < rounds; ++i) {
        if (!typeAndWait(true, &stall, &work))
            return 1;
    }
    // The same rounds with the copies held back past the rounds' end: what the window does
    // besides the copies.
    window.recovery()->setInterval(3600000);
    double stallWithout = 0;
    double workWithout = 0;
    for (int i = 0; i < rounds; ++i) {
        if (!typeAndWait(false, &stallWithout, &workWithout))
            return 1;
    }
    std::printf("the copies' own: longest turn %6.1f ms, longest work %6.1f ms over %d rounds\n",
                longestCopyTurnMs, longestCopyWorkMs, rounds);
    std::printf("with copies:    longest stall %6.1f ms, longest work %6.1f ms over %d rounds\n",
                stall, work, rounds);
    std::printf("without copies: longest stall %6.1f ms, longest work %6.1f ms over %d rounds\n",
                stallWithout, workWithout, rounds);
    window.options()->askIfTemporary = false;
    page->setModified(false);
    window.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 50000;
    int idleSeconds = 5;
    int keys = 200;
    bool openOnly = false;
    bool longLineOnly = false;
    bool codeGraph = false;
    bool recoveryCopies = false;
    int rounds = 5;
    bool atOpenOnly = false;
    bool asTypedOnly = false;
    int keyGapMs = 0;
    int pauseSaveMegabytes = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc)
            idleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc)
            keys = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--open-only") == 0)
            openOnly = true;
        else if (std::strcmp(argv[i], "--long-line-only") == 0)
            longLineOnly = true;
        else if (std::strcmp(argv[i], "--code-graph") == 0)
            codeGraph = true;
        else if (std::strcmp(argv[i], "--recovery-copy") == 0)
            recoveryCopies = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--at-open-only") == 0)
            atOpenOnly = true;
        else if (std::strcmp(argv[i], "--as-typed-only") == 0)
            asTypedOnly = true;
        else if (std::strcmp(argv[i], "--key-gap") == 0 && i + 1 < argc)
            keyGapMs = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pause-save") == 0 && i + 1 < argc)
            pauseSaveMegabytes = std::max(1, std::atoi(argv[++i]));
        else
            lines = std::max(100, std::atoi(argv[i]));
    }
    // Default settings, kept away from the user's.
    QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    RecoveryStore::setDefaultRoot(dir.filePath("recovery")); // the copies of what is typed
    if (codeGraph)
        return measureCodeGraph(dir);
    if (pauseSaveMegabytes > 0)
        return measurePausesAndSaves(dir, pauseSaveMegabytes);
    if (recoveryCopies)
        return measureRecoveryCopy(dir, lines, rounds);
    const QString path = dir.filePath("large.csd");
    const QString csd = bench::makeCsd(lines, 2);
    // The copies opened last, for typing while they are coloured.
    const QStringList copies = {dir.filePath("large-middle.csd"), dir.filePath("large-long.csd")};
    // The copy typed in as a user types, opened afresh for each place (and closed after).
    const QString typedCopy = dir.filePath("typed.csd");
    for (const QString &name : QStringList{path} + copies + QStringList{typedCopy}) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(csd.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    // Opening: the window with the text, then the end of the colouring.
    Heartbeat heartbeat;
    QElapsedTimer opening;
    opening.start();
    Tonelith window{QStringList{path}};
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    const double shown = opening.nsecsElapsed() / 1e6;
    DocumentPage *page = window.documents().value(window.currentIndex());
    if (!page || page->getFileName() != path) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    QPlainTextEdit *editor = page->getView()->getMainEditor();
    Highlighter *highlighter = page->getView()->getHighlighter();
    heartbeat.restart();
    while (highlighter->isRehighlighting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double coloured = opening.nsecsElapsed() / 1e6;
    std::printf("%d lines, %.1f MB: window with the text after %.0f ms, colouring done after %.0f "
                "ms\n",
                editor->document()->blockCount(), csd.size() / 1048576.0, shown, coloured);
    printPhase("colouring", heartbeat, {});
    if (openOnly) {
        window.options()->askIfTemporary = false;
        page->setModified(false);
        window.close();
        return 0;
    }
    runFor(2000);
    editor->setFocus();

    const int middle = editor->document()->blockCount() / 2;
    QString plain;
    for (int i = 0; i < keys; ++i)
        plain += i % 10 == 9 ? QLatin1Char(' ') : QLatin1Char(char('a' + i % 26));
    // The first line of about 500 characters from `from` on; -1 when there is none.
    const auto findLongLine = [](QPlainTextEdit *in, int from) {
        for (QTextBlock block = in->document()->findBlockByNumber(from); block.isValid();
             block = block.next()) {
            if (block.length() > 450)
                return block.blockNumber();
        }
        return -1;
    };
    const auto placeCursor = [](QPlainTextEdit *in, int blockNumber, int column) {
        QTextCursor cursor(in->document()->findBlockByNumber(blockNumber));
        cursor.movePosition(QTextCursor::EndOfBlock);
        if (column >= 0)
            cursor.setPosition(cursor.block().position() + column);
        in->setTextCursor(cursor);
    };

    // Typing from the moment a copy is shown, while it is being coloured: at the end of a line
    // in the middle of the text, then in the middle of a long line.
    const auto typeAtOpen = [&](const QString &copy, bool inLongLine) {
        const int index = window.loadFile(copy);
        DocumentPage *opened = window.documents().value(index);
        if (index < 0 || !opened) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(copy));
            return false;
        }
        QCoreApplication::processEvents();
        QPlainTextEdit *typedIn = opened->getView()->getMainEditor();
        Highlighter *colouring = opened->getView()->getHighlighter();
        typedIn->setFocus();
        int line = middle;
        int column = -1;
        if (inLongLine) {
            line = findLongLine(typedIn, middle);
            column = line < 0 ? -1 : typedIn->document()->findBlockByNumber(line).length() / 2;
        }
        if (line < 0) {
            std::fprintf(stderr, "no long line after the middle\n");
            return false;
        }
        placeCursor(typedIn, line, column);
        const bool wasColouring = colouring->isRehighlighting();
        heartbeat.restart();
        const Keys typedAtOpen = typeKeys(typedIn, plain, nullptr,
                                          [colouring] { return colouring->isRehighlighting(); });
        const bool stillColouring = colouring->isRehighlighting();
        while (colouring->isRehighlighting())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        printPhase(inLongLine ? "open, long line" : "open, middle", heartbeat, typedAtOpen);
        if (!wasColouring || stillColouring)
            std::printf("%22s (%s)\n", "",
                        wasColouring ? "the colouring outlasted the keys"
                                     : "coloured before the first key");
        opened->setModified(false);
        return true;
    };

    if (!longLineOnly && !atOpenOnly && !asTypedOnly) {
        heartbeat.restart();
        runFor(idleSeconds * 1000);
        printPhase("idle", heartbeat, {});
    }

    Keys typed;
    if (!longLineOnly && !atOpenOnly && !asTypedOnly) {
        // Typing at the end of an instrument's line in the middle of the text (the popup's
        // delay never passes between two keys).
        placeCursor(editor, middle, -1);
        heartbeat.restart();
        typed = typeKeys(editor, plain);
        runFor(4000); // the periodic work after the last key counts as well
        printPhase("typing", heartbeat, typed);

        // A paste of 1,000 lines of the instruments, at the start of a line, then typing.
        const int firstPasted = editor->document()->blockCount() / 4;
        {
            QTextCursor cursor(editor->document()->findBlockByNumber(firstPasted));
            cursor.setPosition(editor->document()->findBlockByNumber(firstPasted + 1000).position(),
                               QTextCursor::KeepAnchor);
            QApplication::clipboard()->setText(
                cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        }
        placeCursor(editor, middle, 0);
        heartbeat.restart();
        QElapsedTimer pasteClock;
        pasteClock.start();
        const qint64 pasteCpu = threadCpuNs();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        const double pasteWork = (threadCpuNs() - pasteCpu) / 1e6;
        typed = Keys{{pasteClock.nsecsElapsed() / 1e6}, {pasteWork}, {pasteWork}};
        runFor(1000);
        placeCursor(editor, middle + 1010, -1);
        typed.append(typeKeys(editor, QStringLiteral(" kEnv aSig")));
        runFor(4000);
        printPhase("paste 1000 lines", heartbeat, typed);

        // Words that open the completion popup: each typed, then the popup's delay, then Escape.
        QString words;
        const QStringList vocabulary = {QStringLiteral("kEn"),   QStringLiteral("aSi"),
                                        QStringLiteral("giTa"),  QStringLiteral("moogl"),
                                        QStringLiteral("linse"), QStringLiteral("aFil"),
                                        QStringLiteral("Snam"),  QStringLiteral("prin")};
        for (int i = 0; words.size() < keys; ++i)
            words +=
                QLatin1Char(' ') + vocabulary.at(i % vocabulary.size()) + QStringLiteral("\t\x1b");
        placeCursor(editor, middle + 20, -1);
        int popups = 0;
        heartbeat.restart();
        typed = typeKeys(editor, words, &popups);
        runFor(4000);
        printPhase("completion", heartbeat, typed);
        std::printf("%22s (%d popups opened)\n", "", popups);
    }

    if (!atOpenOnly && !asTypedOnly) {
        // Typing inside a line of about 500 characters: at its start, middle and end.
        const int longLine = findLongLine(editor, middle);
        if (longLine < 0) {
            std::fprintf(stderr, "no long line after the middle\n");
            return 1;
        }
        typed = Keys{};
        heartbeat.restart();
        for (const double where : {0.0, 0.5, 1.0}) {
            const int length = editor->document()->findBlockByNumber(longLine).length() - 1;
            placeCursor(editor, longLine, int(where * length));
            typed.append(typeKeys(editor, plain.left(keys / 3)));
        }
        runFor(4000);
        printPhase("long line", heartbeat, typed);
    }

    // Typing as a user types at one place of a fresh copy, from the moment it is shown or
    // `afterMs` after it was shown. The copy is closed afterwards.
    enum class Place { Middle, LongLine, End };
    const auto typeAsTyped = [&](const QString &copy, Place place, int afterMs) {
        const int index = window.loadFile(copy);
        DocumentPage *opened = window.documents().value(index);
        if (index < 0 || !opened) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(copy));
            return false;
        }
        QCoreApplication::processEvents();
        QElapsedTimer sinceShown;
        sinceShown.start();
        QPlainTextEdit *typedIn = opened->getView()->getMainEditor();
        Highlighter *colouring = opened->getView()->getHighlighter();
        typedIn->setFocus();
        const char *name = "typed, middle";
        if (place == Place::Middle) {
            placeCursor(typedIn, middle, -1);
        } else if (place == Place::LongLine) {
            name = "typed, long line";
            const int line = findLongLine(typedIn, middle);
            if (line < 0) {
                std::fprintf(stderr, "no long line after the middle\n");
                return false;
            }
            placeCursor(typedIn, line, typedIn->document()->findBlockByNumber(line).length() / 2);
        } else {
            name = "typed, end";
            QTextCursor cursor(typedIn->document());
            cursor.movePosition(QTextCursor::End);
            typedIn->setTextCursor(cursor);
        }
        runFor(int(std::max<qint64>(0, afterMs - sinceShown.elapsed())));
        const bool wasColouring = colouring->isRehighlighting();
        heartbeat.restart();
        QString slowest;
        const Keys typedAsUser = typeAsUser(typedIn, userKeys(keys), keyGapMs, &slowest);
        const QByteArray label =
            QByteArray(name) + (afterMs > 0 ? QByteArray(", 10 s") : QByteArray(", shown"));
        printPhase(label.constData(), heartbeat, typedAsUser);
        std::printf("%22s (%s; slowest %s)\n", "",
                    wasColouring ? "typed while coloured" : "typed once coloured",
                    qPrintable(slowest));
        opened->setModified(false);
        return window.closeTab(true, window.documents().indexOf(opened));
    };

    if (!longLineOnly && !asTypedOnly
        && (!typeAtOpen(copies.at(0), false) || !typeAtOpen(copies.at(1), true)))
        return 1;
    if (!longLineOnly && !atOpenOnly) {
        for (const int afterMs : {0, 10000}) {
            for (const Place place : {Place::Middle, Place::LongLine, Place::End}) {
                if (!typeAsTyped(typedCopy, place, afterMs))
                    return 1;
            }
        }
    }

    window.options()->askIfTemporary = false;
    page->setModified(false);
    window.close();
    return 0;
}
