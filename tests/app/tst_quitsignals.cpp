// The program ended from outside: SIGINT (Ctrl+C), SIGTERM and SIGHUP quit through the event
// loop, which closes what the program writes; a second signal ends it at once; the exit status
// says which signal ended it. QuitSignals alone runs in a child process of this very program;
// the whole program is started as a user would start it.

#include "base/quitsignals.h"
#include "tests/app/programenvironment.h"
#include "tests/app/wavcheck.h"
#include "tests/html/performanceendings.h"
#include "tests/testing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

const char childVariable[] = "TONELITH_QUIT_SIGNALS_CHILD";

// The child: QuitSignals in an event loop. It says "ready" once the handlers are in place and
// reads a line before it starts reading signals ("started"); each signal it reads it reports
// ("received N"), and then quits with the status of that signal, or, `stuck`, never gets
// to the end of its quit.
int childMain(int argc, char **argv, bool stuck)
{
    QCoreApplication app(argc, argv);
    QuitSignals quitSignals;
    std::printf(quitSignals.isInstalled() ? "ready\n" : "not installed\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    QObject::connect(&quitSignals, &QuitSignals::received, &app, [stuck](int number) {
        std::printf("received %d\n", number);
        std::fflush(stdout);
        while (stuck)
            ::pause(); // only a second signal ends the program now
        QCoreApplication::exit(128 + number);
    });
    quitSignals.start();
    std::printf("started\n");
    std::fflush(stdout);
    return QuitSignals::exitStatus(app.exec());
}

// Reads the process's output into `seen` until it holds `text`; false when the process ended
// or the wait limit passed first.
bool waitForOutput(QProcess &process, QByteArray &seen, const QByteArray &text)
{
    const QDeadlineTimer deadline(waitLimitMs);
    for (;;) {
        seen += process.readAllStandardOutput();
        if (seen.contains(text))
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void sendSignal(const QProcess &process, int number)
{
    ::kill(static_cast<pid_t>(process.processId()), number);
}

// The program's environment: its own settings (the null audio module, the document's own
// options), its own server name, no display.
QProcessEnvironment programEnvironment(const QTemporaryDir &home)
{
    return programEnvironment(
        home.path(), QStringLiteral("tst_quitsignals_%1").arg(QCoreApplication::applicationPid()));
}

QString settingsFile(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("config/tonelith/tonelith.conf"));
}

bool writeSettings(const QTemporaryDir &home,
                   const QByteArray &settings = "[Options]\nRun\\rtUseOptions=false\n")
{
    return QDir(home.path()).mkpath(QStringLiteral("config/tonelith"))
           && writeFile(settingsFile(home), settings);
}

// Reads the process's standard error into `seen` until it holds `text`; false when the
// process ended or the wait limit passed first.
bool waitForErrorOutput(QProcess &process, QByteArray &seen, const QByteArray &text)
{
    process.setReadChannel(QProcess::StandardError); // what waitForReadyRead waits for
    const QDeadlineTimer deadline(waitLimitMs);
    for (;;) {
        seen += process.readAllStandardError();
        if (seen.contains(text))
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

// Starts the program in home with arguments, a page's Csound messages (those its console shows
// included) on its standard error.
void startWithPageMessages(QProcess &program, const QTemporaryDir &home,
                           const QStringList &arguments)
{
    QProcessEnvironment environment = programEnvironment(home);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tonelith.html*.debug=true"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(TONELITH_BINARY), arguments);
}

// The program's debug line once its event loop reads the quit signals ("tonelith.base").
const QByteArray signalsRead = "the event loop reads the quit signals";

} // namespace

class tst_QuitSignals : public QObject
{
    Q_OBJECT
private slots:
    void signalQuitsThroughTheLoop_data();
    void signalQuitsThroughTheLoop();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
    void ignoredSignalStaysIgnored();
    void renderFileClosedWhole_data();
    void renderFileClosedWhole();
    void pageFileRemoved();
    void pipelineEndedByTheSameCtrlC();
    void pageEndedByCsoundThenASignal_data();
    void pageEndedByCsoundThenASignal();
    void longBufferQuitsOnASignal_data();
    void longBufferQuitsOnASignal();
    void signalDuringAStartUpQuestion_data();
    void signalDuringAStartUpQuestion();

private:
    // Starts this program as the child; false unless it says it is ready.
    bool startChild(QProcess &child, QByteArray &seen, bool stuck, bool hangUpIgnored = false);
};

bool tst_QuitSignals::startChild(QProcess &child, QByteArray &seen, bool stuck, bool hangUpIgnored)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childVariable),
                       stuck ? QStringLiteral("stuck") : QStringLiteral("quit"));
    child.setProcessEnvironment(environment);
    if (hangUpIgnored) // as nohup starts a program
        child.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    child.start(QCoreApplication::applicationFilePath(), {});
    return child.waitForStarted(waitLimitMs) && waitForOutput(child, seen, "ready\n");
}

