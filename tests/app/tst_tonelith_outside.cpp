#include "fifounblocker.h"
#include "recordinglauncher.h"
#include "rendertestwav.h"
#include "windowfixture.h"

#include "app/launcher.h"
#include "app/mainactions.h"
#include "app/outsideprograms.h"
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "language/dockhelp.h"
#include "tests/testing.h"
#include "tools/utilitiesdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

/// `sh -n` on a script: true when it parses.
bool shellParses(const QString &script)
{
    // With -n the shell reads the script without running it, so a name with a command in it can do
    // nothing here. QProcess::execute gives -2 when sh cannot start and -1 when it crashes, and
    // both count as not parsing.
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-n"), script}) == 0;
}

/// Writes `program`, a stand-in for csound that writes each of its arguments on a line of
/// `argvFile`.
bool writeArgvRecorder(const QString &program, const QString &argvFile)
{
    // The redirection stands behind the whole loop, so each run of the program replaces the file
    // with that run's arguments. printf with '%s\n' writes an argument such as -n or one with
    // backslashes as it is, which echo might not. The path goes between single quotes as it
    // stands, so argvFile must hold no single quote, and an argument with a line break would read
    // back as two.
    return writeFile(program,
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                         + argvFile.toUtf8() + "'\n",
                     ownerExecutable);
}

/// Runs a terminal script with sh in `directory`, answering its "Press return"; its exit code.
int runTerminalScript(const QString &script, const QString &directory)
{
    // Gives -1 when sh does not start or does not end within waitForFinished's default of 30
    // seconds, so a script that hangs fails the caller's comparison with 0 and does not stop the
    // test run.
    QProcess sh;
    sh.setWorkingDirectory(directory);
    sh.start(QStringLiteral("sh"), {script});
    if (!sh.waitForStarted())
        return -1;
    // The line break answers the script's read command. Closing the channel afterwards lets what
    // is written go out first and then gives end of file, so a further read in the script could
    // not wait for input.
    sh.write("\n");
    sh.closeWriteChannel();
    return sh.waitForFinished() ? sh.exitCode() : -1;
}

/// A mono 16-bit 44.1 kHz WAV of `seconds` of silence.
QByteArray silentWav(double seconds)
{
    // The product is cut to whole frames, and a mono 16-bit frame takes 2 bytes: 0.2 seconds give
    // 8820 frames and 17640 bytes of samples.
    const quint32 frames = static_cast<quint32>(seconds * 44100);
    const quint32 dataBytes = frames * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows its own 8 bytes: 4 for "WAVE", 24 for the format chunk
    // with its header, 8 for the data chunk's header, then the samples. For 0.2 seconds that is 36
    // + 17640 = 17676.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // The types matter here, as the stream writes exactly the width of each: a 16-byte format
    // chunk, PCM, one channel, 44100 frames a second, 88200 bytes a second (44100 times 2), 2
    // bytes a frame, 16 bits a sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    // The samples are appended to the array itself, behind the stream's back. This has to stay the
    // last step: the stream keeps its own position, so a later write through it would land on top
    // of the samples.
    bytes.append(QByteArray(static_cast<int>(dataBytes), '\0'));
    return bytes;
}

/// A csd whose options section holds `options` exactly.
QString csdWithOptions(const QString &options)
{
    // Nothing is put between the opening tag and the options, so the caller decides whether they
    // begin on the tag's own line or, with a leading line break, on the next one. The rows of
    // renderedFileName depend on that difference.
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>") + options
           + QStringLiteral("</CsOptions>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
                            "<CsScore>\ni 1 0 0.1\n</CsScore>\n</CsoundSynthesizer>\n");
}

/// An executable script at `path` that does nothing.
bool writeProgram(const QString &path)
{
    return writeFile(path, "#!/bin/sh\n", ownerExecutable);
}

// The smallest document the tests need: an instrument that does nothing and a note of a tenth of a
// second. It has no options section, and where a test only cares about a file's name it also
// serves as the content of .orc, .sco and even .wav files.
const QByteArray kCsd = "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
                        "<CsScore>\ni 1 0 0.1\n</CsScore>\n</CsoundSynthesizer>\n";

} // namespace

// The tests run in the order in which the slots are declared, and many of them work on the same
// window, so what a test changes outside the fixture's reset can be met by the next one. Tests
// that depend on a window's start, or want one of their own, call makeWindow(), the others
// sharedWindow().
class tst_TonelithOutside : public QObject
{
    Q_OBJECT
private:
    // The launcher is moved into the window's OutsidePrograms, so the pointer returned is
    // borrowed: do not delete it, and do not use it once another launcher has been set or the
    // window is gone. It is taken before the move because the unique_ptr is null afterwards. Call
    // this after sharedWindow() or makeWindow(), as it uses the fixture's window without a check.
    RecordingLauncher *installRecorder()
    {
        auto recorder = std::make_unique<RecordingLauncher>();
        RecordingLauncher *raw = recorder.get();
        m_fixture.window->outsidePrograms()->setLauncher(std::move(recorder));
        return raw;
    }
    // value() gives null when the index is out of range, for example -1 with no document open. The
    // tests use the result without a check, so they open a page first.
    DocumentPage *current() const
    {
        return m_fixture.window->documents().value(m_fixture.window->currentIndex());
    }
    // Works out the flags a terminal script should hold by asking the window's own options for
    // them, each quoted as one shell word. The expected script then follows the option defaults,
    // and what the test fixes is where the flags stand and how they are quoted.
    QString flagWords(bool realtime) const
    {
        Options *options = m_fixture.window->options();
        const bool remembered = options->rt;
        // The real-time setting is switched only for the call below and then put back, so building
        // an expectation leaves the window's options as they were. Asking for real time has an
        // effect only when rtUseOptions is on as well: with true and false the flags are made as
        // for a run that is not in real time.
        options->rt = realtime && options->rtUseOptions;
        QStringList words;
        for (const QString &flag : options->generateCmdLineFlagsList())
            words << shellQuote(flag);
        options->rt = remembered;
        return words.join(QLatin1Char(' '));
    }

    // Holds the window under test, the folder for its files, the boxes it asked to show and its
    // log. Counts such as one prompt or one start are meant for a single row.
    WindowFixture m_fixture;

private slots:
    void initTestCase() { m_fixture.setUp(); }
    // Qt Test calls this before each row of a test with data, not just once for each function, so
    // rows start from the same settings.
    void init() { m_fixture.reset(); }
    // One window serves every function (each gets it reset); it goes with the program.
    void cleanupTestCase()
    {
        m_fixture.destroyWindow();
        m_fixture.tearDown();
    }

    // Qt Test pairs a slot named with the ending _data with the slot of the same name without it:
    // the first fills the table, and the second runs once for each row. A renamed test needs both
    // names changed, or it runs without its rows.
    void shellQuoting_data();
    void shellQuoting();
    void runScriptGolden_data();
    void runScriptGolden();
    void hostileNamesStayData();
    void runInTermThroughLauncher();
    void runInTermCopiesUnsavedText();
    void runInTermFailedStart();
    void failedTerminalLeavesNoFiles_data();
    void failedTerminalLeavesNoFiles();
    void pythonScriptInTerminal();
    void optionLikeNamesStayFiles_data();
    void optionLikeNamesStayFiles();
    void utilityInProcess();
    void analysisUtilities();
    void atsaDefaultsWarnNothing();
    void utilityFlagErrors_data();
    void utilityFlagErrors();
    void utilityInTerminal();
    void utilityTerminalNotStarted();
    void utilityPipesRefused_data();
    void utilityPipesRefused();
    void utilitiesKeepTheirFields_data();
    void utilitiesKeepTheirFields();
    void utilityNamesAndFolder_data();
    void utilityNamesAndFolder();
    void renderedFileName_data();
    void renderedFileName();
    void renderedFileToProgram_data();
    void renderedFileToProgram();
    void programNotStarted_data();
    void programNotStarted();
    void whyNotRunnable_data();
    void whyNotRunnable();
    void launcherSaysWhy();
    void renderNotAvailable_data();
    void renderNotAvailable();
    void quickReference_data();
    void quickReference();
    void onlinePages_data();
    void onlinePages();
    void flossManualEntry();
    void manualExamplesStandIn();
    void noExamplesFolderToOpen();
    void examplesFolderNotOpened();
};

// Each value would be changed by a simpler way of quoting: the blank splits an unquoted word, the
// single quote ends a single-quoted one, and the command substitutions and the backslash would be
// acted on inside double quotes.
void tst_TonelithOutside::shellQuoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("abc");
    QTest::newRow("blank") << QStringLiteral("a b");
    QTest::newRow("quote") << QStringLiteral("x'y");
    QTest::newRow("command") << QStringLiteral("$(touch PWNED)`id`\"\\");
    QTest::newRow("empty") << QString();
}

void tst_TonelithOutside::shellQuoting()
{
    QFETCH(QString, value);
    QProcess sh;
    // The shell itself judges the quoting, so shellQuote may choose any form that reads back as
    // the same text. printf gets the value as an argument of '%s' and not as its format, so
    // percent signs and backslashes in it stay as they are, and no line break is added to the
    // output.
    sh.start(QStringLiteral("sh"),
             {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + shellQuote(value)});
    QVERIFY(sh.waitForFinished());
    QCOMPARE(QString::fromUtf8(sh.readAllStandardOutput()), value);
}

