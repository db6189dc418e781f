#include "app/commandline.h"
#include "app/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void helpText();
    void helpFromProgram_data();
    void helpFromProgram();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("play");
    QTest::addColumn<QStringList>("files");
    const QString cwd = QDir::currentPath();
    // clang-format off
    QTest::addRow("nothing")        << QStringList{} << false << false << QStringList{};
    QTest::addRow("files in order") << QStringList{"/a/x.csd", "/b/y.orc"} << false << false
                                    << QStringList{"/a/x.csd", "/b/y.orc"};
    QTest::addRow("play")           << QStringList{"--play", "/a/x.csd"} << false << true
                                    << QStringList{"/a/x.csd"};
    QTest::addRow("help last")      << QStringList{"/a/x.csd", "--play", "--help"} << true << true
                                    << QStringList{"/a/x.csd"};
    QTest::addRow("unknown dashes") << QStringList{"-x", "-psn_0_12345", "--verbose", "/a.csd"}
                                    << false << false << QStringList{"/a.csd"};
    QTest::addRow("case matters")   << QStringList{"--HELP", "--Play"} << false << false
                                    << QStringList{};
    QTest::addRow("relative")       << QStringList{"sub/x.csd", "../y.sco"} << false << false
                                    << QStringList{QDir::cleanPath(cwd + "/sub/x.csd"),
                                                   QDir::cleanPath(cwd + "/../y.sco")};
    // clang-format on
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QFETCH(bool, play);
    QFETCH(QStringList, files);
    const CommandLine result = parseCommandLine(arguments);
    QCOMPARE(result.help, help);
    QCOMPARE(result.play, play);
    QCOMPARE(result.files, files);
}

void tst_CommandLine::helpText()
{
    QCOMPARE(commandLineHelpText(),
             QStringLiteral("\n\nOptions:\n"
                            "   --play        Autoplay the last file passed via command line\n"
                            "   --help        This message\n\n"));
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

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