void tst_QuitSignals::signalQuitsThroughTheLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("beforeStart"); // sent before the loop reads signals
    // clang-format off
    QTest::addRow("SIGINT")                 << int(SIGINT)  << false;
    QTest::addRow("SIGTERM")                << int(SIGTERM) << false;
    QTest::addRow("SIGHUP")                 << int(SIGHUP)  << false;
    QTest::addRow("SIGTERM before started") << int(SIGTERM) << true;
    // clang-format on
}

void tst_QuitSignals::signalQuitsThroughTheLoop()
{
    QFETCH(int, number);
    QFETCH(bool, beforeStart);
    QProcess child;
    QByteArray seen;
    QVERIFY(startChild(child, seen, false));
    if (beforeStart)
        sendSignal(child, number);
    child.write("go\n");
    QVERIFY2(waitForOutput(child, seen, "started\n"), seen.constData());
    if (!beforeStart)
        sendSignal(child, number);
    QVERIFY2(waitForOutput(child, seen, QByteArray("received ") + QByteArray::number(number)),
             seen.constData());
    QVERIFY(child.waitForFinished(waitLimitMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + number);
    QCOMPARE(seen.count("received"), 1);
}

void tst_QuitSignals::secondSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // clang-format off
    QTest::addRow("Ctrl+C twice")      << int(SIGINT)  << int(SIGINT);
    QTest::addRow("SIGTERM, SIGHUP")   << int(SIGTERM) << int(SIGHUP);
    QTest::addRow("SIGHUP, Ctrl+C")    << int(SIGHUP)  << int(SIGINT);
    // clang-format on
}

void tst_QuitSignals::secondSignalEndsAtOnce()
{
    // The quit of the first signal never ends; the second ends the program all the same.
    QFETCH(int, first);
    QFETCH(int, second);
    QProcess child;
    QByteArray seen;
    QVERIFY(startChild(child, seen, true));
    child.write("go\n");
    QVERIFY2(waitForOutput(child, seen, "started\n"), seen.constData());
    sendSignal(child, first);
    QVERIFY2(waitForOutput(child, seen, QByteArray("received ") + QByteArray::number(first)),
             seen.constData());
    sendSignal(child, second);
    QVERIFY(child.waitForFinished(waitLimitMs));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + second);
}

void tst_QuitSignals::ignoredSignalStaysIgnored()
{
    // Started with SIGHUP ignored: a hang-up is not taken for the first signal.
    QProcess child;
    QByteArray seen;
    QVERIFY(startChild(child, seen, false, true));
    child.write("go\n");
    QVERIFY2(waitForOutput(child, seen, "started\n"), seen.constData());
    sendSignal(child, SIGHUP);
    sendSignal(child, SIGTERM);
    QVERIFY(child.waitForFinished(waitLimitMs));
    seen += child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + SIGTERM);
    QVERIFY2(seen.contains("received 15\n"), seen.constData());
    QVERIFY2(!seen.contains("received 1\n"), seen.constData());
}

void tst_QuitSignals::renderFileClosedWhole_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("page"); // an .html document's page renders through its own Csound
    QTest::addRow("Ctrl+C") << int(SIGINT) << false;
    QTest::addRow("SIGTERM") << int(SIGTERM) << false;
    QTest::addRow("SIGHUP") << int(SIGHUP) << false;
    QTest::addRow("SIGTERM, a page's render") << int(SIGTERM) << true;
}