void tst_TonelithOutside::runScriptGolden_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("companion");
    QTest::addColumn<bool>("pluginDir");
    QTest::addColumn<QString>("command"); // %D the folder, %F the Csound flags
    // The program is expected without the blank that the test leaves at the end of the Csound
    // setting. The orchestra stands before the score whichever of the two is the open document,
    // which is why the orc+sco and sco+orc rows share one command. The Python command takes no
    // Csound flags.
    const QString csd = QStringLiteral("'csound' %F '%D/a.csd'");
    const QString py = QStringLiteral("'python3' '%D/s.py'");
    const QString orc = QStringLiteral("'csound' %F '%D/o.orc' '%D/o.sco'");
    // Every kind of document is run with the plugin folder off and on, which makes eight rows. The
    // command is the same in both; the plugin rows differ in the export line before it.
    for (const bool plugins : {false, true}) {
        const char *suffix = plugins ? " plugins" : "";
        QTest::addRow("csd%s", suffix) << "a.csd" << QString() << plugins << csd;
        QTest::addRow("py%s", suffix) << "s.py" << QString() << plugins << py;
        QTest::addRow("orc+sco%s", suffix) << "o.orc"
                                           << "o.sco" << plugins << orc;
        QTest::addRow("sco+orc%s", suffix) << "o.sco"
                                           << "o.orc" << plugins << orc;
    }
}

// Compares the whole text of the script, so a change of any line, or of their order, in what the
// window writes has to be made here too. Comparing the bytes also catches a step that still works
// but stands in the wrong place, such as the export after the command that needs it.
void tst_TonelithOutside::runScriptGolden()
{
    QFETCH(QString, document);
    QFETCH(QString, companion);
    QFETCH(bool, pluginDir);
    QFETCH(QString, command);
    Tonelith *window = m_fixture.sharedWindow();
    const QString dir = m_fixture.files.path();
    for (const QString &name : {QStringLiteral("a.csd"), QStringLiteral("s.py"),
                                QStringLiteral("o.orc"), QStringLiteral("o.sco")})
        QVERIFY(writeFile(dir + QLatin1Char('/') + name, name == "s.py" ? "print(1)\n" : kCsd));
    // The blank at the end is deliberate: the expected command starts with 'csound', so a setting
    // typed with a stray blank must still name the program. Quoted as it stands, it would name a
    // program that ends in a blank.
    window->options()->csoundExecutable = QStringLiteral("csound ");
    window->options()->pythonExecutable = QStringLiteral("python3");
    window->options()->opcode7dir64Active = pluginDir;
    // The blank in the folder's name makes the export line fail to match unless the value is
    // quoted.
    window->options()->opcode7dir64 = QStringLiteral("/opt/plug ins");
    QVERIFY(window->makeNewPage(dir + QLatin1Char('/') + document, QString::fromUtf8(kCsd)));
    // A lone .orc or .sco cannot be run, so its page is told which file completes it before the
    // run.
    if (!companion.isEmpty())
        current()->setCompanionFileName(dir + QLatin1Char('/') + companion);
    RecordingLauncher *recorder = installRecorder();
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    // The terminal gets -e and then the script, so the script is argument 1. value() gives an
    // empty string when there are fewer arguments, so the test then fails on a comparison and does
    // not crash.
    const QString script = recorder->starts[0].arguments.value(1);
    // For the orchestra rows this gives 'csound', the quoted flags, then the .orc and .sco paths
    // in the fixture's folder. The flags are asked for with true to match the true given to
    // runInTerm.
    command.replace(QStringLiteral("%F"), flagWords(true)).replace(QStringLiteral("%D"), dir);
    QString expected = QStringLiteral("#!/bin/sh\n");
    if (pluginDir)
        expected += QStringLiteral("export %1='/opt/plug ins'\n")
                        .arg(QLatin1String(csoundPluginDirVariable));
    // The script goes to the folder, shows the command and then runs it. The command appears
    // twice: quoted as a whole for printf to show, and bare to run. All three texts go in with one
    // arg() call, so a percent sign followed by a digit in one of them is not taken for a place to
    // fill; %s is none either, having no digit.
    expected +=
        QStringLiteral("cd '%1'\nprintf '%s\\n' %2\n%3\n").arg(dir, shellQuote(command), command);
    // The script ends by waiting for return, which keeps the terminal window open to be read, and
    // then deletes itself. The -- keeps rm from reading the script's name as an option.
    expected += QStringLiteral("echo \"\nPress return to continue\"\ndummy_var=\"\"\n"
                               "read dummy_var\nrm -- \"$0\"\n");
    QCOMPARE(QString::fromUtf8(readFile(script)), expected);
    QVERIFY(shellParses(script));
}

void tst_TonelithOutside::hostileNamesStayData()
{
    Tonelith *window = m_fixture.sharedWindow();
    QDir root(m_fixture.files.path());
    // The name holds a blank, both kinds of quote, a command substitution and a single backquote,
    // so no one style of quoting covers it without some escaping.
    const QString folderName = QStringLiteral("a b\"$(touch PWNED)`x'y");
    QVERIFY(root.mkpath(folderName));
    const QString folder = root.filePath(folderName);
    const QString document = folder + QStringLiteral("/s p.csd");
    QVERIFY(writeFile(document, kCsd));
    const QString argvFile = root.filePath(QStringLiteral("argv.txt"));
    const QString fake = root.filePath(QStringLiteral("fakecsound"));
    QVERIFY(writeArgvRecorder(fake, argvFile));
    window->options()->csoundExecutable = fake;
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    RecordingLauncher *recorder = installRecorder();
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    QVERIFY(QFileInfo(script).isAbsolute());
    // The mask keeps the bits for user, group and others and leaves out Qt's separate owner bits.
    // The result means that the user may read, write and run the script, and that group and others
    // have no access to it.
    QCOMPARE(QFileInfo(script).permissions() & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    QVERIFY(shellParses(script));

    // The script starts in the root folder and then changes to the document's folder. A command
    // that ran from the name would leave PWNED in one of those two, or in the test's own folder
    // had it run in the window's process, so all three are looked at below.
    QCOMPARE(runTerminalScript(script, root.path()), 0);
    const QStringList argv = QString::fromUtf8(readFile(argvFile)).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!argv.isEmpty());
    QCOMPARE(argv.last(), document);
    // The script has run to its end here, so its last line must have removed it.
    QVERIFY(!QFileInfo::exists(script));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("PWNED"))));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/PWNED")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("PWNED")));
}

// A document whose name is a resource path can be read only by the program itself, so a terminal
// run has to work on a copy on disk. Both the copy and the script must be on the list of temporary
// files, and the script must name the copy.
void tst_TonelithOutside::runInTermThroughLauncher()
{
    Tonelith *window = m_fixture.sharedWindow();
    QVERIFY(window->makeNewPage(QStringLiteral(":/examples/hello.csd"), QString::fromUtf8(kCsd)));
    // With no terminal set, the run is expected to fall back to x-terminal-emulator.
    window->options()->terminal = QString();
    RecordingLauncher *recorder = installRecorder();
    // The run button is set beforehand, as a click would leave it. The run goes on in another
    // program, so the window has to release the button by itself.
    window->mainActions()->runAct->setChecked(true);
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    const RecordingLauncher::Start start = recorder->starts[0];
    QCOMPARE(start.program, QStringLiteral("x-terminal-emulator"));
    QCOMPARE(start.arguments.size(), 2);
    QCOMPARE(start.arguments[0], QStringLiteral("-e"));
    const QString script = start.arguments[1];
    QVERIFY(QFileInfo(script).isAbsolute());
    QVERIFY(QFileInfo(script).fileName().startsWith(QStringLiteral("tonelith_run_script-")));
    QCOMPARE(start.directory, QDir::tempPath());
    QVERIFY(!window->mainActions()->runAct->isChecked());
    // The copy is written before the script that names it, and the list keeps that order: the copy
    // first, the script second.
    const QStringList temps = window->outsidePrograms()->tempScriptFiles();
    QCOMPARE(temps.count(script), 1);
    QCOMPARE(temps.size(), 2);
    const QString copy = temps.first();
    QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("TonelithExample-")));
    QVERIFY(readFile(script).contains(shellQuote(copy).toUtf8()));
}

// A document without a name has no file for Csound to read, so its text is copied to a temporary
// .csd and the script runs that. The test checks that the script names the copy and that the copy
// holds the text.
void tst_TonelithOutside::runInTermCopiesUnsavedText()
{
    Tonelith *window = m_fixture.sharedWindow();
    // The characters take two and three bytes in UTF-8, so a copy written in a one-byte encoding
    // would not read back the same.
    QString text = QString::fromUtf8(kCsd) + QStringLiteral("; é ü 音\n");
    QVERIFY(window->makeNewPage(QString(), text));
    RecordingLauncher *recorder = installRecorder();
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    QCOMPARE(window->outsidePrograms()->tempScriptFiles().size(), 2);
    const QString copy = window->outsidePrograms()->tempScriptFiles().first();
    QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("TonelithExample-")));
    QVERIFY(copy.endsWith(QStringLiteral(".csd")));
    QCOMPARE(window->outsidePrograms()->tempScriptFiles().last(),
             recorder->starts[0].arguments.value(1));
    QVERIFY(readFile(window->outsidePrograms()->tempScriptFiles().last())
                .contains(shellQuote(copy).toUtf8()));
    QVERIFY(QString::fromUtf8(readFile(copy)).contains(QStringLiteral("; é ü 音")));
    // The script is not run in this test, so it cannot delete itself, and both files are removed
    // here to keep them out of the temporary folder.
    for (const QString &file : window->outsidePrograms()->tempScriptFiles())
        QFile::remove(file);
}

// The box has to name the terminal, its arguments with the script's path, the setting to look at
// and the reason, in exactly this wording. The run button must come up again, since nothing is
// running.
void tst_TonelithOutside::runInTermFailedStart()
{
    Tonelith *window = m_fixture.sharedWindow();
    const QString document = m_fixture.writeFile(QStringLiteral("f.csd"), kCsd);
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    window->options()->terminal = QStringLiteral("x-terminal-emulator");
    RecordingLauncher *recorder = installRecorder();
    // A result of 1 stands for a program that did not start, the same value the real launcher
    // gives in launcherSaysWhy.
    recorder->result = 1;
    window->mainActions()->runAct->setChecked(true);
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral(
                 "Could not run terminal program: 'x-terminal-emulator'\nArgs: -e %1\n"
                 "Check the Terminal field on the External tab of the Configuration window.\n\n"
                 "execvp: Permission denied")
                 .arg(script));
    QVERIFY(!window->mainActions()->runAct->isChecked());
}

