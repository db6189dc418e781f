// What a user who starts the program from a terminal sees there: no debug lines unless the
// logging rules ask for them, no raw colour escapes, and real file names when they do.

#include "base/boundedlines.h"
#include "tests/app/programenvironment.h"
#include "tests/testing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(Q_OS_LINUX)
#include <linux/capability.h>
#include <sys/prctl.h>
#endif

namespace {

// Starts the program in `dir` as a user would from a terminal, without a display: its own
// settings (naming the log file `log` when it is not empty), its own server name, and the
// logging rules `rules` (none when empty).
void startProgram(QProcess &program, const QTemporaryDir &dir, const QStringList &arguments,
                  const QString &rules, const QString &log)
{
    const QString config = dir.filePath(QStringLiteral("config"));
    if (!log.isEmpty()) {
        QDir(config).mkpath(QStringLiteral("tonelith"));
        QFile settings(config + QStringLiteral("/tonelith/tonelith.conf"));
        if (settings.open(QIODevice::WriteOnly))
            settings.write("[Options]\nEnvironment\\logFile=" + log.toUtf8() + "\n");
    }
    QProcessEnvironment environment =
        programEnvironment(dir.path(), QStringLiteral("tst_terminaloutput_%1_%2")
                                           .arg(QLatin1String(QTest::currentTestFunction()))
                                           .arg(QLatin1String(QTest::currentDataTag())));
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(TONELITH_BINARY), arguments);
}

// The largest resident size of any process this test started and saw end, in kB.
long childrenPeakKb()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : 0;
}

} // namespace

class tst_TerminalOutput : public QObject
{
    Q_OBJECT
private slots:
    void playFromTerminal_data();
    void playFromTerminal();
    void playWritesLogFile();
    void killedProgramKeepsItsLog();
    void logHoldsCsoundLinesInUtf8();
    void copiesHoldTheConsolesLines_data();
    void copiesHoldTheConsolesLines();
    void logStopLineFollowsTheRunsLines();
    void settingsFileIsNotTheLog();
    void unusableLogFile_data();
    void unusableLogFile();
    void playOfAFileThatCannotBeRead_data();
    void playOfAFileThatCannotBeRead();

private:
    // The standard output and the log file of a --play of console_lines.csd, made once.
    struct ConsoleRun
    {
        QList<QByteArray> output;
        QList<QByteArray> log;
    };
    const ConsoleRun &consoleRun();

    long m_peakWithoutLog = 0; // kB; 0 until the row without a log file has run
    std::optional<ConsoleRun> m_consoleRun;
};

const tst_TerminalOutput::ConsoleRun &tst_TerminalOutput::consoleRun()
{
    if (m_consoleRun)
        return *m_consoleRun;
    m_consoleRun.emplace();
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("console_lines.csd"));
    const QString log = dir.filePath(QStringLiteral("tonelith.log"));
    if (!QFile::copy(fixture(QStringLiteral("console_lines.csd")), csd))
        return *m_consoleRun;
    QProcess program;
    startProgram(program, dir, {QStringLiteral("--play"), csd}, QString(), log);
    if (program.waitForFinished(60000) && program.exitCode() == 0) {
        m_consoleRun->output = program.readAllStandardOutput().split('\n');
        m_consoleRun->log = readFile(log).split('\n');
    }
    return *m_consoleRun;
}

void tst_TerminalOutput::playFromTerminal_data()
{
    QTest::addColumn<QString>("rules"); // QT_LOGGING_RULES; empty: not set
    QTest::addColumn<bool>("debugLines");
    QTest::addColumn<QString>("page"); // an .html document opened before the run; empty: none
    QTest::addRow("default") << QString() << false << QString();
    QTest::addRow("debug asked for")
        << QStringLiteral("tonelith.*.debug=true") << true << QString();
    // Every start and stop of a run resets the page's own Csound, which then prints through
    // Csound's own printer unless its handler is set again.
    QTest::addRow("after an html document")
        << QString() << false << QStringLiteral("html/hostile_calls.html");
}

void tst_TerminalOutput::playFromTerminal()
{
    QFETCH(QString, rules);
    QFETCH(bool, debugLines);
    QFETCH(QString, page);
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("oscil.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("beep.csd")), csd));
    QStringList arguments;
    if (!page.isEmpty()) {
        arguments << dir.filePath(QStringLiteral("page.html"));
        QVERIFY(QFile::copy(fixture(page), arguments.last()));
    }
    arguments << QStringLiteral("--play") << csd;
    QProcess program;
    startProgram(program, dir, arguments, rules, QString());
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(!errors.contains(QChar(0x1b)), qPrintable(errors));
    const QStringList lines = errors.split(QLatin1Char('\n'));
    const QStringList debug = lines.filter(QRegularExpression(QStringLiteral("^\\[D\\]")));
    // The MIDI system of a machine without one is one line at most.
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("MIDI|ALSA"))).size() <= 1,
             qPrintable(errors));
