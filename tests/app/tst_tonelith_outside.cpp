#include "recordinglauncher.h"
#include "windowfixture.h"

#include "app/launcher.h"
#include "app/tonelith.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"

#include <QAction>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                            | QFileDevice::ExeOwner);
    return true;
}

/// `sh -n` on a script: true when it parses.
bool shellParses(const QString &script)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-n"), script}) == 0;
}

/// A mono 16-bit 44.1 kHz WAV of `seconds` of silence.
QByteArray silentWav(double seconds)
{
    const quint32 frames = static_cast<quint32>(seconds * 44100);
    const quint32 dataBytes = frames * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    bytes.append(QByteArray(static_cast<int>(dataBytes), '\0'));
    return bytes;
}

const QByteArray kCsd = "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
                        "<CsScore>\ni 1 0 0.1\n</CsScore>\n</CsoundSynthesizer>\n";

} // namespace

class tst_TonelithOutside : public QObject
{
    Q_OBJECT
private:
    RecordingLauncher *installRecorder()
    {
        auto recorder = std::make_unique<RecordingLauncher>();
        RecordingLauncher *raw = recorder.get();
        m_fixture.window->launcher = std::move(recorder);
        return raw;
    }
    DocumentPage *current() const
    {
        return m_fixture.window->documentPages.value(m_fixture.window->curPage);
    }
    QString flagWords(bool realtime) const
    {
        Options *options = m_fixture.window->m_options;
        const bool remembered = options->rt;
        options->rt = realtime && options->rtUseOptions;
        QStringList words;
        for (const QString &flag : options->generateCmdLineFlagsList())
            words << shellQuote(flag);
        options->rt = remembered;
        return words.join(QLatin1Char(' '));
    }

    WindowFixture m_fixture;

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void shellQuoting_data();
    void shellQuoting();
    void runScriptGolden_data();
    void runScriptGolden();
    void hostileNamesStayData();
    void runInTermThroughLauncher();
    void runInTermCopiesUnsavedText();
    void runInTermFailedStart();
    void utilityInProcess();
    void utilityFlagErrors_data();
    void utilityFlagErrors();
    void utilityInTerminal();
};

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
    const QString csd = QStringLiteral("'csound' %F '%D/a.csd'");
    const QString py = QStringLiteral("'python3' '%D/s.py'");
    const QString orc = QStringLiteral("'csound' %F '%D/o.orc' '%D/o.sco'");
    for (const bool plugins : {false, true}) {
        const char *suffix = plugins ? " plugins" : "";
        QTest::addRow("csd%s", suffix) << "a.csd" << QString() << plugins << csd;
        QTest::addRow("py%s", suffix) << "s.py" << QString() << plugins << py;
        QTest::addRow("orc+sco%s", suffix) << "o.orc" << "o.sco" << plugins << orc;
        QTest::addRow("sco+orc%s", suffix) << "o.sco" << "o.orc" << plugins << orc;
    }
}

void tst_TonelithOutside::runScriptGolden()
{
    QFETCH(QString, document);
    QFETCH(QString, companion);
    QFETCH(bool, pluginDir);
    QFETCH(QString, command);
    Tonelith *window = m_fixture.makeWindow();
    const QString dir = m_fixture.files.path();
    for (const QString &name : {QStringLiteral("a.csd"), QStringLiteral("s.py"),
                                QStringLiteral("o.orc"), QStringLiteral("o.sco")})
        QVERIFY(writeFile(dir + QLatin1Char('/') + name, name == "s.py" ? "print(1)\n" : kCsd));
    window->m_options->csoundExecutable = QStringLiteral("csound ");
    window->m_options->pythonExecutable = QStringLiteral("python3");
    window->m_options->opcode7dir64Active = pluginDir;
    window->m_options->opcode7dir64 = QStringLiteral("/opt/plug ins");
    QVERIFY(window->makeNewPage(dir + QLatin1Char('/') + document, QString::fromUtf8(kCsd)));
    if (!companion.isEmpty())
        current()->setCompanionFileName(dir + QLatin1Char('/') + companion);
    RecordingLauncher *recorder = installRecorder();
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    command.replace(QStringLiteral("%F"), flagWords(true)).replace(QStringLiteral("%D"), dir);
    QString expected = QStringLiteral("#!/bin/sh\n");
    if (pluginDir)
        expected += QStringLiteral("export %1='/opt/plug ins'\n")
                        .arg(QLatin1String(kCsoundPluginDirVariable));
    expected += QStringLiteral("cd '%1'\nprintf '%s\\n' %2\n%3\n").arg(dir, shellQuote(command), command);
    expected += QStringLiteral("echo \"\nPress return to continue\"\ndummy_var=\"\"\n"
                               "read dummy_var\nrm -- \"$0\"\n");
    QCOMPARE(QString::fromUtf8(readFile(script)), expected);
    QVERIFY(shellParses(script));
}