void tst_TonelithOutside::failedTerminalLeavesNoFiles_data()
{
    QTest::addColumn<QString>("run"); // how the terminal is asked for
    QTest::addColumn<bool>("saved");  // the document has a file of its own
    // clang-format off
    QTest::addRow("FLTK document played")         << "play"    << true;
    QTest::addRow("FLTK document, never saved")   << "play"    << false;
    QTest::addRow("Run in Terminal")              << "terminal" << true;
    QTest::addRow("Run in Terminal, never saved") << "terminal" << false;
    QTest::addRow("utility in a terminal")        << "utility" << true;
    // clang-format on
}

void tst_TonelithOutside::failedTerminalLeavesNoFiles()
{
    // The terminal program cannot start: the script it was to run, and the copy of an unsaved
    // document's text that script named, go at once; nothing is left for later.
    QFETCH(QString, run);
    QFETCH(bool, saved);
    Tonelith *window = m_fixture.sharedWindow();
    // The panel opcodes make the document an FLTK one. Together with terminalFLTK on and useAPI
    // off below, that makes a plain play() go to the terminal, which is how the first two rows
    // reach the launcher without runInTerm.
    const QByteArray fltk = QByteArray(kCsd).replace(
        "instr 1\n", "FLpanel \"p\", 100, 100\nFLpanelEnd\nFLrun\ninstr 1\n");
    const QByteArray text = run == QLatin1String("play") ? fltk : kCsd;
    const QString document =
        saved ? m_fixture.writeFile(QStringLiteral("term.csd"), text) : QString();
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(text)));
    window->options()->terminalFLTK = true;
    window->options()->useAPI = false;
    window->options()->terminal = QStringLiteral("no-such-terminal");
    // Every file the start was to use, as it stood when the start was tried.
    struct FailingLauncher : Launcher
    {
        // A borrowed pointer, set before the launcher is handed over because startProcess reads
        // the list of temporary files through it.
        OutsidePrograms *programs = nullptr;
        QStringList files;
        int startProcess(const QString &, const QStringList &arguments, const QString &,
                         QString *) override
        {
            // The script is added from the arguments because it is not on the list yet while the
            // start is being tried; it gets there once a start has succeeded, as
            // pythonScriptInTerminal shows. Were it listed earlier, it would be counted twice and
            // the sizes checked below would no longer fit.
            files = programs->tempScriptFiles();
            files << arguments.value(1);
            for (const QString &file : std::as_const(files))
                if (!QFileInfo::exists(file))
                    files << QStringLiteral("(missing) ") + file;
            return 1;
        }
    };
    auto launcher = std::make_unique<FailingLauncher>();
    FailingLauncher *failing = launcher.get();
    // The pointer kept before the move lets the test set up the launcher and read its notes after
    // the window has taken it.
    failing->programs = window->outsidePrograms();
    window->outsidePrograms()->setLauncher(std::move(launcher));
    if (run == QLatin1String("play"))
        window->play();
    else if (run == QLatin1String("terminal"))
        window->runInTerm(true);
    else
        window->outsidePrograms()->runUtility(QStringLiteral("-U sndinfo \"in.wav\" \"out.txt\""));
    // Without this, a run that never got as far as the launcher would pass the checks for left
    // files, having written none. The next line adds that the files did exist when the terminal
    // was asked to use them.
    QVERIFY(!failing->files.isEmpty());
    QCOMPARE(failing->files.filter(QStringLiteral("(missing) ")), QStringList());
    // An unsaved document runs from a copy in a terminal; played, from its run file.
    QCOMPARE(failing->files.size(), run == QLatin1String("terminal") && !saved ? 2 : 1);
    for (const QString &file : std::as_const(failing->files))
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
    QCOMPARE(window->outsidePrograms()->tempScriptFiles(), QStringList());
    QVERIFY(!window->mainActions()->runAct->isChecked());
    // The box for a utility is checked with its text in utilityTerminalNotStarted.
    if (run != QLatin1String("utility")) {
        QCOMPARE(m_fixture.prompts.size(), 1);
        QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    }
}

// The folder's name holds a blank and a dollar sign and the file's name a single quote, so both
// the cd line and the command need quoting to survive.
void tst_TonelithOutside::pythonScriptInTerminal()
{
    Tonelith *window = m_fixture.sharedWindow();
    window->options()->pythonExecutable = QStringLiteral("python3");
    window->options()->terminal = QStringLiteral("my-term");
    QDir root(m_fixture.files.path());
    QVERIFY(root.mkpath(QStringLiteral("tools $x")));
    const QString tool = root.filePath(QStringLiteral("tools $x/it's.py"));
    QVERIFY(writeFile(tool, "print(1)\n"));
    RecordingLauncher *recorder = installRecorder();
    // A script that does not exist starts nothing, and the check at the end that there are no
    // prompts shows that it brings up no box either.
    window->runScript(QStringLiteral("/no/such/script.py"));
    QVERIFY(recorder->starts.isEmpty());
    window->runScript(tool);
    QCOMPARE(recorder->starts.size(), 1);
    QCOMPARE(recorder->starts[0].program, QStringLiteral("my-term"));
    const QString script = recorder->starts[0].arguments.value(1);
    QCOMPARE(window->outsidePrograms()->tempScriptFiles(), QStringList{script});
    QVERIFY(shellParses(script));
    const QString command =
        shellQuote(QStringLiteral("python3")) + QLatin1Char(' ') + shellQuote(tool);
    const QString text = QString::fromUtf8(readFile(script));
    QVERIFY2(
        text.contains(QStringLiteral("cd %1\n").arg(shellQuote(QFileInfo(tool).absolutePath()))),
        qPrintable(text));
    // The line breaks on both sides make sure that the match is the command being run, on a line
    // of its own, and not the line before it that shows the command.
    QVERIFY2(text.contains(QLatin1Char('\n') + command + QLatin1Char('\n')), qPrintable(text));
    QVERIFY(m_fixture.prompts.isEmpty());
    QFile::remove(script);
}

void tst_TonelithOutside::optionLikeNamesStayFiles_data()
{
    QTest::addColumn<QString>("run"); // csound, python or utility
    QTest::addColumn<QString>("suffix");
    QTest::newRow("csound in a terminal") << "csound"
                                          << ".csd";
    QTest::newRow("python in a terminal") << "python"
                                          << ".py";
    QTest::newRow("utility in a terminal") << "utility"
                                           << ".wav";
}

// A file whose name reads like an option reaches each program the window starts as a file:
// the terminal script, run, passes it so that no program takes it for an option, and the code
// in the name never runs.
void tst_TonelithOutside::optionLikeNamesStayFiles()
{
    QFETCH(QString, run);
    QFETCH(QString, suffix);
    Tonelith *window = m_fixture.makeWindow();
    QDir root(m_fixture.files.path());
    // To Python this name is a whole program: -c with the code directly behind it, and a # that
    // turns the suffix into a comment. Were it taken for an option, it would run without an error
    // and create the file X.
    const QString name = QStringLiteral("-cimport os;os.system('touch X');#") + suffix;
    const QString file = root.filePath(name);
    QVERIFY(writeFile(file, run == QLatin1String("python") ? "open('ran', 'w')\n" : kCsd));
    const QString argvFile = root.filePath(QStringLiteral("argv.txt"));
    const QString fake = root.filePath(QStringLiteral("fakecsound"));
    QVERIFY(writeArgvRecorder(fake, argvFile));
    window->options()->csoundExecutable = fake;
    window->options()->pythonExecutable = QStringLiteral("python3");
    window->options()->useAPI = false;
    RecordingLauncher *recorder = installRecorder();
    if (run == QLatin1String("utility")) {
        window->outsidePrograms()->runUtility(
            QStringLiteral("-U sndinfo \"%1\" \"%1\" ").arg(name));
    } else {
        QVERIFY(window->makeNewPage(file, QString::fromUtf8(readFile(file))));
        window->runInTerm(true);
    }
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    QCOMPARE(runTerminalScript(script, root.path()), 0);
    if (run == QLatin1String("python")) {
        QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral("ran"))));
    } else {
        const QStringList argv =
            QString::fromUtf8(readFile(argvFile)).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!argv.isEmpty());
        QVERIFY2(!argv.last().startsWith(QLatin1Char('-')), qPrintable(argv.last()));
        // The argument may be an absolute path or a relative one with ./ in front; either is right
        // as long as it does not begin with a dash and leads to the same file. filePath() leaves
        // an absolute path alone and resolves a relative one in the folder where the script was
        // started.
        QCOMPARE(QFileInfo(root.filePath(argv.last())).canonicalFilePath(),
                 QFileInfo(file).canonicalFilePath());
    }
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("X"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("X")));
}

