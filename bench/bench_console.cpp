// Measures the consoles as Csound fills them.
//
// The pieces: a run without line ends fills one console (a printks without "\n"): pieces of
// 100 bytes, none ending its line, into a shown console, painted after every 69 pieces as the
// engine's dispatcher hands them on (a control cycle's piece at 44.1 kHz and ksmps 32, every
// 50 ms). Prints the cost of a piece, painting included, for each tenth of the pieces, then
// that of the message that ends the line.
//
// The burst (--burst alone runs it): the main window (offscreen, 1200x800, a log file set)
// plays, with Csound's null audio module, a document that prints at init a 50 MB line without
// an end (500,000 pieces of 100 bytes, then ended), 2,000 pieces ended by "\r" and 20,000 short
// lines, as users' documents do: without a console in its panel and with one, with the
// settings' console buffer (1,024 messages a period) and without a limit. A zero-interval
// timer beats on the GUI thread from the return of Run (which compiles the document) to the
// end of the run: its longest gap is the longest turn of the event loop. Prints that turn
// (and the GUI thread's own work in it), the time to the end of the run and whether the line
// after the progress line and the last line are shown (a console buffer drops what a period
// cannot take, with a note).
//
// The run's end (--run-end alone runs it): see measureRunEnd.
//
// Usage: bench_console [pieces] [--burst] [--run-end]
//        (default: 100000 pieces, then the burst)

