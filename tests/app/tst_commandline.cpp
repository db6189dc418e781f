/*
 * Checks the command line at two levels. The parse and text tests call parseCommandLine(),
 * terminalText() and commandLineHelpText() in this process; the program tests start
 * TONELITH_BINARY as a child and judge its exit code and output. Both levels use the folder
 * m_files, which initTestCase() fills before the data functions run: documents that print PLAYED
 * when performed, oversized ones, a linked folder and a name that is no UTF-8. Each child gets a
 * new, temporary settings folder, so no run sees the settings of another.
 */
#include "app/commandline.h"
#include "app/singleinstance.h"
#include "base/filenames.h"
#include "tests/app/programenvironment.h"
#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// Starts the program without a display, in `folder`, its settings in `config`; each argument
/// reaches it as the bytes encodeFileName() makes of it.
void startProgram(QProcess *program, const QString &config, const QString &folder,
                  const QStringList &arguments)
{
    // Names that decodeFileName() made of bytes that are no UTF-8 become those bytes again here;
    // the rows with \xff and \xfe depend on it.
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << encodeFileName(argument);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", config);
    // A name of this test's own, so that the child does not meet an instance the user has running.
    environment.insert("TONELITH_INSTANCE_NAME", "tst_commandline_program");
    program->setProcessEnvironment(environment);
    // Relative arguments such as "f.csd" are looked up here, which is why the expected messages
    // hold this folder's path.
    program->setWorkingDirectory(folder);
    // The shell replaces itself with the program through exec, so the exit code and status the
    // tests read are the program's own.
    startWithBytes(program, TONELITH_BINARY, bytes);
}

} // namespace

// Qt Test runs initTestCase() first and calls each _data() function just before its test, so the
// rows may rely on the files and the link already being on disk.
class tst_CommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void parse_data();
    void parse();
    void terminalText_data();
    void terminalText();
    void helpText();
    void helpFromProgram_data();
    void helpFromProgram();
    void fromProgram_data();
    void fromProgram();
    void playAnswersNoQuestion();