// With useAPI on, the utility runs inside the program and its messages go to the current
// document's console, so a page has to be open. The console is polled because its text may arrive
// after the call has returned.
void tst_TonelithOutside::utilityInProcess()
{
    Tonelith *window = m_fixture.sharedWindow();
    const QString document = m_fixture.writeFile(QStringLiteral("u.csd"), kCsd);
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    const QString tone = m_fixture.writeFile(QStringLiteral("tone.wav"), silentWav(0.2));
    const QString out = m_fixture.files.filePath(QStringLiteral("out.txt"));
    window->options()->useAPI = true;
    window->outsidePrograms()->runUtility(
        QStringLiteral("-U sndinfo \"%1\" \"%2\" ").arg(tone, out));
    QTRY_VERIFY_WITH_TIMEOUT(
        current()->getConsole()->toPlainText().contains(QStringLiteral("util sndinfo:")),
        waitLimitMs);
    // The numbers come from silentWav(0.2): 8820 frames at 44100 a second are 0.200 seconds. They
    // show that sndinfo read the file named in the line.
    QTRY_VERIFY_WITH_TIMEOUT(current()->getConsole()->toPlainText().contains(QStringLiteral(
                                 "srate 44100, monaural, 16 bit WAV, 0.200 seconds")),
                             waitLimitMs);

    // Many option words fit.
    QString many = QStringLiteral("-U sndinfo ");
    // The line ends up with 44 words: -U, the utility's name, forty options and two file names.
    // The call has to come back from it.
    for (int i = 0; i < 40; ++i)
        many += QStringLiteral("-q ");
    window->outsidePrograms()->runUtility(many + QStringLiteral("\"%1\" \"%2\" ").arg(tone, out));
}

void tst_TonelithOutside::analysisUtilities()
{
    // One second of a 220 Hz tone with two partials, mono, 16-bit, 44.1 kHz, from Csound.
    const QString tone = m_fixture.files.filePath(QStringLiteral("tone.wav"));
    QVERIFY(renderTestWav(tone, "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\n"
                                "ksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\n"
                                "a1 oscili 0.4, 220\na2 oscili 0.2, 440\nout a1 + a2\n"
                                "endin\n</CsInstruments>\n<CsScore>\ni 1 0 1\n"
                                "</CsScore>\n</CsoundSynthesizer>\n"));
    // One second of mono 16-bit sound is 44100 times 2 = 88200 bytes, and the header comes on top,
    // so a full render is larger than that.
    QVERIFY(QFileInfo(tone).size() > 88200);

    Tonelith *window = m_fixture.makeWindow();
    const QString document = m_fixture.writeFile(QStringLiteral("u.csd"), kCsd);
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    window->options()->useAPI = true;
    // This dialog is made by the test and not opened through the window, so its signal is
    // connected by hand to the object that runs utilities.
    UtilitiesDialog dialog(window, window->options());
    connect(&dialog, &UtilitiesDialog::runUtility, window->outsidePrograms(),
            &OutsidePrograms::runUtility);
    // clang-format off
    const QList<QStringList> utilities{{"cv", "cvanal", "out.cv"}, {"het", "hetro", "out.het"},
                                       {"lp", "lpanal", "out.lp"}, {"pv", "pvanal", "out.pvx"},
                                       {"atsa", "atsa", "out.ats"}};
    // clang-format on
    for (const QStringList &utility : utilities) {
        // The first word of a row begins the names of the dialog's fields and button, the second
        // is the name Csound knows the utility by, and the third is the output file. For pv these
        // are pvInputLineEdit, pvOutputLineEdit, pvRunPushButton, pvanal and out.pvx.
        const QString output = m_fixture.files.filePath(utility[2]);
        dialog.findChild<QLineEdit *>(utility[0] + QStringLiteral("InputLineEdit"))->setText(tone);
        dialog.findChild<QLineEdit *>(utility[0] + QStringLiteral("OutputLineEdit"))
            ->setText(output);
        dialog.findChild<QPushButton *>(utility[0] + QStringLiteral("RunPushButton"))->click();
        // The output is checked right after the click, without waiting, so the utility must have
        // finished by the time the click returns. Its messages may reach the console later, and
        // those are waited for.
        QVERIFY2(QFileInfo(output).size() > 0, qPrintable(utility[1]));
        QTRY_VERIFY2_WITH_TIMEOUT(current()->getConsole()->toPlainText().contains(
                                      QStringLiteral("util %1:").arg(utility[1])),
                                  qPrintable(utility[1]), waitLimitMs);
    }
}

// The ATSA tab's defaults reach atsa under the flags of its own usage: a run on a tone warns
// about nothing (its minimum segment SMR, -S, is 30 to 100 dB and no field of the tab).
void tst_TonelithOutside::atsaDefaultsWarnNothing()
{
    QTemporaryDir dir(m_fixture.files.filePath(QStringLiteral("atsa-XXXXXX")));
    const QString csd = QDir(dir.path()).filePath(QStringLiteral("tone.csd"));
    // The document is copied into a folder of its own because running it writes tone.wav into the
    // working folder, and atsa's output is expected there too.
    QVERIFY(QFile::copy(fixture(QStringLiteral("app/atsa_tone.csd")), csd));
    QProcess csound;
    csound.setWorkingDirectory(dir.path());
    csound.start(QStringLiteral("csound"), {csd});
    QVERIFY(csound.waitForFinished(waitLimitMs) && csound.exitCode() == 0);
    QVERIFY(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("tone.wav"))).size() > 88200);

    Tonelith *window = m_fixture.sharedWindow();
    // Opening the copy makes its folder the one in which relative names are taken. The input below
    // is given as plain tone.wav and must be found there.
    QVERIFY(window->makeNewPage(csd, fixtureText(QStringLiteral("app/atsa_tone.csd"))));
    window->options()->useAPI = true;
    UtilitiesDialog dialog(window, window->options());
    connect(&dialog, &UtilitiesDialog::runUtility, window->outsidePrograms(),
            &OutsidePrograms::runUtility);
    dialog.findChild<QLineEdit *>(QStringLiteral("atsaInputLineEdit"))
        ->setText(QStringLiteral("tone.wav"));
    // The output name is not typed in this test: tone.ats has to appear beside tone.wav from what
    // the dialog fills in by itself.
    dialog.findChild<QPushButton *>(QStringLiteral("atsaRunPushButton"))->click();
    QVERIFY(QFileInfo(QDir(dir.path()).filePath(QStringLiteral("tone.ats"))).size() > 0);
    // This message is waited for first, since a search for warnings in a console that is still
    // empty would find none and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(
        current()->getConsole()->toPlainText().contains(QStringLiteral("saving ATS data")),
        waitLimitMs);
    const QString console = current()->getConsole()->toPlainText();
    QVERIFY2(!console.contains(QStringLiteral("WARNING"))
                 && !console.contains(QStringLiteral("out of bounds")),
             qPrintable(console));
}

// The words in double quotes are what counts as a file name, and a line needs two of them. Names
// without quotes, or a single quoted one, are therefore reported as empty flags, and a line that
// starts with something other than -U as an unexpected flag.
void tst_TonelithOutside::utilityFlagErrors_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("other flag") << "-X sndinfo \"a\" \"b\" "
                                << "Tonelith::runUtility: Error: unexpected flag!";
    QTest::newRow("no quotes") << "-U sndinfo a b "
                               << "Tonelith::runUtility: Error: empty flags";
    QTest::newRow("one name") << "-U sndinfo \"a\" "
                              << "Tonelith::runUtility: Error: empty flags";
}

void tst_TonelithOutside::utilityFlagErrors()
{
    QFETCH(QString, flags);
    QFETCH(QString, logLine);
    Tonelith *window = m_fixture.sharedWindow();
    window->options()->useAPI = true;
    // Two rows expect the same log line, so without this the second could pass on the message of
    // the first.
    m_fixture.clearLog();
    window->outsidePrograms()->runUtility(flags);
    QVERIFY(m_fixture.logContains(logLine));
    QVERIFY(!m_fixture.logContains(QStringLiteral("util sndinfo")));
}

void tst_TonelithOutside::utilityInTerminal()
{
    Tonelith *window = m_fixture.sharedWindow();
    window->options()->useAPI = false;
    window->options()->terminal = QStringLiteral("my-term");
    RecordingLauncher *recorder = installRecorder();
    window->outsidePrograms()->runUtility(
        QStringLiteral("-U sndinfo -x \"in $(x).wav\" \"o'ut.txt\" "));
    QCOMPARE(recorder->starts.size(), 1);
    QCOMPARE(recorder->starts[0].program, QStringLiteral("my-term"));
    const QString script = recorder->starts[0].arguments.value(1);
    QCOMPARE(QFileInfo(script).absolutePath(), QDir::temp().absolutePath());
    QVERIFY(shellParses(script));
    const QString text = QString::fromUtf8(readFile(script));
    // Each word of the line becomes one quoted argument with its double quotes gone: in $(x).wav
    // stays plain text, and o'ut.txt becomes 'o'\''ut.txt', which closes the quotes, adds an
    // escaped quote and opens them again.
    QVERIFY(text.contains(QStringLiteral("'-U' 'sndinfo' '-x' 'in $(x).wav' 'o'\\''ut.txt'")));
    QVERIFY(text.endsWith(QStringLiteral("rm -- \"$0\"\n")));
    // A utility's script is not put on the list of temporary files, unlike a document's; its last
    // line removes it when it runs. Here it is not run, so the test removes it.
    QVERIFY(!window->outsidePrograms()->tempScriptFiles().contains(script));
    QFile::remove(script);
}

// A terminal that does not start for a utility says so, as for a document's run, and why.
void tst_TonelithOutside::utilityTerminalNotStarted()
{
    Tonelith *window = m_fixture.sharedWindow();
    window->options()->useAPI = false;
    window->options()->terminal = QStringLiteral("my-term");
    RecordingLauncher *recorder = installRecorder();
    recorder->result = 1;
    window->outsidePrograms()->runUtility(QStringLiteral("-U sndinfo \"in.wav\" \"out.txt\" "));
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    // The script would delete itself only if a terminal ran it, so after a failed start the window
    // has to remove it.
    QVERIFY(!QFileInfo::exists(script));
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Critical);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    // Only the two ends of the text are compared: the terminal's name at the start and the reason
    // at the end. runInTermFailedStart fixes the whole wording.
    QVERIFY2(m_fixture.prompts[0].text.startsWith(
                 QStringLiteral("Could not run terminal program: 'my-term'\n"))
                 && m_fixture.prompts[0].text.endsWith(QStringLiteral("execvp: Permission denied")),
             qPrintable(m_fixture.prompts[0].text));
}