void tst_QuitSignals::renderFileClosedWhole()
{
    // "--play" renders the document to its own output file, or the page of an .html document
    // renders through its own Csound; the signal comes mid-render. The render reads the null
    // audio device's input, which paces it in real time: still rendering when the signal
    // comes, however fast the machine.
    QFETCH(int, number);
    QFETCH(bool, page);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeSettings(home));
    const QString output = home.filePath(QStringLiteral("out.wav"));
    const QString document =
        home.filePath(page ? QStringLiteral("render.html") : QStringLiteral("render.csd"));
    const QByteArray text = page ? readFile(fixture(QStringLiteral("app/signal_page_render.html")))
                                       .replace("OUTPUT_FILE", output.toUtf8())
                                 : readFile(fixture(QStringLiteral("app/signal_render.csd")))
                                       .replace("-o out.wav", "-o " + output.toUtf8());
    QVERIFY(writeFile(document, text));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home));
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(TONELITH_BINARY),
                  page ? QStringList{document} : QStringList{QStringLiteral("--play"), document});
    QVERIFY(program.waitForStarted(waitLimitMs));
    // A few buffers are written: the render is under way.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(output).size() > 32768 || program.state() == QProcess::NotRunning, waitLimitMs);
    QCOMPARE(program.state(), QProcess::Running);
    sendSignal(program, number);
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + number);
    const QString defect = wavDefect(readFile(output));
    QVERIFY2(defect.isEmpty(), qPrintable(defect));
    // The settings were written, with the user's audio module (the run without a display
    // used the null one for itself only).
    const QString settings = QString::fromUtf8(readFile(settingsFile(home)));
    QVERIFY2(settings.contains(QStringLiteral("lastfiles=") + document), qPrintable(settings));
    QVERIFY2(settings.contains(QStringLiteral("rtAudioModule=")), qPrintable(settings));
    QVERIFY2(!settings.contains(QStringLiteral("rtAudioModule=null")), qPrintable(settings));
}

void tst_QuitSignals::pageFileRemoved()
{
    // A run in the window of a document whose page is still loading (a picture it asks this
    // test for never comes): its page file is beside it when SIGTERM comes, and gone after.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeSettings(home));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("page.csd"));
    QVERIFY(writeFile(document, readFile(fixture(QStringLiteral("app/signal_page.csd")))
                                    .replace("PORT", QByteArray::number(server.serverPort()))));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home));
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(TONELITH_BINARY), {QStringLiteral("--play"), document});
    QVERIFY(program.waitForStarted(waitLimitMs));
    QVERIFY(server.waitForNewConnection(waitLimitMs));
    std::unique_ptr<QTcpSocket> request(server.nextPendingConnection());
    QVERIFY(request);
    const QString pageFile = document + QStringLiteral(".html");
    QVERIFY(QFileInfo::exists(pageFile));
    QCOMPARE(program.state(), QProcess::Running);
    sendSignal(program, SIGTERM);
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("page.csd")});
    const QString settings = QString::fromUtf8(readFile(settingsFile(home)));
    QVERIFY2(settings.contains(QStringLiteral("lastfiles=") + document), qPrintable(settings));
}

void tst_QuitSignals::pipelineEndedByTheSameCtrlC()
{
    // "tonelith --play render.csd | cat": Ctrl+C signals the pipeline's process group, and
    // the reader ends at once. The quit still copies Csound's closing lines to a standard
    // output nobody reads: the copying stops there, and the quit goes on to its end.
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("cat"));
    QVERIFY(!reader.isEmpty());
    for (int run = 1; run <= 3; ++run) {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(writeSettings(home));
        const QString output = home.filePath(QStringLiteral("out.wav"));
        const QString document = home.filePath(QStringLiteral("render.csd"));
        QVERIFY(writeFile(document, readFile(fixture(QStringLiteral("app/signal_render.csd")))
                                        .replace("-o out.wav", "-o " + output.toUtf8())));
        QProcess program;
        QProcess pipeReader;
        program.setStandardOutputProcess(&pipeReader);
        pipeReader.setStandardOutputFile(QProcess::nullDevice());
        program.setProcessEnvironment(programEnvironment(home));
        program.setWorkingDirectory(home.path());
        program.setChildProcessModifier([] { ::setpgid(0, 0); }); // the pipeline's group
        program.start(QStringLiteral(TONELITH_BINARY), {QStringLiteral("--play"), document});
        QVERIFY(program.waitForStarted(waitLimitMs));
        const auto group = static_cast<pid_t>(program.processId());
        pipeReader.setChildProcessModifier([group] { ::setpgid(0, group); });
        pipeReader.start(reader, {});
        QVERIFY(pipeReader.waitForStarted(waitLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 32768
                                     || program.state() == QProcess::NotRunning,
                                 waitLimitMs);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(-group, SIGINT);
        QVERIFY(pipeReader.waitForFinished(waitLimitMs));
        QVERIFY2(program.waitForFinished(waitLimitMs), qPrintable(QString::number(run)));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(QString::number(run)));
        QCOMPARE(program.exitCode(), 128 + SIGINT);
        const QString defect = wavDefect(readFile(output));
        QVERIFY2(defect.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(defect)));
    }
}

void tst_QuitSignals::pageEndedByCsoundThenASignal_data()
{
    addPerformanceEndingRows();
}

