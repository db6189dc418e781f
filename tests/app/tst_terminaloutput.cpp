// What a user who starts the program from a terminal sees there: no debug lines unless the
// logging rules ask for them, no raw colour escapes, and real file names when they do.

#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_TerminalOutput : public QObject
{
    Q_OBJECT
private slots:
    void playFromTerminal_data();
    void playFromTerminal();
    void playWritesLogFile();
};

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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // The web engine refuses to run as root with its sandbox.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--no-sandbox"));
    // A server name of its own: no other instance takes the file over.
    environment.insert(QStringLiteral("TONELITH_INSTANCE_NAME"),
                       QStringLiteral("tst_terminaloutput_%1").arg(QTest::currentDataTag()));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(TONELITH_BINARY), arguments);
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
    const QString config = dir.filePath(QStringLiteral("config"));
    QVERIFY(QDir(config).mkpath(QStringLiteral("tonelith")));
    QFile settings(config + QStringLiteral("/tonelith/tonelith.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Options]\nEnvironment\\logFile=" + log.toUtf8() + "\n");
    settings.close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.insert(QStringLiteral("TONELITH_INSTANCE_NAME"),
                       QStringLiteral("tst_terminaloutput_log"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(TONELITH_BINARY), {QStringLiteral("--play"), csd});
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

QTEST_MAIN(tst_TerminalOutput)
#include "tst_terminaloutput.moc"