// %1 in a message stands for the path of the entry. The wording follows the direction, "Cannot
// read" for an input and "Cannot write" for an output, followed by what the entry is.
void tst_TonelithOutside::utilityPipesRefused_data()
{
    QTest::addColumn<bool>("api");        // run in the program (else in a terminal)
    QTest::addColumn<QString>("which");   // "input", "output"
    QTest::addColumn<QString>("kind");    // "fifo", "socket", "device" (opens at once: allowed)
    QTest::addColumn<QString>("message"); // empty: the utility runs
    const QString fifo = QStringLiteral("it is a FIFO (a named pipe), not a file");
    const QString socket = QStringLiteral("it is a socket, not a file");
    // clang-format off
    QTest::addRow("in the program, a FIFO to read")     << true  << "input"  << "fifo"   << "Cannot read file %1:\n" + fifo + ".";
    QTest::addRow("in the program, a FIFO to write")    << true  << "output" << "fifo"   << "Cannot write file %1:\n" + fifo + ".";
    QTest::addRow("in the program, a socket to write")  << true  << "output" << "socket" << "Cannot write file %1:\n" + socket + ".";
    QTest::addRow("in the program, a device to write")  << true  << "output" << "device" << "";
    QTest::addRow("in a terminal, a FIFO to read")      << false << "input"  << "fifo"   << "Cannot read file %1:\n" + fifo + ".";
    QTest::addRow("in a terminal, a socket to write")   << false << "output" << "socket" << "Cannot write file %1:\n" + socket + ".";
    // clang-format on
}

// A utility is never handed a FIFO or a socket as its input or output file: in the program it
// would open it on the GUI thread and hold the window until another program opens the FIFO.
// Refused with a message that says what the file is, as a save says; a device that opens at
// once stays allowed.
void tst_TonelithOutside::utilityPipesRefused()
{
    QFETCH(bool, api);
    QFETCH(QString, which);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Tonelith *window = m_fixture.sharedWindow();
    QTemporaryDir folder;
    const QString document = QDir(folder.path()).filePath(QStringLiteral("u.csd"));
    QVERIFY(writeFile(document, kCsd));
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    window->options()->useAPI = api;
    window->options()->terminal = QStringLiteral("my-term");
    RecordingLauncher *recorder = installRecorder();
    QString input = QDir(folder.path()).filePath(QStringLiteral("in.wav"));
    QString output = QDir(folder.path()).filePath(QStringLiteral("out.txt"));
    QVERIFY(writeFile(input, silentWav(0.1)));
    // A reference, so that giving the entry another path in the device case also changes the name
    // put into the utility's line below.
    QString &entry = which == QLatin1String("input") ? input : output;
    if (kind == QLatin1String("device") && ::geteuid() == 0) {
        // A device of the test's own: the superuser's utility, were it wrong, could replace
        // /dev/null.
        QFile::remove(entry);
        // Character device 1, 3 is the null device on Linux, so the entry behaves like /dev/null
        // but lies in the test's own folder.
        QCOMPARE(::mknod(QFile::encodeName(entry).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else if (kind == QLatin1String("device")) {
        entry = QStringLiteral("/dev/null");
    } else {
        // The input was written as a WAV file above and has to make room for the FIFO or the
        // socket. For an output there is nothing to remove, and the result of remove() is ignored.
        QFile::remove(entry);
        QVERIFY(makeEntry(kind, entry));
    }
    // Should the FIFO be opened after all, the test fails rather than hangs.
    std::optional<FifoUnblocker> unblocker;
    // Made only for the rows with a FIFO, and kept in an optional declared out here so that it
    // lives until the test returns, over the whole of the call below.
    if (kind == QLatin1String("fifo"))
        unblocker.emplace(entry, std::chrono::milliseconds(waitLimitMs));
    m_fixture.prompts.clear();
    window->outsidePrograms()->runUtility(
        QStringLiteral("-U sndinfo \"%1\" \"%2\" ").arg(input, output));
    if (message.isEmpty()) {
        QVERIFY(m_fixture.prompts.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            current()->getConsole()->toPlainText().contains(QStringLiteral("util sndinfo:")),
            waitLimitMs);
        return;
    }
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[0].text, message.arg(entry));
    QCOMPARE(recorder->starts.size(), 0); // no terminal either
    // A refused utility must not have begun: its heading would stand in the current document's
    // console.
    QVERIFY(!current()->getConsole()->toPlainText().contains(QStringLiteral("util sndinfo:")));
}

void tst_TonelithOutside::utilitiesKeepTheirFields_data()
{
    QTest::addColumn<QString>("closing");
    QTest::addRow("the action") << "action";
    QTest::addRow("its frame") << "close";
    QTest::addRow("Escape") << "escape";
}

// The utilities dialog shows every field as it was left, typed file names too, however it was
// closed, until the program ends.
void tst_TonelithOutside::utilitiesKeepTheirFields()
{
    QFETCH(QString, closing);
    Tonelith *window = m_fixture.sharedWindow();
    QAction *action = window->mainActions()->utilitiesAct;
    if (action->isChecked()) // left open by an earlier row
        action->trigger();
    // The dialog may go a little after the action that closes it, so the test waits until the
    // window has none. Opening it earlier could hand back the dialog that is on its way out.
    QTRY_VERIFY_WITH_TIMEOUT(!window->outsidePrograms()->utilitiesDialog(), waitLimitMs);
    // The action works as a switch, so this opens the dialog only when it is closed. The dialog
    // has to exist as soon as trigger() returns, because it is asked for at once.
    const auto open = [window, action]() -> QWidget * {
        action->trigger();
        return window->outsidePrograms()->utilitiesDialog();
    };
    QWidget *dialog = open();
    QVERIFY(dialog && action->isChecked());
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("atsaInputLineEdit"), QStringLiteral("my take.wav")},
        {QStringLiteral("atsaOutputLineEdit"), QStringLiteral("analysis/take.ats")},
        {QStringLiteral("cvOutputLineEdit"), QStringLiteral("room.cv")},
        {QStringLiteral("lpMaxLineEdit"), QStringLiteral("500")},
        {QStringLiteral("pvSrLineEdit"), QStringLiteral("48000")}};
    for (const auto &[name, text] : fields) {
        auto *edit = dialog->findChild<QLineEdit *>(name);
        QVERIFY2(edit, qPrintable(name));
        // Selecting the text first makes the typed keys replace the field's default; otherwise
        // they would be added to it.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text); // typed, as a user types
    }
    // The action, the window's close and the Escape key may take different ways through a dialog,
    // and all three have to save the fields and release the action.
    if (closing == QLatin1String("action"))
        action->trigger();
    else if (closing == QLatin1String("close"))
        QVERIFY(dialog->close());
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!window->outsidePrograms()->utilitiesDialog(), waitLimitMs);
    QVERIFY(!action->isChecked());
    // The earlier dialog is gone, so the pointer is replaced before the fields are read. What the
    // new one shows must therefore have been kept outside the dialog.
    dialog = open();
    QVERIFY(dialog);
    for (const auto &[name, text] : fields)
        QCOMPARE(dialog->findChild<QLineEdit *>(name)->text(), text);
    // Leaves the dialog closed for the row or test that follows on the same window.
    action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window->outsidePrograms()->utilitiesDialog(), waitLimitMs);
}

void tst_TonelithOutside::utilityNamesAndFolder_data()
{
    QTest::addColumn<bool>("api");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("rate"); // pvanal's -s value
    // Csound itself reads a backslash in a file name as a folder separator: only the terminal
    // rows, with a stand-in for csound, hold one.
    // clang-format off
    QTest::addRow("in the program, a double quote")  << true  << "t\"one.wav"    << "o\"x.pvx"      << "";
    QTest::addRow("in the program, blanks and quotes") << true << "my tone.wav" << "out \"b c\".pvx" << "";
    QTest::addRow("in a terminal, a double quote")   << false << "t\"one.wav"    << "o\"x.pvx"      << "44\"1 00";
    QTest::addRow("in a terminal, a leading dash")   << false << "my \\tone.wav" << "-o\\x.pvx"      << "a\\\" b";
    // clang-format on
}