private:
    // Removed with the test object, after cleanupTestCase() has taken out the one entry Qt cannot
    // delete.
    QTemporaryDir m_files; // the documents the program is given
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("play");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("error"); // the beginning of what is said; empty: nothing
    // File names come back absolute: a relative one is expected with the current folder before it.
    const QString cwd = QDir::currentPath();
    const QString unknown = QStringLiteral("Unknown option ");
    // clang-format off
    QTest::addRow("nothing")        << QStringList{} << false << false << QStringList{} << "";
    QTest::addRow("files in order") << QStringList{"/a/x.csd", "/b/y.orc"} << false << false
                                    << QStringList{"/a/x.csd", "/b/y.orc"} << "";
    QTest::addRow("play")           << QStringList{"--play", "/a/x.csd"} << false << true
                                    << QStringList{"/a/x.csd"} << "";
    // --help does not stop the parsing or clear the rest: play and the file before it are still
    // reported.
    QTest::addRow("help last")      << QStringList{"/a/x.csd", "--play", "--help"} << true << true
                                    << QStringList{"/a/x.csd"} << "";
    // The play flag stays set beside the error, so a caller has to look at the error as well as
    // the flag.
    QTest::addRow("play alone")     << QStringList{"--play"} << false << true << QStringList{}
                                    << "--play needs a file to play";
    // Without "--" a name with a leading dash is an option. No file is left for --play either, yet
    // the unknown option is the error that is said.
    QTest::addRow("play, a dash file") << QStringList{"--play", "-x.csd"} << false << true
                                    << QStringList{} << unknown + "-x.csd:";
    QTest::addRow("unknown option") << QStringList{"--bogus", "/f.csd"} << false << false
                                    << QStringList{"/f.csd"} << unknown + "--bogus:";
    // Two options are unknown and the first one is named; the file after them is still collected.
    QTest::addRow("first unknown said") << QStringList{"-x", "--verbose", "/a.csd"} << false
                                    << false << QStringList{"/a.csd"} << unknown + "-x:";
    QTest::addRow("case matters")   << QStringList{"--HELP", "--Play"} << false << false
                                    << QStringList{} << unknown + "--HELP:";
    // The first "--" alone is a separator. The later one is a file like the others, as are --play
    // and --help, which therefore set no flag.
    QTest::addRow("files after --") << QStringList{"--", "-x.csd", "--play", "--help", "--"}
                                    << false << false
                                    << QStringList{cwd + "/-x.csd", cwd + "/--play",
                                                   cwd + "/--help", cwd + "/--"} << "";
    QTest::addRow("play a dash file after --") << QStringList{"--play", "--", "-x.csd"} << false
                                    << true << QStringList{cwd + "/-x.csd"} << "";
    QTest::addRow("macOS process serial number") << QStringList{"-psn_0_123", "/a.csd"} << false
                                    << false << QStringList{"/a.csd"} << "";
    // Options with a value must take it along, or ":1" and "10x10" would turn up as files. -nograb
    // and -dograb take none: if -dograb did, it would swallow /a.csd.
    QTest::addRow("X11 options of another platform")
                                    << QStringList{"-display", ":1", "-geometry", "10x10",
                                                   "-name", "n", "-title", "t", "-icon", "i",
                                                   "-visual", "v", "-nograb", "-dograb", "/a.csd"}
                                    << false << false << QStringList{"/a.csd"} << "";
    // An empty argument is dropped, neither a file nor an error.
    QTest::addRow("empty argument") << QStringList{"", "/a.csd"} << false << false
                                    << QStringList{"/a.csd"} << "";
    QTest::addRow("relative")       << QStringList{"sub/x.csd", "../y.sco"} << false << false
                                    << QStringList{QDir::cleanPath(cwd + "/sub/x.csd"),
                                                   QDir::cleanPath(cwd + "/../y.sco")} << "";
    // ".." as the system takes it: "linked" is a link to "real/sub".
    const QString files = m_files.path();
    // Canonical because the temporary folder may itself lie behind a link, and resolving ".."
    // resolves that link too.
    const QString real = QDir(files).canonicalPath() + "/real";
    // linked/.. is the parent of real/sub, that is real, so the result is real/x.csd. Cleaning the
    // text alone would cancel "linked/.." and name x.csd in the outer folder, another file.
    QTest::addRow("'..' after a linked folder") << QStringList{files + "/linked/../x.csd"}
                                    << false << false << QStringList{real + "/x.csd"} << "";
    QTest::addRow("'..' twice after it") << QStringList{files + "/linked/../../x.csd"}
                                    << false << false
                                    << QStringList{QDir(files).canonicalPath() + "/x.csd"} << "";
    // With no ".." to resolve, the path keeps the link's name rather than its target.
    QTest::addRow("a linked folder without '..'") << QStringList{files + "/linked/x.csd"}
                                    << false << false << QStringList{files + "/linked/x.csd"}
                                    << "";
    // A folder that does not exist cannot be resolved, so here ".." is cancelled as text, and the
    // outer path stays as it was given.
    QTest::addRow("'..' after a missing folder") << QStringList{files + "/missing/../x.csd"}
                                    << false << false << QStringList{files + "/x.csd"} << "";
    QTest::addRow("'.' and doubled slashes") << QStringList{"/a/./b//c.csd/"} << false << false
                                    << QStringList{"/a/b/c.csd"} << "";
    // The root is its own parent, so surplus ".." steps vanish.
    QTest::addRow("'..' above the root") << QStringList{"/../../a.csd"} << false << false
                                    << QStringList{"/a.csd"} << "";
    const QString latin1 = decodeFileName("/d/\xff\xfename.csd");
    QTest::addRow("a name that is no UTF-8") << QStringList{latin1} << false << false
                                    << QStringList{latin1} << "";
    // The option is quoted with its control characters escaped, the line end included, so the
    // message stays on one line.
    QTest::addRow("an unknown option said as text") << QStringList{"--x\x1b[2J\n"} << false
                                    << false << QStringList{}
                                    << "Unknown option --x\\x1b[2J\\x0a:";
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
    // An expected error is compared by its beginning, but a row that expects none demands an empty
    // one.
    QVERIFY2(error.isEmpty() ? result.error.isEmpty() : result.error.startsWith(error),
             qPrintable(result.error));
}

void tst_CommandLine::terminalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepLineEnds");
    QTest::addColumn<QString>("shown");
    // clang-format off
    QTest::addRow("plain")            << "/a b/x.csd" << false << "/a b/x.csd";
    // Printable characters beyond ASCII pass unchanged, and a backslash is not doubled.
    QTest::addRow("other characters") << QString::fromUtf8("/é€😀\\x") << false
                                      << QString::fromUtf8("/é€😀\\x");
    QTest::addRow("escape sequences") << "\x1b]0;T\x07\x1b[2J" << false << "\\x1b]0;T\\x07\\x1b[2J";
    QTest::addRow("line ends")        << "a\r\nb\tc" << false << "a\\x0d\\x0ab\\x09c";
    // Keeping line ends spares \n and the tab; the carriage return is escaped even so, as it could
    // overwrite the line on a terminal.
    QTest::addRow("a message's lines") << "a\r\nb\tc" << true << "a\\x0d\nb\tc";
    QTest::addRow("NUL, DEL and C1")  << QString::fromUtf16(u"\u0000\u007f\u0085\u009b", 4) << true
                                      << "\\x00\\x7f\\u0085\\u009b";
    QTest::addRow("bytes of a name")  << decodeFileName("/\xff\xfe.csd") << false << "/\\xff\\xfe.csd";
    // clang-format on
}