void tst_QuitSignals::pageEndedByCsoundThenASignal()
{
    // An .html document's page plays, and its orchestra ends the performance (exitnow keeps
    // the instance's lock held for good); then SIGTERM comes: the quit does not wait for it.
    QFETCH(QString, ending);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeSettings(home, "[Options]\nRun\\rtAudioModule=null\n"));
    QString line = ending;
    line.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString document = home.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(document, fixtureText(QStringLiteral("html/ends_its_performance.html"))
                                    .replace(QStringLiteral("NOTES_FILE"),
                                             home.filePath(QStringLiteral("notes.txt")))
                                    .replace(QStringLiteral("ENDING"), line)
                                    .toUtf8()));
    QProcess program;
    startWithPageMessages(program, home, {document});
    QVERIFY(program.waitForStarted(waitLimitMs));
    QByteArray seen;
    QVERIFY2(waitForErrorOutput(program, seen, "Ended CsoundThreaded::PerformRoutine()"),
             seen.constData());
    sendSignal(program, SIGTERM);
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
}

void tst_QuitSignals::longBufferQuitsOnASignal_data()
{
    QTest::addColumn<QString>("file"); // a fixture whose performance reads a long buffer
    QTest::addRow("an .html page's performance") << QStringLiteral("html/long_buffer.html");
    QTest::addRow("a document's run") << QStringLiteral("long_buffer.csd");
}

void tst_QuitSignals::longBufferQuitsOnASignal()
{
    // A performance inside a control cycle of minutes (a buffer of 1,048,576 sample frames
    // at 4,410 Hz): SIGTERM gives it up as a stop does, after its two seconds, and the program
    // ends without waiting the buffer out (which would outlast the wait here).
    QFETCH(QString, file);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeSettings(home, "[Options]\nRun\\rtAudioModule=null\n"));
    const QString document = home.filePath(QFileInfo(file).fileName());
    QVERIFY(QFile::copy(fixture(file), document));
    const bool page = document.endsWith(QLatin1String(".html"));
    QProcess program; // a document's console goes to the standard output
    startWithPageMessages(program, home,
                          page ? QStringList{document}
                               : QStringList{QStringLiteral("--play"), document});
    QVERIFY(program.waitForStarted(waitLimitMs));
    // Printed as the first cycle begins, which then reads its input buffer.
    const QByteArray started = "new alloc for instr 1";
    QByteArray seen;
    QVERIFY2(page ? waitForErrorOutput(program, seen, started)
                  : waitForOutput(program, seen, started),
             seen.constData());
    sendSignal(program, SIGTERM);
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
}

void tst_QuitSignals::signalDuringAStartUpQuestion_data()
{
    QTest::addColumn<bool>("otherInstance"); // else a file named that does not exist
    QTest::addRow("the message box of a missing file") << false;
    QTest::addRow("the question of a second window") << true;
}

void tst_QuitSignals::signalDuringAStartUpQuestion()
{
    // A question asked while the program starts waits for an answer nobody may be there to
    // give (a logout, no display): SIGTERM closes it, and the program ends.
    QFETCH(bool, otherInstance);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeSettings(home));
    QProcessEnvironment environment = programEnvironment(home);
    // The window's lines, and those of the quit signals' reader (a helper of no subsystem).
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tonelith.app.debug=true;tonelith.base.debug=true"));
    // Another instance, running already: a start without files asks whether to open a
    // second window.
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(home.path());
    QByteArray firstSeen;
    if (otherInstance) {
        first.start(QStringLiteral(TONELITH_BINARY), {});
        QVERIFY(first.waitForStarted(waitLimitMs));
        QVERIFY2(waitForErrorOutput(first, firstSeen, "main: the window is shown"),
                 firstSeen.constData());
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(TONELITH_BINARY),
                  otherInstance ? QStringList()
                                : QStringList{home.filePath(QStringLiteral("typo.csd"))});
    QVERIFY(program.waitForStarted(waitLimitMs));
    QByteArray seen;
    QVERIFY2(waitForErrorOutput(program, seen, signalsRead), seen.constData());
    sendSignal(program, SIGTERM);
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    if (otherInstance) {
        QCOMPARE(first.state(), QProcess::Running);
        sendSignal(first, SIGTERM);
        QVERIFY(first.waitForFinished(waitLimitMs));
        QCOMPARE(first.exitCode(), 128 + SIGTERM);
    }
}

int main(int argc, char *argv[])
{
    const QByteArray mode = qgetenv(childVariable);
    if (!mode.isEmpty())
        return childMain(argc, argv, mode == "stuck");
    QCoreApplication app(argc, argv);
    tst_QuitSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitsignals.moc"