#include "app/mainactions.h"
#include "app/tonelith.h"
#include "bench/heartbeat.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "engine/dockconsole.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void measurePieces(int pieces)
{
    const int perPass = 69;
    const QString piece(100, QLatin1Char('7'));

    ConsoleWidget console;
    console.resize(600, 400);
    console.show();
    console.appendMessage(QStringLiteral("new alloc for instr 1:\n"));
    QApplication::processEvents();
    std::printf("bench_console: %d pieces of %d bytes without a line end, painted every %d\n",
                pieces, int(piece.size()), perPass);

    const int slice = pieces / 10;
    QElapsedTimer clock;
    for (int from = 0; from < pieces; from += slice) {
        const int to = std::min(pieces, from + slice);
        clock.start();
        for (int i = from; i < to; ++i) {
            console.appendMessage(piece);
            if ((i + 1) % perPass == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        std::printf("  pieces %6d to %6d: %8.2f us a piece\n", from + 1, to,
                    double(clock.nsecsElapsed()) / 1000.0 / (to - from));
        std::fflush(stdout);
    }
    clock.start();
    console.appendMessage(QStringLiteral("\n"));
    QApplication::processEvents();
    std::printf("  the line end: %.2f ms (a line of %lld bytes); the console holds %d "
                "characters\n",
                double(clock.nsecsElapsed()) / 1e6, static_cast<long long>(pieces) * piece.size(),
                console.document()->characterCount());
}

// The burst as users' documents print it, with a console widget in the panel or without.
QString burstDocument(bool panelConsole)
{
    QString text = QStringLiteral(
        "<CsoundSynthesizer>\n<CsOptions>\n-n -d -m0\n</CsOptions>\n<CsInstruments>\n"
        "sr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
        "instr 1\n S100 = \"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
        "0123456789abcdefghijklmnopqrstuvwxyz!!\"\n ii = 0\n while ii < 500000 do\n"
        "  printf_i \"%s\", 1, S100\n  ii += 1\n od\n prints \"\\nEND OF LONG LINE\\n\"\nendin\n"
        "instr 2\n ii = 0\n while ii < 2000 do\n  printf_i \"progress %d\\r\", 1, ii\n"
        "  ii += 1\n od\n prints \"AFTER CR\\n\"\nendin\n"
        "instr 3\n ii = 0\n while ii < 20000 do\n  printf_i \"short line %d\\n\", 1, ii\n"
        "  ii += 1\n od\n prints \"LAST LINE\\n\"\nendin\n"
        "</CsInstruments>\n<CsScore>\ni1 0 0.01\ni2 0.1 0.01\ni3 0.2 0.01\n</CsScore>\n"
        "</CsoundSynthesizer>\n");
    if (panelConsole)
        text += QStringLiteral(
            "<bsbPanel>\n<label>Widgets</label>\n<bsbObject type=\"BSBConsole\" version=\"2\">\n"
            "<objectName></objectName>\n<x>10</x>\n<y>20</y>\n<width>320</width>\n"
            "<height>400</height>\n<uuid>{20000000-0000-0000-0000-000000000001}</uuid>\n"
            "<visible>true</visible>\n</bsbObject>\n</bsbPanel>\n");
    return text;
}

// The window shown (1200x800) with the document `path` it opened; null, said, when it did not.
DocumentPage *shownPage(Tonelith &window, const QString &path)
{
    window.resize(1200, 800);
    window.show();
    DocumentPage *page = window.documents().value(window.currentIndex());
    if (page && page->getFileName() == path)
        return page;
    std::fprintf(stderr, "the document did not open\n");
    return nullptr;
}

// Writes the document `text` at `path` and the settings a run of it is measured with: Csound's
// null audio module, a console buffer of `bufferSize` messages a period (0: no limit) and a log
// file. False when the document cannot be written.
bool prepareRun(const QTemporaryDir &dir, const QString &path, const QByteArray &text,
                int bufferSize)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
    settings.setValue(QStringLiteral("Options/Run/rtAudioModule"), QStringLiteral("null"));
    settings.setValue(QStringLiteral("Options/Run/consoleBufferSize"), bufferSize);
    settings.setValue(QStringLiteral("Options/Environment/logFile"),
                      dir.filePath(QStringLiteral("tonelith.log")));
    return true;
}

// One run of the burst in a fresh window; false when it did not run to its last line.
bool measureBurst(const QTemporaryDir &dir, bool panelConsole, int bufferSize)
{
    const QString path = dir.filePath(panelConsole ? "burst-panel.csd" : "burst.csd");
    if (!prepareRun(dir, path, burstDocument(panelConsole).toUtf8(), bufferSize))
        return false;
    Tonelith window{QStringList{path}};
    DocumentPage *page = shownPage(window, path);
    if (!page)
        return false;
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();

    const QTextDocument *shown = page->getConsole()->document();
    bool stopped = false;
    QObject::connect(page, &DocumentPage::stopSignal, &window, [&stopped] { stopped = true; });
    bench::Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    // The start (the compile) is not the burst's: the beat starts once Run has returned.
    window.mainActions()->runAct->trigger();
    const double started = clock.nsecsElapsed() / 1e6;
    heartbeat.restart();
    while (!stopped && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ended = clock.nsecsElapsed() / 1e6;
    // What was handed on before the stop is shown by the time it is signalled.
    QEventLoop handedOn;
    QTimer::singleShot(500, &handedOn, &QEventLoop::quit);
    handedOn.exec();
    const QString text = shown->toPlainText();
    std::printf("  %-26s %-12s longest turn %7.1f ms (%6.1f working), longest work %7.1f ms; "
                "Run took %4.0f ms, the run ended after %6.0f ms; \"AFTER CR\" %s, \"LAST LINE\" "
                "%s\n",
                panelConsole ? "with a panel console," : "without a panel console,",
                bufferSize > 0 ? qPrintable(QString::number(bufferSize) + " a period:")
                               : "no limit:",
                heartbeat.longestMs(), heartbeat.longestCpuMs(), heartbeat.longestWorkMs(), started,
                ended, text.contains(QLatin1String("AFTER CR")) ? "shown" : "not shown",
                text.contains(QLatin1String("LAST LINE")) ? "shown" : "not shown");
    std::fflush(stdout);
    window.close();
    return stopped;
}

// A run that prints faster than a console shows (200 lines every control cycle, in real time
// with Csound's null audio module) for two seconds, then Stop (--run-end alone runs it):
// the longest turn of the event loop from Stop to a second after its stop signal, when the
// messages waiting in the queues are handed on at the run's end; with the settings' console
// buffer and without a limit (a log file set, as for the burst).
bool measureRunEnd(const QTemporaryDir &dir, int bufferSize)
{
    const QString path = dir.filePath(QStringLiteral("run-end.csd"));
    if (!prepareRun(dir, path,
                    "<CsoundSynthesizer>\n<CsOptions>\n-n -d -m0\n</CsOptions>\n"
                    "<CsInstruments>\nsr = 44100\nksmps = 32\nnchnls = 1\n0dbfs = 1\n"
                    "instr 1\n kcycle init 0\n kk = 0\n while kk < 200 do\n"
                    "  printf \"cycle %d, line %d of a run that prints fast\\n\", "
                    "kcycle * 200 + kk + 1, kcycle, kk\n  kk += 1\n od\n kcycle += 1\nendin\n"
                    "</CsInstruments>\n<CsScore>\ni1 0 3600\n</CsScore>\n"
                    "</CsoundSynthesizer>\n",
                    bufferSize))
        return false;
    Tonelith window{QStringList{path}};
    DocumentPage *page = shownPage(window, path);
    if (!page)
        return false;
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1000);
    bool stopped = false;
    QObject::connect(page, &DocumentPage::stopSignal, &window, [&stopped] { stopped = true; });
    window.mainActions()->runAct->trigger();
    runFor(2000);
    bench::Heartbeat heartbeat;
    heartbeat.restart();
    QElapsedTimer clock;
    clock.start();
    window.mainActions()->stopAct->trigger();
    const double stop = clock.nsecsElapsed() / 1e6;
    while (!stopped && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double signalled = clock.nsecsElapsed() / 1e6;
    runFor(1000);
    std::printf("  %-12s longest turn %7.1f ms (%6.1f working), longest work %7.1f ms; Stop "
                "returned after %6.1f ms, its stop signal after %7.1f ms; the console holds %d "
                "lines\n",
                bufferSize > 0 ? qPrintable(QString::number(bufferSize) + " a period:")
                               : "no limit:",
                heartbeat.longestMs(), heartbeat.longestCpuMs(), heartbeat.longestWorkMs(), stop,
                signalled, page->getConsole()->document()->blockCount());
    std::fflush(stdout);
    window.close();
    return stopped;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pieces = 100000;
    bool burstOnly = false;
    bool runEndOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--burst") == 0)
            burstOnly = true;
        else if (std::strcmp(argv[i], "--run-end") == 0)
            runEndOnly = true;
        else
            pieces = std::max(10, std::atoi(argv[i]));
    }
    if (!burstOnly && !runEndOnly)
        measurePieces(pieces);

    // Default settings, kept away from the user's.
    QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    if (runEndOnly) {
        std::printf("bench_console: a run's end, Stop after two seconds of 200 lines a control "
                    "cycle\n");
        bool ran = true;
        for (const int bufferSize : {1024, 0})
            ran = measureRunEnd(dir, bufferSize) && ran;
        return ran ? 0 : 1;
    }
    std::printf("bench_console: a burst of 500,000 pieces of a line, 2,000 pieces ended by \"\\r\" "
                "and 20,000 lines, from Run to the end of the run\n");
    bool ran = true;
    for (const auto &[panelConsole, bufferSize] :
         {std::pair{false, 1024}, std::pair{true, 1024}, std::pair{false, 0}, std::pair{true, 0}})
        ran = measureBurst(dir, panelConsole, bufferSize) && ran;
    return ran ? 0 : 1;
}