void tst_TonelithOutside::utilityNamesAndFolder()
{
    // The utilities dialog's names and options reach pvanal unchanged, one argument each, and
    // relative names are taken in the current document's folder, not where the program stands.
    QFETCH(bool, api);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, rate);
    QTemporaryDir documents(m_fixture.files.filePath(QStringLiteral("docs-XXXXXX")));
    // The program's current folder is moved here while the documents lie in the other folder, so a
    // relative name resolved in the wrong place leads to a missing input or a stray output.
    QTemporaryDir elsewhere(m_fixture.files.filePath(QStringLiteral("cwd-XXXXXX")));
    const QDir folder(documents.path());
    const QString document = folder.filePath(QStringLiteral("u.csd"));
    QVERIFY(writeFile(document, kCsd));
    QVERIFY(writeFile(folder.filePath(input), silentWav(0.5)));
    Tonelith *window = m_fixture.makeWindow();
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    window->options()->useAPI = api;
    const QString argvFile = QDir(elsewhere.path()).filePath(QStringLiteral("argv.txt"));
    RecordingLauncher *recorder = nullptr;
    if (!api) {
        // A csound that writes the folder it runs in and then each of its arguments.
        const QString fake = QDir(elsewhere.path()).filePath(QStringLiteral("fakecsound"));
        QVERIFY(writeFile(fake,
                          "#!/bin/sh\npwd > '" + argvFile.toUtf8()
                              + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                              + argvFile.toUtf8() + "'\n",
                          ownerExecutable));
        window->options()->csoundExecutable = fake;
        recorder = installRecorder();
    }
    UtilitiesDialog dialog(window, window->options());
    connect(&dialog, &UtilitiesDialog::runUtility, window->outsidePrograms(),
            &OutsidePrograms::runUtility);
    dialog.findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))->setText(input);
    dialog.findChild<QLineEdit *>(QStringLiteral("pvOutputLineEdit"))->setText(output);
    dialog.findChild<QLineEdit *>(QStringLiteral("pvSrLineEdit"))->setText(rate);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    bool number = false;
    rate.toDouble(&number);
    if (rate.isEmpty() || number) {
        dialog.findChild<QPushButton *>(QStringLiteral("pvRunPushButton"))->click();
    } else {
        // The dialog takes no such rate; a line of its form may still hold such an option,
        // quoted, and the main window reads it back as one argument.
        const auto quoted = [](const QString &word) {
            // Puts a backslash before each double quote and backslash, the form the window has to
            // undo: t"one.wav becomes "t\"one.wav", and the rate a\" b with its -s becomes
            // "-sa\\\" b".
            QString text = QStringLiteral("\"");
            for (const QChar c : word)
                text += (c == QLatin1Char('"') || c == QLatin1Char('\\') ? QStringLiteral("\\")
                                                                         : QString())
                        + c;
            return text + QLatin1Char('"');
        };
        emit dialog.runUtility(QStringLiteral("-U pvanal ") + quoted(QStringLiteral("-s") + rate)
                               + QStringLiteral(" -c1 -n1024 ") + quoted(input) + QLatin1Char(' ')
                               + quoted(output) + QLatin1Char(' '));
    }
    if (!api) {
        QCOMPARE(recorder->starts.size(), 1);
        QCOMPARE(runTerminalScript(recorder->starts[0].arguments.value(1), elsewhere.path()), 0);
    }
    // The current folder belongs to the whole process, so it is put back before the comparisons
    // below, any of which may leave the function early.
    QVERIFY(QDir::setCurrent(before));
    if (api) {
        QVERIFY2(QFileInfo(folder.filePath(output)).size() > 0, qPrintable(output));
        // The folder must hold exactly the document, the input and the output. A name that was cut
        // or split at a quote or blank would show up as an extra or a missing file.
        QStringList names = folder.entryList(QDir::Files);
        names.sort();
        QStringList expected{QStringLiteral("u.csd"), input, output};
        expected.sort();
        QCOMPARE(names, expected);
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList());
        return;
    }
    const QStringList argv = QString::fromUtf8(readFile(argvFile)).split('\n', Qt::SkipEmptyParts);
    // The checks below take the first four lines and the last two by position, so the list must be
    // long enough. Comparing the folders by canonical path allows for links in the path of the
    // temporary folder.
    QVERIFY(argv.size() > 5);
    QCOMPARE(QFileInfo(argv.first()).canonicalFilePath(),
             QFileInfo(folder.path()).canonicalFilePath());
    QCOMPARE(argv.mid(1, 2), (QStringList{QStringLiteral("-U"), QStringLiteral("pvanal")}));
    QCOMPARE(argv.at(3), QStringLiteral("-s") + rate);
    QCOMPARE(argv.at(argv.size() - 2), input);
    // An output that begins with a dash gets ./ in front, so -o\x.pvx arrives as ./-o\x.pvx and
    // names the same file without looking like an option. Other names must arrive unchanged.
    QCOMPARE(argv.last(),
             output.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + output : output);
}

// The rows give a current audio file or an options text, not both. A relative name gets the sound
// folder in front when that setting is on, an absolute one does not, and test.wav is the name when
// the options give none: with /snd and "-o out.wav" the answer is /snd/out.wav.
void tst_TonelithOutside::renderedFileName_data()
{
    QTest::addColumn<bool>("sfdirActive");
    QTest::addColumn<QString>("sfdir");
    QTest::addColumn<QString>("currentAudio");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected"); // empty: nothing to open
    // clang-format off
    QTest::newRow("sfdir before a name")   << true  << "/snd"  << "take.wav"   << "" << "/snd/take.wav";
    QTest::newRow("sfdir ending in /")     << true  << "/snd/" << "take.wav"   << "" << "/snd/take.wav";
    QTest::newRow("absolute unprefixed")   << true  << "/snd"  << "/r/a.wav"   << "" << "/r/a.wav";
    QTest::newRow("sfdir off")             << false << "/snd"  << "take.wav"   << "" << "take.wav";
    // Output to dac is live sound, so there is no file to open, and the answer is empty and not
    // test.wav. The next row is the same with a blank after -o and another option before it.
    QTest::newRow("real-time output")      << false << ""      << ""           << "\n-odac" << "";
    QTest::newRow("dac after a blank")     << false << ""      << ""           << "\n-W -o dac" << "";
    QTest::newRow("name then options")     << false << ""      << ""           << "\n-o out.wav -W" << "out.wav";
    QTest::newRow("name with dashes")      << false << ""      << ""           << "\n-omy-take.wav" << "my-take.wav";
    QTest::newRow("long form")             << false << ""      << ""           << "\n--output=o.wav" << "o.wav";
    // The flag holds an "o" after its dashes but is not an output option, so the name stays
    // test.wav and does not become something cut from the macro.
    QTest::newRow("macro flag")            << false << ""      << ""           << "\n--omacro:X=1" << "test.wav";
    // Here the options stand on the same line as the opening tag, without a line break before
    // them, and the expected name shows that an -o there is not taken.
    QTest::newRow("leading -o")            << false << ""      << ""           << "-o x.wav" << "test.wav";
    QTest::newRow("no output option")      << false << ""      << ""           << "\n-W -d\n" << "test.wav";
    QTest::newRow("no options section")    << false << ""      << ""           << "" << "test.wav";
    QTest::newRow("sfdir before option")   << true  << "/snd"  << ""           << "\n-o out.wav" << "/snd/out.wav";
    QTest::newRow("absolute option")       << true  << "/snd"  << ""           << "\n-o /r/out.wav" << "/r/out.wav";
    QTest::newRow("sfdir before test.wav") << true  << "/snd"  << ""           << "" << "/snd/test.wav";
    // clang-format on
}

void tst_TonelithOutside::renderedFileName()
{
    QFETCH(bool, sfdirActive);
    QFETCH(QString, sfdir);
    QFETCH(QString, currentAudio);
    QFETCH(QString, options);
    QFETCH(QString, expected);
    Tonelith *window = m_fixture.sharedWindow();
    window->options()->sfdirActive = sfdirActive;
    window->options()->sfdir = sfdir;
    window->setCurrentAudioFile(currentAudio);
    QVERIFY(window->makeNewPage(m_fixture.files.filePath(QStringLiteral("r.csd")),
                                csdWithOptions(options)));
    // The test creates none of the expected files, so the name must be worked out without looking
    // for the file. Whether it exists matters to the editor and player actions, which
    // renderNotAvailable checks.
    QCOMPARE(window->outsidePrograms()->renderedAudioFile(), expected);
}

void tst_TonelithOutside::renderedFileToProgram_data()
{
    QTest::addColumn<bool>("player");
    QTest::addColumn<QString>("program"); // %P an executable script, %F a plain file
    QTest::addColumn<bool>("started");    // false: the desktop opens the file
    for (const bool player : {false, true}) {
        const char *who = player ? "player" : "editor";
        QTest::addRow("%s: executable", who) << player << "%P" << true;
        QTest::addRow("%s: empty setting", who) << player << "" << false;
        QTest::addRow("%s: missing program", who) << player << "/no/such/editor" << false;
        QTest::addRow("%s: not executable", who) << player << "%F" << false;
    }
}

// The setting under test gets the row's program, and the other of the two gets one that can run.
// Should the player action read the editor's setting, or the other way round, the rows that expect
// the desktop would show a start.
void tst_TonelithOutside::renderedFileToProgram()
{
    QFETCH(bool, player);
    QFETCH(QString, program);
    QFETCH(bool, started);
    Tonelith *window = m_fixture.sharedWindow();
    const QString executable = m_fixture.files.filePath(QStringLiteral("wave-program"));
    QVERIFY(writeProgram(executable));
    const QString plain = m_fixture.writeFile(QStringLiteral("plain"), "text\n");
    program.replace(QStringLiteral("%P"), executable).replace(QStringLiteral("%F"), plain);
    const QString take = m_fixture.writeFile(QStringLiteral("take.wav"), silentWav(0.01));
    window->options()->sfdirActive = false;
    (player ? window->options()->waveplayer : window->options()->waveeditor) = program;
    (player ? window->options()->waveeditor : window->options()->waveplayer) = executable;
    window->setCurrentAudioFile(take);
    RecordingLauncher *recorder = installRecorder();
    (player ? window->mainActions()->externalPlayerAct : window->mainActions()->externalEditorAct)
        ->trigger();
    QVERIFY(m_fixture.prompts.isEmpty());
    if (started) {
        QCOMPARE(recorder->starts.size(), 1);
        QCOMPARE(recorder->starts[0].program, program);
        QCOMPARE(recorder->starts[0].arguments, QStringList{take});
        QVERIFY(recorder->urls.isEmpty());
    } else {
        // A setting that names nothing runnable must not be tried at all: the file goes to the
        // desktop as a local address, and no box appears.
        QVERIFY(recorder->starts.isEmpty());
        QCOMPARE(recorder->urls, QList<QUrl>{QUrl::fromLocalFile(take)});
    }
}