#ifdef QT_NO_DEBUG
    // A release build's warnings name the program, not the source file and function.
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^\\[[IWCF]\\]"))).isEmpty(),
             qPrintable(errors));
#endif
    if (!debugLines) {
        QVERIFY2(debug.isEmpty(), qPrintable(errors));
        // Csound's own printer writes to standard error: none of its text there.
        QVERIFY2(!errors.contains(QLatin1String("Csound")), qPrintable(errors));
        return;
    }
    QVERIFY2(!debug.isEmpty(), qPrintable(errors));
    // "[D][app/main.cpp:123 main] ..." (the path as the compiler saw it).
    const QRegularExpression located(QStringLiteral("^\\[D\\]\\[[^ ]*\\.cpp:[1-9][0-9]* "));
    for (const QString &line : debug)
        QVERIFY2(located.match(line).hasMatch(), qPrintable(line));
}

// A log file named in the settings is made at the start: it holds the start line, the
// program's debug lines and the run line of the play, while the terminal stays quiet.
void tst_TerminalOutput::playWritesLogFile()
{
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("oscil.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("beep.csd")), csd));
    const QString log = dir.filePath(QStringLiteral("logs/tonelith.log"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("logs")));
    QProcess program;
    startProgram(program, dir, {QStringLiteral("--play"), csd}, QString(), log);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(!errors.contains(QRegularExpression(QStringLiteral("^\\[D\\]"),
                                                 QRegularExpression::MultilineOption)),
             qPrintable(errors));
    QFile file(log);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log));
    const QString text = QString::fromLatin1(file.readAll());
    const auto has = [&text](const char *pattern) {
        return QRegularExpression(QLatin1String(pattern), QRegularExpression::MultilineOption)
            .match(text)
            .hasMatch();
    };
    QVERIFY2(has("\\A--\\*\\*-- \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d "
                 "Tonelith Logging Started: $"),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" Play: ") + csd + QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(has("^__\\*\\*__ \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Play: "),
             qPrintable(text));
    QVERIFY2(has("^\\[D\\]"), qPrintable(text)); // the program's own lines
}