void tst_TonelithOutside::hostileNamesStayData()
{
    Tonelith *window = m_fixture.makeWindow();
    QDir root(m_fixture.files.path());
    const QString folderName = QStringLiteral("a b\"$(touch PWNED)`x'y");
    QVERIFY(root.mkpath(folderName));
    const QString folder = root.filePath(folderName);
    const QString document = folder + QStringLiteral("/s p.csd");
    QVERIFY(writeFile(document, kCsd));
    const QString argvFile = root.filePath(QStringLiteral("argv.txt"));
    const QString fake = root.filePath(QStringLiteral("fakecsound"));
    QVERIFY(writeFile(fake,
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                          + argvFile.toUtf8() + "'\n",
                      true));
    window->m_options->csoundExecutable = fake;
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    RecordingLauncher *recorder = installRecorder();
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    QVERIFY(QFileInfo(script).isAbsolute());
    QCOMPARE(QFileInfo(script).permissions() & 0x0777,
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    QVERIFY(shellParses(script));

    QProcess sh;
    sh.setWorkingDirectory(root.path());
    sh.start(QStringLiteral("sh"), {script});
    QVERIFY(sh.waitForStarted());
    sh.write("\n");
    sh.closeWriteChannel();
    QVERIFY(sh.waitForFinished());
    QCOMPARE(sh.exitCode(), 0);
    const QStringList argv = QString::fromUtf8(readFile(argvFile)).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!argv.isEmpty());
    QCOMPARE(argv.last(), document);
    QVERIFY(!QFileInfo::exists(script));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("PWNED"))));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/PWNED")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("PWNED")));
}

void tst_TonelithOutside::runInTermThroughLauncher()
{
    Tonelith *window = m_fixture.makeWindow();
    QVERIFY(window->makeNewPage(QStringLiteral(":/examples/hello.csd"), QString::fromUtf8(kCsd)));
    window->m_options->terminal = QString();
    RecordingLauncher *recorder = installRecorder();
    window->runAct->setChecked(true);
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
    QVERIFY(!window->runAct->isChecked());
    const QStringList temps = window->tempScriptFiles;
    QCOMPARE(temps.count(script), 1);
    QCOMPARE(temps.size(), 2);
    const QString copy = temps.first();
    QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("TonelithExample-")));
    QVERIFY(readFile(script).contains(shellQuote(copy).toUtf8()));
}

void tst_TonelithOutside::runInTermCopiesUnsavedText()
{
    Tonelith *window = m_fixture.makeWindow();
    QString text = QString::fromUtf8(kCsd) + QStringLiteral("; é ü 音\n");
    QVERIFY(window->makeNewPage(QString(), text));
    RecordingLauncher *recorder = installRecorder();
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    QCOMPARE(window->tempScriptFiles.size(), 2);
    const QString copy = window->tempScriptFiles.first();
    QVERIFY(copy.endsWith(QStringLiteral(".csd")));
    QVERIFY(QString::fromUtf8(readFile(copy)).contains(QStringLiteral("; é ü 音")));
    for (const QString &file : window->tempScriptFiles)
        QFile::remove(file);
}