// Each of the four programs gets the same four cases. In the first the program can be run but its
// start fails, and although the desktop would open the file, a box is expected; the desktop stands
// in only for a program that is missing or not set.
void tst_TonelithOutside::programNotStarted_data()
{
    QTest::addColumn<QString>("role");    // the program of the External tab
    QTest::addColumn<QString>("program"); // %P an executable script
    QTest::addColumn<bool>("startFails");
    QTest::addColumn<bool>("desktopOpens");
    QTest::addColumn<QString>("reason"); // said in a box; empty: in the status bar
    for (const char *role : {"wave editor", "wave player", "PDF viewer", "browser"}) {
        // clang-format off
        QTest::addRow("%s: start fails", role)
            << role << "%P" << true << true << "execvp: Permission denied";
        QTest::addRow("%s: missing, the desktop stands in", role)
            << role << "/no/such/program" << false << true << "";
        QTest::addRow("%s: missing, nor the desktop", role)
            << role << "/no/such/program" << false << false << "there is no such file";
        QTest::addRow("%s: none set, nor the desktop", role)
            << role << "" << false << false << "it has no application for it";
        // clang-format on
    }
}

// Whichever outside program the window hands a file or an address to, one that does not start
// is named in the window with the reason; so is a file or address nothing opens.
void tst_TonelithOutside::programNotStarted()
{
    QFETCH(QString, role);
    QFETCH(QString, program);
    QFETCH(bool, startFails);
    QFETCH(bool, desktopOpens);
    QFETCH(QString, reason);
    Tonelith *window = m_fixture.sharedWindow();
    const QString executable = m_fixture.files.filePath(QStringLiteral("outside-program"));
    QVERIFY(writeProgram(executable));
    program.replace(QStringLiteral("%P"), executable);
    const QString take = m_fixture.writeFile(QStringLiteral("take.wav"), silentWav(0.01));
    window->options()->sfdirActive = false;
    window->setCurrentAudioFile(take);
    RecordingLauncher *recorder = installRecorder();
    recorder->result = startFails ? 1 : 0;
    recorder->opens = desktopOpens;
    // Cleared so that the status message read below can come only from this row's action.
    window->statusBar()->clearMessage();
    if (role == QLatin1String("wave editor")) {
        window->options()->waveeditor = program;
        window->mainActions()->externalEditorAct->trigger();
    } else if (role == QLatin1String("wave player")) {
        window->options()->waveplayer = program;
        window->mainActions()->externalPlayerAct->trigger();
    } else if (role == QLatin1String("PDF viewer")) {
        window->options()->pdfviewer = program;
        window->openQuickRef();
    } else {
        window->options()->browser = program;
        window->openExternalBrowser(QUrl(QStringLiteral("https://csound.com/")));
    }
    // What the program or the desktop was given.
    QString target;
    // The messages show a file as a plain path and not as a file: address, so a local address is
    // turned back into a path before the texts are compared.
    if (!recorder->starts.isEmpty())
        target = recorder->starts[0].arguments.value(0);
    else if (!recorder->urls.isEmpty())
        target = recorder->urls[0].isLocalFile() ? recorder->urls[0].toLocalFile()
                                                 : recorder->urls[0].toString();
    // An empty target would be found in any text, and the checks below would then say nothing.
    QVERIFY(!target.isEmpty());
    if (reason.isEmpty()) {
        // The desktop stood in: the status bar says for which program, and why.
        QVERIFY(m_fixture.prompts.isEmpty());
        const QString status = window->statusBar()->currentMessage();
        QVERIFY2(status.contains(role) && status.contains(program)
                     && status.contains(QStringLiteral("there is no such file"))
                     && status.contains(target),
                 qPrintable(status));
        return;
    }
    QCOMPARE(m_fixture.prompts.size(), 1);
    // The box names the role, the program and the reason. The target is named when nothing opened
    // it, but not when the program itself failed to start, where the box is about the program.
    const PromptRequest &box = m_fixture.prompts[0];
    QCOMPARE(box.kind, PromptRequest::Warning);
    QVERIFY2(box.text.contains(role) && box.text.contains(program) && box.text.contains(reason),
             qPrintable(box.text));
    // The target nothing opened is named.
    QCOMPARE(box.text.contains(target), !startFails);
}

void tst_TonelithOutside::whyNotRunnable_data()
{
    QTest::addColumn<QString>("program"); // %D a folder, %F a plain file, %P an executable
    QTest::addColumn<QString>("why");
    // clang-format off
    QTest::addRow("executable")     << "%P"               << "";
    // A name without a slash is looked up on the PATH, whereas the other rows give a path that is
    // looked at directly. The two kinds of missing program have different reasons.
    QTest::addRow("on the PATH")    << "sh"               << "";
    QTest::addRow("missing file")   << "/no/such/program" << "there is no such file";
    QTest::addRow("a folder")       << "%D"               << "it is a folder";
    QTest::addRow("not executable") << "%F"               << "it is not an executable file";
    QTest::addRow("not on the PATH") << "no-such-program-of-tonelith" << "no program of that name is on the PATH";
    // clang-format on
}

void tst_TonelithOutside::whyNotRunnable()
{
    QFETCH(QString, program);
    QFETCH(QString, why);
    const QString executable = m_fixture.files.filePath(QStringLiteral("runnable"));
    QVERIFY(writeProgram(executable));
    const QString plain = m_fixture.writeFile(QStringLiteral("plain"), "text\n");
    program.replace(QStringLiteral("%P"), executable)
        .replace(QStringLiteral("%F"), plain)
        .replace(QStringLiteral("%D"), m_fixture.files.path());
    // The leading :: is needed because this test has the same name as the function it checks, and
    // inside the class the member would be found first. An empty reason means that the program can
    // run, and isRunnableProgram must agree with that.
    QCOMPARE(::whyNotRunnable(program), why);
    QCOMPARE(isRunnableProgram(program), why.isEmpty());
}

// The real launcher says why a program did not start.
void tst_TonelithOutside::launcherSaysWhy()
{
    const QString plain = m_fixture.writeFile(QStringLiteral("plain"), "text\n");
    Launcher launcher;
    QString why;
    // The file is plain text without the right to execute, so the system refuses to run it. Only
    // part of the reason is compared.
    QCOMPARE(launcher.startProcess(plain, {}, m_fixture.files.path(), &why), 1);
    QVERIFY2(why.contains(QStringLiteral("denied")), qPrintable(why));
}

void tst_TonelithOutside::renderNotAvailable_data()
{
    QTest::addColumn<bool>("player");
    QTest::addColumn<QString>("options");
    QTest::newRow("editor, real-time output") << false << "\n-odac";
    QTest::newRow("player, real-time output") << true << "\n-odac";
    QTest::newRow("editor, not rendered yet") << false << "\n-o never-rendered.wav";
}

// Live output has no file name at all, while the third row has a name but no file under it; both
// end in the same box. Nothing may be started and nothing handed to the desktop, since there is no
// file to give them.
void tst_TonelithOutside::renderNotAvailable()
{
    QFETCH(bool, player);
    QFETCH(QString, options);
    Tonelith *window = m_fixture.sharedWindow();
    window->options()->sfdirActive = false;
    QVERIFY(window->makeNewPage(m_fixture.files.filePath(QStringLiteral("n.csd")),
                                csdWithOptions(options)));
    RecordingLauncher *recorder = installRecorder();
    (player ? window->mainActions()->externalPlayerAct : window->mainActions()->externalEditorAct)
        ->trigger();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Critical);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("Could not find rendered file. Please render before calling "
                            "external %1.")
                 .arg(player ? QStringLiteral("player") : QStringLiteral("editor")));
    QVERIFY(recorder->starts.isEmpty());
    QVERIFY(recorder->urls.isEmpty());
}

void tst_TonelithOutside::quickReference_data()
{
    QTest::addColumn<bool>("viewer");
    QTest::newRow("desktop") << false;
    QTest::newRow("configured viewer") << true;
}

// Opens the PDF twice and compares the paths, once through a configured viewer and once through
// the desktop. The path is read from the recorded arguments in the first case and from the
// recorded address in the second.
void tst_TonelithOutside::quickReference()
{
    QFETCH(bool, viewer);
    Tonelith *window = m_fixture.sharedWindow();
    const QString program = m_fixture.files.filePath(QStringLiteral("pdf-viewer"));
    QVERIFY(writeProgram(program));
    window->options()->pdfviewer = viewer ? program : QString();
    RecordingLauncher *recorder = installRecorder();
    window->mainActions()->openQuickRefAct->trigger();
    QString pdf;
    if (viewer) {
        QCOMPARE(recorder->starts.size(), 1);
        QCOMPARE(recorder->starts[0].program, program);
        QCOMPARE(recorder->starts[0].arguments.size(), 1);
        pdf = recorder->starts[0].arguments[0];
    } else {
        QCOMPARE(recorder->urls.size(), 1);
        pdf = recorder->urls[0].toLocalFile();
    }
    // The first bytes show that a real PDF is on disk, where an outside program can read it.
    QVERIFY(readFile(pdf).startsWith("%PDF"));
    // Copied out once: a second look opens the same copy.
    window->openQuickRef();
    QCOMPARE(viewer ? recorder->starts.last().arguments.value(0)
                    : recorder->urls.last().toLocalFile(),
             pdf);
}

void tst_TonelithOutside::onlinePages_data()
{
    QTest::addColumn<QString>("action"); // the action's text without "&"
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("boxTitle");
    // clang-format off
    QTest::newRow("report a bug")   << "Report a Tonelith Bug" << "https://github.com/tonelith/tonelith/issues/new" << "";
    QTest::newRow("Csound bug")     << "Report a Csound Bug" << "https://github.com/csound/csound/issues/new" << "";
    QTest::newRow("donate")         << "Donate to Tonelith" << "https://github.com/sponsors/tonelith" << "";
    QTest::newRow("manual online")  << "Csound Manual Online" << "https://csound.com/docs/manual/index.html" << "";
    QTest::newRow("documentation")  << "Tonelith Documentation (online)" << "https://github.com/tonelith/tonelith/wiki" << "";
    QTest::newRow("manual archive") << "Download Csound Manual"
        << "https://github.com/csound/manual/releases/download/6.18.0/Csound6.18.0_manual_html.zip"
        << "Tonelith";
    // clang-format on
}

