#include "app/commandline.h"
#include "app/singleinstance.h"
#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// Starts the program without a display, in `folder`, its settings in `config`.
void startProgram(QProcess *program, const QString &config, const QString &folder,
                  const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("TONELITH_INSTANCE_NAME", "tst_commandline_program");
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(folder);
    program->start(TONELITH_BINARY, arguments);
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void helpText();
    void helpFromProgram_data();
    void helpFromProgram();
    void fromProgram_data();
    void fromProgram();
    void playAnswersNoQuestion();

private:
    QTemporaryDir m_files; // the documents the program is given
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("play");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("error"); // the beginning of what is said; empty: nothing
    const QString cwd = QDir::currentPath();
    const QString unknown = QStringLiteral("Unknown option ");
    // clang-format off
    QTest::addRow("nothing")        << QStringList{} << false << false << QStringList{} << "";
    QTest::addRow("files in order") << QStringList{"/a/x.csd", "/b/y.orc"} << false << false
                                    << QStringList{"/a/x.csd", "/b/y.orc"} << "";
    QTest::addRow("play")           << QStringList{"--play", "/a/x.csd"} << false << true
                                    << QStringList{"/a/x.csd"} << "";
    QTest::addRow("help last")      << QStringList{"/a/x.csd", "--play", "--help"} << true << true
                                    << QStringList{"/a/x.csd"} << "";
    QTest::addRow("play alone")     << QStringList{"--play"} << false << true << QStringList{}
                                    << "--play needs a file to play";
    QTest::addRow("play, a dash file") << QStringList{"--play", "-x.csd"} << false << true
                                    << QStringList{} << unknown + "-x.csd:";
    QTest::addRow("unknown option") << QStringList{"--bogus", "/f.csd"} << false << false
                                    << QStringList{"/f.csd"} << unknown + "--bogus:";
    QTest::addRow("first unknown said") << QStringList{"-x", "--verbose", "/a.csd"} << false
                                    << false << QStringList{"/a.csd"} << unknown + "-x:";
    QTest::addRow("case matters")   << QStringList{"--HELP", "--Play"} << false << false
                                    << QStringList{} << unknown + "--HELP:";
    QTest::addRow("files after --") << QStringList{"--", "-x.csd", "--play", "--help", "--"}
                                    << false << false
                                    << QStringList{cwd + "/-x.csd", cwd + "/--play",
                                                   cwd + "/--help", cwd + "/--"} << "";
    QTest::addRow("play a dash file after --") << QStringList{"--play", "--", "-x.csd"} << false
                                    << true << QStringList{cwd + "/-x.csd"} << "";
    QTest::addRow("macOS process serial number") << QStringList{"-psn_0_123", "/a.csd"} << false
                                    << false << QStringList{"/a.csd"} << "";
    QTest::addRow("X11 options of another platform")
                                    << QStringList{"-display", ":1", "-geometry", "10x10",
                                                   "-name", "n", "-title", "t", "-icon", "i",
                                                   "-visual", "v", "-nograb", "-dograb", "/a.csd"}
                                    << false << false << QStringList{"/a.csd"} << "";
    QTest::addRow("empty argument") << QStringList{"", "/a.csd"} << false << false
                                    << QStringList{"/a.csd"} << "";
    QTest::addRow("relative")       << QStringList{"sub/x.csd", "../y.sco"} << false << false
                                    << QStringList{QDir::cleanPath(cwd + "/sub/x.csd"),
                                                   QDir::cleanPath(cwd + "/../y.sco")} << "";
    // clang-format on
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QFETCH(bool, play);
    QFETCH(QStringList, files);
    QFETCH(QString, error);
    const CommandLine result = parseCommandLine(arguments);
    QCOMPARE(result.help, help);
    QCOMPARE(result.play, play);
    QCOMPARE(result.files, files);
    QVERIFY2(error.isEmpty() ? result.error.isEmpty() : result.error.startsWith(error),
             qPrintable(result.error));
}

void tst_CommandLine::helpText()
{
    QCOMPARE(commandLineHelpText(),
             QStringLiteral("\n\nOptions:\n"
                            "   --play        Autoplay the last file passed via command line\n"
                            "   --help        This message\n"
                            "   --            Every argument after it is a file\n\n"));
}

void tst_CommandLine::helpFromProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("alone") << QStringList{"--help"};
    QTest::addRow("with files and play") << QStringList{"--play", "/nope/x.csd", "--help", "-x"};
}

void tst_CommandLine::helpFromProgram()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    // A running instance that must not be reached.
    QLocalServer running;
    QVERIFY(SingleInstance::listen(&running, SingleInstance::serverName("tst_commandline_help")));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", home.path());
    environment.insert("TONELITH_INSTANCE_NAME", "tst_commandline_help");
    program.setProcessEnvironment(environment);
    program.start(TONELITH_BINARY, arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), commandLineHelpText());
    // No window was built: the program wrote no settings.
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(!running.waitForNewConnection(0));
}