void tst_TonelithOutside::runInTermFailedStart()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString document = m_fixture.writeFile(QStringLiteral("f.csd"), kCsd);
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    window->m_options->terminal = QStringLiteral("x-terminal-emulator");
    RecordingLauncher *recorder = installRecorder();
    recorder->result = 1;
    window->runAct->setChecked(true);
    window->runInTerm(true);
    QCOMPARE(recorder->starts.size(), 1);
    const QString script = recorder->starts[0].arguments.value(1);
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Error running terminal"));
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("Could not run terminal program: 'x-terminal-emulator'\nArgs: -e %1\n"
                            "Check environment tab in preferences.")
                 .arg(script));
    QVERIFY(!window->runAct->isChecked());
}

void tst_TonelithOutside::utilityInProcess()
{
    Tonelith *window = m_fixture.makeWindow();
    const QString document = m_fixture.writeFile(QStringLiteral("u.csd"), kCsd);
    QVERIFY(window->makeNewPage(document, QString::fromUtf8(kCsd)));
    const QString tone = m_fixture.writeFile(QStringLiteral("tone.wav"), silentWav(0.2));
    const QString out = m_fixture.files.filePath(QStringLiteral("out.txt"));
    window->m_options->useAPI = true;
    window->runUtility(QStringLiteral("-U sndinfo \"%1\" \"%2\" ").arg(tone, out));
    QTRY_VERIFY(current()->getConsole()->toPlainText().contains(QStringLiteral("util sndinfo:")));
    QTRY_VERIFY(current()->getConsole()->toPlainText().contains(
        QStringLiteral("srate 44100, monaural, 16 bit WAV, 0.200 seconds")));

    // Many option words fit.
    QString many = QStringLiteral("-U sndinfo ");
    for (int i = 0; i < 40; ++i)
        many += QStringLiteral("-q ");
    window->runUtility(many + QStringLiteral("\"%1\" \"%2\" ").arg(tone, out));
}

void tst_TonelithOutside::utilityFlagErrors_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("other flag") << "-X sndinfo \"a\" \"b\" "
                                << "Tonelith::runUtility: Error: unexpected flag!";
    QTest::newRow("no quotes") << "-U sndinfo a b " << "Tonelith::runUtility: Error: empty flags";
    QTest::newRow("one name") << "-U sndinfo \"a\" " << "Tonelith::runUtility: Error: empty flags";
}

void tst_TonelithOutside::utilityFlagErrors()
{
    QFETCH(QString, flags);
    QFETCH(QString, logLine);
    Tonelith *window = m_fixture.makeWindow();
    window->m_options->useAPI = true;
    m_fixture.clearLog();
    window->runUtility(flags);
    QVERIFY(m_fixture.logContains(logLine));
    QVERIFY(!m_fixture.logContains(QStringLiteral("util sndinfo")));
}

void tst_TonelithOutside::utilityInTerminal()
{
    Tonelith *window = m_fixture.makeWindow();
    window->m_options->useAPI = false;
    window->m_options->terminal = QStringLiteral("my-term");
    RecordingLauncher *recorder = installRecorder();
    window->runUtility(QStringLiteral("-U sndinfo -x \"in $(x).wav\" \"o'ut.txt\" "));
    QCOMPARE(recorder->starts.size(), 1);
    QCOMPARE(recorder->starts[0].program, QStringLiteral("my-term"));
    const QString script = recorder->starts[0].arguments.value(1);
    QCOMPARE(QFileInfo(script).absolutePath(), QDir::temp().absolutePath());
    QVERIFY(shellParses(script));
    const QString text = QString::fromUtf8(readFile(script));
    QVERIFY(text.contains(QStringLiteral("'-U' 'sndinfo' '-x' 'in $(x).wav' 'o'\\''ut.txt'")));
    QVERIFY(text.endsWith(QStringLiteral("rm -- \"$0\"\n")));
    QVERIFY(!window->tempScriptFiles.contains(script));
    QFile::remove(script);
}

QTEST_MAIN(tst_TonelithOutside)
#include "tst_tonelith_outside.moc"