// Each line reaches the log file when it is written: the run's line is there while the run
// goes on, and a program killed outright leaves every line it logged before. The terminal
// (the rules turn the debug lines on there too, after the file) is the witness.
void tst_TerminalOutput::killedProgramKeepsItsLog()
{
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("playing.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("playing.csd")), csd)); // plays for an hour
    const QString log = dir.filePath(QStringLiteral("tonelith.log"));
    QProcess program;
    startProgram(program, dir, {QStringLiteral("--play"), csd},
                 QStringLiteral("tonelith.*.debug=true"), log);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(" Play: " + QFile::encodeName(csd)), 60000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    // The settings, and with them the log file, are read while the window is made: every
    // line from "the window is shown" on was written with the file open.
    const QList<QByteArray> logged = readFile(log).split('\n');
    int witnessed = 0;
    for (const QByteArray &line : program.readAllStandardError().split('\n')) {
        if (witnessed == 0 && !line.contains("main: the window is shown"))
            continue;
        if (!line.startsWith("[D]") || line.contains(" [... cut: "))
            continue;
        ++witnessed;
        QVERIFY2(logged.contains(line), line.constData());
    }
    QVERIFY(witnessed > 1);
    QVERIFY(logged.constFirst().startsWith("--**-- "));
}

// Csound's lines reach the log as it printed them, in UTF-8 like the program's own, each cut
// at the limit of a debug line and ended once.
void tst_TerminalOutput::logHoldsCsoundLinesInUtf8()
{
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("log_lines.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("app/log_lines.csd")), csd));
    const QString log = dir.filePath(QStringLiteral("tonelith.log"));
    QProcess program;
    startProgram(program, dir, {QStringLiteral("--play"), csd}, QString(), log);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray written = readFile(log);
    const QString text = QString::fromUtf8(written);
    QVERIFY2(!text.contains(QChar::ReplacementCharacter), written.constData());
    QCOMPARE(text.toUtf8(), written); // valid UTF-8 throughout
    const QList<QByteArray> lines = written.split('\n');
    QVERIFY(lines.constLast().isEmpty()); // every line ended
    QVERIFY2(lines.contains(QStringLiteral("UNI: h\u00e9llo \u00fcn\u00efcode \u65e5\u672c\u8a9e "
                                           "\u2713")
                                .toUtf8()),
             written.constData());
    int cut = 0;
    for (const QByteArray &line : lines) {
        QVERIFY2(line.size() <= 2048, line.left(100).constData());
        if (line.startsWith("LONGLINE len=6001: L0123456789")) {
            QVERIFY2(line.endsWith(" [... cut: the line has 6020 bytes]"),
                     line.right(80).constData());
            ++cut;
        }
    }
    QCOMPARE(cut, 1);
    // The console's own text, on standard output, holds every empty line there is to log.
    const QList<QByteArray> console = program.readAllStandardOutput().split('\n');
    QVERIFY(console.contains("LONGLINE len=6001: L" + QByteArray("0123456789").repeated(600)));
    QVERIFY2(lines.count(QByteArray()) - 1 <= console.count(QByteArray()), written.constData());
}

void tst_TerminalOutput::copiesHoldTheConsolesLines_data()
{
    QTest::addColumn<QByteArray>("line"); // as the console shows it (tst_widgetlayout_engine)
    const QByteArray digits = QByteArray("0123456789").repeated(1000);
    // clang-format off
    QTest::addRow("progress line written over") << QByteArray("AFTER CR 499");
    QTest::addRow("10,000 bytes in 100 pieces") << "LONG " + digits + " END";
    QTest::addRow("ended by CR LF")             << QByteArray("CR LF line");
    QTest::addRow("written over in a message")  << QByteArray("new text");
    // clang-format on
}

// A --play's standard output (a pipe here) holds each line as the console shows it, and the
// log file holds it too, cut at the limit of a debug line: neither holds a carriage return
// nor the pieces of a line written over.
void tst_TerminalOutput::copiesHoldTheConsolesLines()
{
    QFETCH(QByteArray, line);
    const ConsoleRun &run = consoleRun();
    QVERIFY(run.output.contains("LAST LINE"));
    QVERIFY2(run.output.contains(line), run.output.join('\n').right(600).constData());
    QVERIFY2(run.log.contains(BoundedLines::boundedLine(line)),
             run.log.join('\n').right(600).constData());
    for (const QList<QByteArray> &copy : {run.output, run.log}) {
        for (const QByteArray &held : copy) {
            QVERIFY2(!held.contains('\r'), held.left(80).constData());
            QVERIFY2(!held.startsWith("progress "), held.left(80).constData());
        }
    }
}

// The log file says that the run stopped after the run's own lines, the last included.
void tst_TerminalOutput::logStopLineFollowsTheRunsLines()
{
    const QList<QByteArray> &log = consoleRun().log;
    const qsizetype last = log.indexOf("LAST LINE");
    QVERIFY2(last >= 0, log.join('\n').constData());
    qsizetype stopped = -1;
    for (qsizetype i = 0; i < log.size() && stopped < 0; ++i) {
        if (log.at(i).endsWith("stopCsound: Csound stopped OK"))
            stopped = i;
    }
    QVERIFY2(stopped > last, log.join('\n').constData());
}

// The settings file named as the log file is refused: a run that plays a while, then is
// ended outright, leaves no line of the log in the settings.
void tst_TerminalOutput::settingsFileIsNotTheLog()
{
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("playing.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("playing.csd")), csd)); // plays for an hour
    const QString settings = dir.filePath(QStringLiteral("config/tonelith/tonelith.conf"));
    QProcess program;
    startProgram(program, dir, {QStringLiteral("--play"), csd},
                 QStringLiteral("tonelith.*.debug=true"), settings);
    // Once the run prints, the program has logged many lines (the terminal shows them).
    QByteArray output;
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("SECTION 1:"),
                             waitLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("[D]["),
                             waitLimitMs);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(60000));
    const QByteArray kept = readFile(settings);
    QVERIFY2(kept.startsWith("[Options]\n") && kept.contains("logFile="), kept.constData());
    QVERIFY2(!kept.contains("[D]") && !kept.contains("Logging Started"), kept.constData());
}

void tst_TerminalOutput::unusableLogFile_data()
{
    QTest::addColumn<QString>("entry"); // what the log file's name names
    QTest::addColumn<bool>("used");     // the log takes the program's lines
    // clang-format off
    QTest::addRow("no log file")      << ""                 << false; // first: the baseline
    QTest::addRow("FIFO")             << "fifo"             << false;
    QTest::addRow("/dev/full")        << "/dev/full"        << false;
    QTest::addRow("1 GB log")         << "1 GB"             << true;
    QTest::addRow("the document")     << "document"         << false;
    QTest::addRow("link to a device") << "device link"      << false;
    QTest::addRow("directory")        << "directory"        << false;
    // clang-format on
}

// A log file name the program cannot use as a log does not hold up the start, grow the
// program or touch a document: the run plays and the program ends as without a log.
void tst_TerminalOutput::unusableLogFile()
{
    QFETCH(QString, entry);
    QFETCH(bool, used);
    QTemporaryDir dir;
    const QString csd = dir.filePath(QStringLiteral("beep.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("beep.csd")), csd));
    const QByteArray document = readFile(csd);
    QString log = dir.filePath(QStringLiteral("tonelith.log"));
    const QByteArray name = QFile::encodeName(log);
    if (entry == QLatin1String("document"))
        log = csd;
    else if (entry.startsWith(QLatin1Char('/')))
        log = entry;
    else if (!entry.isEmpty())
        QVERIFY(makeEntry(entry, log));
    QElapsedTimer clock;
    clock.start();
    QProcess program;
    startProgram(program, dir, {QStringLiteral("--play"), csd}, QString(),
                 entry.isEmpty() ? QString() : log);
    QVERIFY(program.waitForFinished(120000));
    qInfo("%s: the program ran and ended in %lld ms", QTest::currentDataTag(), clock.elapsed());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0); // the run played
    QCOMPARE(readFile(csd), document);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(!errors.contains(QRegularExpression(QStringLiteral("^\\[D\\]"),
                                                 QRegularExpression::MultilineOption)),
             qPrintable(errors));
    struct stat status;
    if (entry == QLatin1String("fifo"))
        QVERIFY(::lstat(name.constData(), &status) == 0 && S_ISFIFO(status.st_mode));
    if (used) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() > qint64(1) << 30);
        QVERIFY(file.seek(qint64(1) << 30));
        QVERIFY(file.readAll().startsWith("--**-- "));
    }
    // The largest process so far is no larger than the start without a log, give or take.
    const long peak = childrenPeakKb();
    if (entry.isEmpty())
        m_peakWithoutLog = peak;
    else if (m_peakWithoutLog > 0)
        QVERIFY2(peak < m_peakWithoutLog + 50 * 1024,
                 qPrintable(
                     QStringLiteral("%1 kB, %2 kB without a log").arg(peak).arg(m_peakWithoutLog)));
}