void tst_TonelithOutside::onlinePages()
{
    QFETCH(QString, action);
    QFETCH(QString, address);
    QFETCH(QString, boxTitle);
    Tonelith *window = m_fixture.sharedWindow();
    // With no browser set, addresses go to the desktop, which is why they are expected among the
    // recorded addresses and not among the starts.
    window->options()->browser.clear();
    RecordingLauncher *recorder = installRecorder();
    QAction *found = nullptr;
    for (QAction *candidate : window->findChildren<QAction *>()) {
        // The & marks the key in a menu text and is not part of the name. text() returns a copy,
        // so removing the mark here does not change the menu.
        if (candidate->text().remove(QLatin1Char('&')) == action)
            found = candidate;
    }
    QVERIFY2(found, qPrintable(action));
    found->trigger();
    QCOMPARE(recorder->urls, QList<QUrl>{QUrl(address)});
    QVERIFY(recorder->starts.isEmpty());
    // Only the manual's archive needs a further step from the user, so it is the one row with a
    // box, which says where to enter the folder.
    if (boxTitle.isEmpty()) {
        QVERIFY(m_fixture.prompts.isEmpty());
    } else {
        QCOMPARE(m_fixture.prompts.size(), 1);
        QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Information);
        QCOMPARE(m_fixture.prompts[0].title, boxTitle);
        QCOMPARE(m_fixture.prompts[0].text,
                 QStringLiteral("Unzip the manual to any location and set that path as the "
                                "Html Doc Directory on the Environment tab of the Configuration "
                                "window."));
    }
}

// With empty settings and no examples installed with the program, the Csound manual's
// examples fill the Examples menu: its plain .csd files (the gzipped ones left out) and its
// folders; an example opens and plays, and "Open Examples Folder" opens the manual's folder.
void tst_TonelithOutside::manualExamplesStandIn()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString manual = window->manualExamplesDir();
    if (manual.isEmpty())
        QSKIP("the Csound manual (package csound-doc) is not installed");
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath()
                               + QStringLiteral("/../share/tonelith/examples")));
    QCOMPARE(QDir::cleanPath(window->getExamplePath(QString())), manual);
    // The manual's folders, then one submenu per first letter of its examples.
    const QStringList subfolders = QDir(manual).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QHash<QString, QAction *> entries;
    QStringList folders;
    for (QAction *entry : window->mainActions()->examplesMenu->actions()) {
        // The manual's folders are asked for first, so a folder with a name of one letter would
        // not be mistaken for a letter's submenu. What remains is either such a submenu or an
        // entry directly in the menu.
        if (entry->menu() && subfolders.contains(entry->text())) {
            folders << entry->text();
        } else if (entry->menu()) {
            QVERIFY2(entry->text().size() == 1, qPrintable(entry->text()));
            for (QAction *example : entry->menu()->actions()) {
                QVERIFY(example->text().startsWith(entry->text(), Qt::CaseInsensitive));
                entries.insert(example->text(), example);
            }
        } else if (!entry->isSeparator()) {
            entries.insert(entry->text(), entry);
        }
    }
    // Both lists keep their order, so this checks that the folders are complete and in the order
    // of the folder listing.
    QCOMPARE(folders, subfolders);
    QVERIFY(entries.contains(QStringLiteral("adsr.csd")));
    QCOMPARE(entries.value(QStringLiteral("adsr.csd"))->data().toString(),
             manual + QStringLiteral("/adsr.csd"));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        QVERIFY2(!it.key().endsWith(QLatin1String(".gz")), qPrintable(it.key()));
    QVERIFY(entries.contains(QStringLiteral("Open Examples Folder")));

    // The file's bytes are kept from before the run, to be compared once the example has been
    // opened, played and stopped.
    const QByteArray example = readFile(manual + QStringLiteral("/adsr.csd"));
    entries.value(QStringLiteral("adsr.csd"))->trigger();
    QCOMPARE(current()->getFileName(), manual + QStringLiteral("/adsr.csd"));
    window->play();
    QTRY_VERIFY_WITH_TIMEOUT(current()->isRunning(), waitLimitMs);
    window->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!current()->isRunning(), waitLimitMs);
    QCOMPARE(readFile(manual + QStringLiteral("/adsr.csd")), example); // run from a copy

    // Installed after the run, just before the entry that opens the folder, so the one address
    // expected below can come only from that entry.
    RecordingLauncher *recorder = installRecorder();
    m_fixture.prompts.clear();
    entries.value(QStringLiteral("Open Examples Folder"))->trigger();
    QCOMPARE(recorder->urls.size(), 1);
    QCOMPARE(QDir::cleanPath(recorder->urls.constFirst().toLocalFile()), manual);
    QVERIFY(m_fixture.prompts.isEmpty());
}

// Without any examples folder, "Open Examples Folder" says so and opens nothing.
void tst_TonelithOutside::noExamplesFolderToOpen()
{
    Tonelith *window = m_fixture.makeWindow();
    RecordingLauncher *recorder = installRecorder();
    QTemporaryDir manual; // a manual without examples
    // The examples of the manual are looked for from the help dock's folder, so an empty folder
    // there takes them away. The setting changed next is the other source, and the two checks
    // after it confirm that neither gives a folder.
    window->findChild<DockHelp *>()->docDir = manual.path();
    window->options()->examplePath = manual.filePath(QStringLiteral("missing"));
    QVERIFY(window->manualExamplesDir().isEmpty());
    QVERIFY(!QFileInfo(window->getExamplePath(QString())).isDir());
    m_fixture.prompts.clear();
    window->openExamplesFolder();
    QVERIFY(recorder->urls.isEmpty());
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts.constFirst().kind, PromptRequest::Information);
    QCOMPARE(m_fixture.prompts.constFirst().title, QStringLiteral("Tonelith"));
    // An examples folder of the settings is opened.
    window->options()->examplePath = manual.path();
    // Only the setting has changed since the refusal, so the folder must be looked up again at
    // each call.
    window->openExamplesFolder();
    QCOMPARE(recorder->urls.size(), 1);
    QCOMPARE(QDir::cleanPath(recorder->urls.constFirst().toLocalFile()), manual.path());
}

// A desktop that cannot open the folder (no file manager): the window says so, with the
// folder's path.
void tst_TonelithOutside::examplesFolderNotOpened()
{
    Tonelith *window = m_fixture.makeWindow();
    RecordingLauncher *recorder = installRecorder();
    // A recorder that refuses still writes down the address, so the test can tell a refusal by the
    // desktop from a folder that was not handed over.
    recorder->opens = false;
    QTemporaryDir examples;
    window->options()->examplePath = examples.path();
    m_fixture.prompts.clear();
    window->openExamplesFolder();
    QCOMPARE(recorder->urls.size(), 1);
    QCOMPARE(m_fixture.prompts.size(), 1);
    // Refers to the entry in the fixture's list, so it must not be used after the list is cleared
    // further down.
    const PromptRequest &box = m_fixture.prompts.constFirst();
    QCOMPARE(box.kind, PromptRequest::Warning);
    QCOMPARE(box.title, QStringLiteral("Tonelith"));
    QVERIFY2(box.text.contains(QDir::cleanPath(examples.path())), qPrintable(box.text));
    // The desktop that opens it shows the folder without a word from the window.
    recorder->opens = true;
    m_fixture.prompts.clear();
    window->openExamplesFolder();
    QCOMPARE(recorder->urls.size(), 2);
    QVERIFY(m_fixture.prompts.isEmpty());
}

void tst_TonelithOutside::flossManualEntry()
{
    QDir examples(m_fixture.files.filePath(QStringLiteral("examples")));
    // One folder with the exact name, one that merely begins with the word in small letters, and
    // one that has nothing to do with it: only the first may get the entry for the online manual.
    for (const QString &folder : {QStringLiteral("FLOSS Manual Examples"),
                                  QStringLiteral("floss notes"), QStringLiteral("Other")}) {
        QVERIFY(examples.mkpath(folder));
        QVERIFY(writeFile(examples.filePath(folder + QStringLiteral("/e.csd")), kCsd));
    }
    // The settings object is a temporary that ends with this statement, and its destructor writes
    // the value out, so the path is stored before the window below is made.
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .setValue(QStringLiteral("Options/Environment/examplePath"), examples.path());
    Tonelith *window = m_fixture.makeWindow(); // a start of its own reads the stored path
    RecordingLauncher *recorder = installRecorder();
    QHash<QString, QMenu *> menus;
    for (QAction *entry : window->mainActions()->examplesMenu->actions()) {
        if (entry->menu())
            menus.insert(entry->text(), entry->menu());
    }
    // The examples folder holds only folders and no .csd of its own, so there is one submenu for
    // each and none for single letters.
    QCOMPARE(menus.size(), 3);
    const QList<QAction *> floss = menus.value(QStringLiteral("FLOSS Manual Examples"))->actions();
    // The entry for the online manual, a separator and the folder's one example.
    QCOMPARE(floss.size(), 3);
    QCOMPARE(floss[0]->text(), QStringLiteral("Read FLOSS Manual Online"));
    QVERIFY(floss[1]->isSeparator());
    QCOMPARE(floss[2]->text(), QStringLiteral("e.csd"));
    for (const QString &other : {QStringLiteral("floss notes"), QStringLiteral("Other")}) {
        const QList<QAction *> entries = menus.value(other)->actions();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0]->text(), QStringLiteral("e.csd"));
    }
    floss[0]->trigger();
    QCOMPARE(recorder->urls, QList<QUrl>{QUrl(QStringLiteral("https://flossmanual.csound.com/"))});
}

// Makes a main function with an application object that runs the slots of the class. The moc
// output is included below because the class with Q_OBJECT stands in a source file and not in a
// header.
QTEST_MAIN(tst_TonelithOutside)
#include "tst_tonelith_outside.moc"