void tst_CommandLine::initTestCase()
{
    const QByteArray csd = "<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n"
                           "<CsInstruments>\nsr = 44100\nksmps = 64\nnchnls = 1\n"
                           "instr 1\nprints \"PLAYED\\n\"\nendin\n</CsInstruments>\n"
                           "<CsScore>\ni 1 0 0.01\n</CsScore>\n</CsoundSynthesizer>\n";
    for (int i = 1; i <= 40; ++i)
        QVERIFY(writeFile(m_files.filePath(QStringLiteral("f%1.csd").arg(i)), csd));
    for (const char *name : {"-x.csd", "f.csd", "big.csd", "huge.csd"})
        QVERIFY(writeFile(m_files.filePath(name), csd));
    // Sparse: no disk is used.
    QVERIFY(QFile(m_files.filePath("big.csd")).resize(qint64(300) << 20));
    QVERIFY(QFile(m_files.filePath("huge.csd")).resize(qint64(2500) << 20));
}

void tst_CommandLine::fromProgram_data()
{
    QStringList forty{"--play"};
    for (int i = 1; i <= 40; ++i)
        forty << QStringLiteral("f%1.csd").arg(i);
    const QString folder = QDir::cleanPath(m_files.path());

    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said"); // on standard error, or (PLAYED) standard output
    const QByteArray played = "PLAYED";
    // clang-format off
    QTest::addRow("--play alone")     << QStringList{"--play"} << 1
                                      << QByteArray("--play needs a file to play");
    QTest::addRow("--play -x.csd")    << QStringList{"--play", "-x.csd"} << 1
                                      << QByteArray("Unknown option -x.csd: tonelith --help");
    QTest::addRow("--bogus f.csd")    << QStringList{"--bogus", "f.csd"} << 1
                                      << QByteArray("Unknown option --bogus:");
    QTest::addRow("--play -- -x.csd") << QStringList{"--play", "--", "-x.csd"} << 0 << played;
    QTest::addRow("--play -- --play") << QStringList{"--play", "--", "--play"} << 1
                                      << ("Cannot read file " + folder + "/--play: ").toUtf8();
    QTest::addRow("Qt's -style")      << QStringList{"-style", "fusion", "--play", "f.csd"} << 0
                                      << played;
    QTest::addRow("Qt's -platform")   << QStringList{"-platform", "offscreen", "--play", "f.csd"}
                                      << 0 << played;
    QTest::addRow("X11's -display, offscreen") << QStringList{"-display", ":99", "--play", "f.csd"}
                                      << 0 << played;
    QTest::addRow("-psn_0_123")       << QStringList{"-psn_0_123", "--play", "f.csd"} << 0 << played;
    QTest::addRow("--play of a file over 256 MB") << QStringList{"--play", "big.csd"} << 1
                                      << ("Cannot read file " + folder
                                          + "/big.csd: it holds 314572800 bytes").toUtf8();
    QTest::addRow("--play of a file over 2 GB") << QStringList{"--play", "huge.csd"} << 1
                                      << QByteArray("more than a document can hold");
    QTest::addRow("--play of 40 files") << forty << 1
                                      << QByteArray("Cannot play 40 files: at most 32 documents");
    // clang-format on
}

// Without a display: a command line that cannot be honoured is said on standard error and
// ends the program with 1 at once, no question asked; Qt's own options, those of another
// platform and macOS's process number are no error; a name after "--" is a file.
void tst_CommandLine::fromProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    QTemporaryDir home;
    QProcess program;
    startProgram(&program, home.path(), m_files.path(), arguments);
    QVERIFY(program.waitForFinished(waitLimitMs * 2));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QByteArray output = program.readAllStandardOutput();
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitCode() == exitCode, errors.constData());
    QVERIFY2((exitCode == 0 ? output : errors).contains(said), (output + errors).constData());
    QVERIFY2(!errors.contains("Open it anyway") && !errors.contains("At most 32 documents"),
             errors.constData());
}

// A question the window asks in a run without a display (here the message about the documents
// of the last session it had no room for) is answered as if its box were closed, its text on
// standard error: the run plays, and ends.
void tst_CommandLine::playAnswersNoQuestion()
{
    QTemporaryDir home;
    QStringList session;
    for (int i = 1; i <= 40; ++i)
        session << m_files.filePath(QStringLiteral("f%1.csd").arg(i));
    {
        QSettings settings(home.filePath("tonelith/tonelith.conf"), QSettings::IniFormat);
        settings.setValue("Options/Editor/lastfiles", session);
    }
    QProcess program;
    startProgram(&program, home.path(), m_files.path(), {"--play", "f.csd"});
    QVERIFY(program.waitForFinished(waitLimitMs * 2));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, errors.constData());
    QVERIFY(program.readAllStandardOutput().contains("PLAYED"));
    QVERIFY2(errors.contains("Tonelith: At most 32 documents"), errors.constData());
    QVERIFY2(errors.contains(session.last().toUtf8()), errors.constData());
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