void tst_TerminalOutput::playOfAFileThatCannotBeRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // what the terminal says after the name
    QTest::addRow("missing") << QStringLiteral("missing") << qt_error_string(ENOENT);
    QTest::addRow("a folder") << QStringLiteral("folder")
                              << QStringLiteral("it is a folder, not a file");
    // Opening a FIFO for reading waits for a writer: the start must not.
    QTest::addRow("a FIFO") << QStringLiteral("fifo")
                            << QStringLiteral("it is a FIFO (a named pipe), not a file");
    // Mode 000. Root reads any file through its capabilities: the program started as root
    // has CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH taken from it (out of its bounding set),
    // so that the file is unreadable to it as to any user.
    QTest::addRow("unreadable, for root too")
        << QStringLiteral("unreadable") << qt_error_string(EACCES);
}

void tst_TerminalOutput::playOfAFileThatCannotBeRead()
{
    // "--play" of a file that cannot be opened: the reason on the terminal and status 1,
    // without the window's message box that nobody may see (no display).
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("typo.csd"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("typo.csd")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == QLatin1String("unreadable")) {
        QVERIFY(QFile::copy(fixture(QStringLiteral("beep.csd")), file));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0) == 0);
    }
    QProcess program;
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0) {
#if defined(Q_OS_LINUX)
        program.setChildProcessModifier([] {
            if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0
                || ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                ::_exit(77);
        });
#else
        QSKIP("root reads a file of any mode here");
#endif
    }
    startProgram(program, dir, {QStringLiteral("--play"), file}, QString(), QString());
    QVERIFY(program.waitForFinished(waitLimitMs));
    if (program.exitCode() == 77)
        QSKIP("the capabilities that let root read any file cannot be taken here");
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(errors.contains(file + QStringLiteral(": ") + reason), qPrintable(errors));
    // No window was built: nothing was written to the settings.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("config/tonelith/tonelith.conf"))));
}

QTEST_MAIN(tst_TerminalOutput)
#include "tst_terminaloutput.moc"