// What reaches the terminal of a name or a message holds no control character: each is shown.
void tst_CommandLine::terminalText()
{
    QFETCH(QString, text);
    QFETCH(bool, keepLineEnds);
    QFETCH(QString, shown);
    // The leading :: is needed: inside the class the plain name means this test slot, not the
    // function under test.
    QCOMPARE(::terminalText(text, keepLineEnds), shown);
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
    // Help wins over everything else here: the missing file and the unknown -x would each be an
    // error without it, but the exit code must still be 0.
    QTest::addRow("with files and play") << QStringList{"--play", "/nope/x.csd", "--help", "-x"};
}

void tst_CommandLine::helpFromProgram()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir home;
    // A running instance that must not be reached.
    QLocalServer running;
    // Listens under the name the child gets in TONELITH_INSTANCE_NAME below, so that a child
    // trying to hand its arguments over would connect to this server.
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
    // The whole output is compared, so nothing else may be printed to standard output beside the
    // help.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), commandLineHelpText());
    // No window was built: the program wrote no settings.
    QVERIFY(QDir(home.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The child has ended, so a connection it made would already be queued and no waiting time is
    // needed.
    QVERIFY(!running.waitForNewConnection(0));
}

void tst_CommandLine::initTestCase()
{
    // -n keeps Csound from writing sound, so no audio device is needed. The single note prints
    // PLAYED, the mark the tests look for, and lasts 0.01 s, so that a played run soon ends by
    // itself.
    const QByteArray csd = "<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n"
                           "<CsInstruments>\nsr = 44100\nksmps = 64\nnchnls = 1\n"
                           "instr 1\nprints \"PLAYED\\n\"\nendin\n</CsInstruments>\n"
                           "<CsScore>\ni 1 0 0.01\n</CsScore>\n</CsoundSynthesizer>\n";
    // Forty is more than the 32 documents the program takes, for the rows and the session that go
    // past that limit.
    for (int i = 1; i <= 40; ++i)
        QVERIFY(writeFile(m_files.filePath(QStringLiteral("f%1.csd").arg(i)), csd));
    // No file named "--play" is made: a row below counts on its being missing.
    for (const char *name : {"-x.csd", "f.csd", "big.csd", "huge.csd"})
        QVERIFY(writeFile(m_files.filePath(name), csd));
    // A name of the Latin-1 years, which Qt's own decoding does not reach.
    QFile latin1;
    // Opened through the system with the raw bytes, since QFile would encode the name itself.
    // AutoCloseHandle gives the descriptor to QFile, so close() below ends it.
    QVERIFY(
        latin1.open(::open((QFile::encodeName(m_files.path()) + "/\xff\xfeplayed.csd").constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                    QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(latin1.write(csd), qint64(csd.size()));
    latin1.close();
    // A folder reached through a link.
    QVERIFY(QDir(m_files.path()).mkpath("real/sub"));
    QVERIFY(QFile::link(m_files.filePath("real/sub"), m_files.filePath("linked")));
    // Sparse: no disk is used.
    QVERIFY(QFile(m_files.filePath("big.csd")).resize(qint64(300) << 20));
    // The qint64 is needed before the shift: 2500 << 20 is 2621440000, beyond the 2147483647 an
    // int holds. The other size, 300 << 20, is the 314572800 bytes that a row below expects in the
    // message.
    QVERIFY(QFile(m_files.filePath("huge.csd")).resize(qint64(2500) << 20));
}

void tst_CommandLine::cleanupTestCase()
{
    // Qt's own removal of the folder does not reach it.
    ::unlink((QFile::encodeName(m_files.path()) + "/\xff\xfeplayed.csd").constData());
}

void tst_CommandLine::fromProgram_data()
{
    QStringList forty{"--play"};
    for (int i = 1; i <= 40; ++i)
        forty << QStringLiteral("f%1.csd").arg(i);
    // Cleaned as the parser cleans paths, so that it matches the folder named in the program's
    // messages.
    const QString folder = QDir::cleanPath(m_files.path());

    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // The exit code decides which stream is searched: standard output for 0, standard error
    // otherwise.
    QTest::addColumn<QByteArray>("said"); // on standard error, or (PLAYED) standard output
    const QByteArray played = "PLAYED";
    // clang-format off
    QTest::addRow("--play alone")     << QStringList{"--play"} << 1
                                      << QByteArray("--play needs a file to play");
    // The file -x.csd does exist in the folder; it is refused for its dash alone, and the row with
    // "--" plays it.
    QTest::addRow("--play -x.csd")    << QStringList{"--play", "-x.csd"} << 1
                                      << QByteArray("Unknown option -x.csd: tonelith --help");
    QTest::addRow("--bogus f.csd")    << QStringList{"--bogus", "f.csd"} << 1
                                      << QByteArray("Unknown option --bogus:");
    QTest::addRow("--play -- -x.csd") << QStringList{"--play", "--", "-x.csd"} << 0 << played;
    QTest::addRow("--play -- --play") << QStringList{"--play", "--", "--play"} << 1
                                      << ("Cannot read file " + folder + "/--play: ").toUtf8();
    // Neither -style nor its value "fusion" may be reported as unknown or opened as a file.
    QTest::addRow("Qt's -style")      << QStringList{"-style", "fusion", "--play", "f.csd"} << 0
                                      << played;
    QTest::addRow("Qt's -platform")   << QStringList{"-platform", "offscreen", "--play", "f.csd"}
                                      << 0 << played;
    // The offscreen platform has no use for this X11 option, so the program has to pass over it
    // and its value.
    QTest::addRow("X11's -display, offscreen") << QStringList{"-display", ":99", "--play", "f.csd"}
                                      << 0 << played;
    QTest::addRow("-psn_0_123")       << QStringList{"-psn_0_123", "--play", "f.csd"} << 0 << played;
    QTest::addRow("--play of a file over 256 MB") << QStringList{"--play", "big.csd"} << 1
                                      << ("Cannot read file " + folder
                                          + "/big.csd: it holds 314572800 bytes").toUtf8();
    QTest::addRow("--play of a file over 2 GB") << QStringList{"--play", "huge.csd"} << 1
                                      << QByteArray("more than a document can hold");
    // Too many files refuse the run as a whole: it ends with 1 rather than playing the last of the
    // first 32.
    QTest::addRow("--play of 40 files") << forty << 1
                                      << QByteArray("Cannot play 40 files: at most 32 documents");
    QTest::addRow("--play of a name that is no UTF-8")
                                      << QStringList{"--play", decodeFileName("\xff\xfeplayed.csd")}
                                      << 0 << played;
    QTest::addRow("--play of a missing name with control characters")
                                      << QStringList{"--play", "e\x1b[2J\rx.csd"} << 1
                                      << ("Cannot read file " + folder
                                          + "/e\\x1b[2J\\x0dx.csd: No such file").toUtf8();
    QTest::addRow("--play of a name that is no UTF-8, missing")
                                      << QStringList{"--play", decodeFileName("\xfe\xff.csd")} << 1
                                      << ("Cannot read file " + folder + "/\\xfe\\xff.csd: ").toUtf8();
    // linked/../.. leads from real/sub back to the working folder, where f.csd is. Taken as text
    // it would be ../f.csd, one folder too high.
    QTest::addRow("--play through a linked folder's '..'")
                                      << QStringList{"--play", "linked/../../f.csd"} << 0 << played;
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
    // Empty at the start, so no documents of an earlier session are opened beside those of the
    // row.
    QTemporaryDir home;
    QProcess program;
    startProgram(&program, home.path(), m_files.path(), arguments);
    QVERIFY(program.waitForFinished(waitLimitMs * 2));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QByteArray output = program.readAllStandardOutput();
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(program.exitCode() == exitCode, errors.constData());
    QVERIFY2((exitCode == 0 ? output : errors).contains(said), (output + errors).constData());
    // A question's text goes to standard error in a run without a display, so its absence there
    // shows that none was asked.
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
        // In the block so that the destructor writes the file before the program starts. The path
        // is the one below XDG_CONFIG_HOME, which startProgram() sets to this folder.
        QSettings settings(home.filePath("tonelith/tonelith.conf"), QSettings::IniFormat);
        settings.setValue("Options/Editor/lastfiles", session);
    }
    QProcess program;
    startProgram(&program, home.path(), m_files.path(), {"--play", "f.csd"});
    QVERIFY(program.waitForFinished(waitLimitMs * 2));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, errors.constData());
    // The file of the command line is played although the old session alone overfills the 32
    // places.
    QVERIFY(program.readAllStandardOutput().contains("PLAYED"));
    QVERIFY2(errors.contains("Tonelith: At most 32 documents"), errors.constData());
    // The last of the forty is among those left out, and the message has to name it.
    QVERIFY2(errors.contains(session.last().toUtf8()), errors.constData());
}

// No GUI application is needed in this process: windows belong to the child, which runs offscreen.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
