/*
 * Tests how Risset finds and runs the risset program, reads its JSON report and turns it into
 * paths, plugin tables and result codes, and also tests the free function which(). Before each
 * test or data row, init() makes an empty temporary folder and cuts PATH down to the system
 * folders; cleanup() puts PATH and the current directory back. Tests that need a working risset
 * call installFake(), adjust the files beside the fake, and only then construct a Risset, because
 * the constructor starts the probe. The fake appends a line to calls.log for a run, which lets
 * tests check what was started and how often. Background variants get their answer through the
 * event loop, so those tests spin it with the QTRY macros.
 */
#include "language/opentryparser.h"
#include "language/risset.h"

#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Debug lines written while one of these lives.
QStringList *g_messages = nullptr;

// Takes messages of whatever severity, since the type is ignored; callers filter the lines by
// their text. Qt message handlers are plain functions without a context argument, hence the global
// pointer to the list.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_messages)
        g_messages->append(message);
}

// Captures Qt messages for the length of a scope. Keep to one at a time: there is a single
// g_messages, and the destructor sets it to null rather than to an earlier recorder's list.
struct MessageRecorder
{
    QStringList lines;
    QtMessageHandler previous;
    MessageRecorder()
    {
        // The list is in place before the handler is installed, so the first message already has
        // somewhere to go.
        g_messages = &lines;
        previous = qInstallMessageHandler(recordMessage);
    }
    ~MessageRecorder()
    {
        // The old handler returns first; messages after this line no longer reach the list, which
        // dies with this object.
        qInstallMessageHandler(previous);
        g_messages = nullptr;
    }
};

} // namespace

// Qt Test calls the private slots itself: initTestCase() once, then init() and cleanup() around
// each test function, and around each row where a slot of the same name ending in _data supplies
// rows.
class tst_Risset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsTheReport();
    void reportsWithoutVersion_data();
    void reportsWithoutVersion();
    void marksTheCatalogue();
    void generatesMissingOpcodesXml();
    void failedGenerationKeepsThePath_data();
    void failedGenerationKeepsThePath();
    void withoutRisset();
    void probesInTheBackground();
    void backgroundProbeWithoutRisset();
    void backgroundProbeEndsWithTheBridge();
    void runsInTheDataDirWithSafePath();
    void neverImportsRissetFromTheCurrentDirectory();
    void whichFindsOnlySafeCandidates_data();
    void whichFindsOnlySafeCandidates();
    void whichInspectsEachDirectoryOnce();
    void pagesAreBuiltFromPlainWords_data();
    void pagesAreBuiltFromPlainWords();
    void documentationInTheBackground_data();
    void documentationInTheBackground();
    void documentationWaited_data();
    void documentationWaited();
    void downloadsWithGit();

private:
    // Puts the fake risset with the given report (placeholder @DIR@: its folder) on PATH.
    void installFake(const QString &reportFixture = QStringLiteral("risset/report.json"));
    // Changes this process's own environment, so it affects both lookups made here and the
    // programs started from here, until cleanup() restores the saved value.
    void setPath(const QString &path) { qputenv("PATH", path.toLocal8Bit()); }

    // Held by pointer so that init() can replace it: each row starts with an empty folder, and
    // reset() deletes the old one with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedPath;
    QString m_savedCurrent;
};

void tst_Risset::initTestCase()
{
    // Switches QStandardPaths to its test locations, so that folders derived from it are not the
    // user's real ones. It has to come before the first such lookup.
    QStandardPaths::setTestModeEnabled(true);
    m_savedPath = qgetenv("PATH");
    m_savedCurrent = QDir::currentPath();
}

void tst_Risset::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Drops whatever PATH the tests were started with, so that a risset installed in, say, a home
    // folder is not picked up by chance.
    setPath(QStringLiteral("/usr/bin:/bin"));
}

void tst_Risset::cleanup()
{
    qputenv("PATH", m_savedPath);
    // Tests may have made the temporary folder the current directory, so the process leaves it
    // before the next line deletes it.
    QDir::setCurrent(m_savedCurrent);
    m_dir.reset();
}

// Must run before the Risset under test is constructed. It leaves root/ without an opcodes.xml,
// and a Risset built in that state generates one, which adds a second run to calls.log; tests that
// want no generation write the file themselves first.
void tst_Risset::installFake(const QString &reportFixture)
{
    const QString dir = m_dir->path();
    QVERIFY(QFile::copy(fixture(QStringLiteral("risset/risset")), dir + "/risset"));
    // A copied file takes the permissions of its source, so the right to execute is set explicitly
    // rather than relied on.
    QVERIFY(QFile::setPermissions(dir + "/risset", ownerExecutable));
    QVERIFY(QFile::copy(fixture(QStringLiteral("risset/plugin-opcodes.xml")),
                        dir + "/plugin-opcodes.xml"));
    QString report = fixtureText(reportFixture);
    QVERIFY(!report.isEmpty());
    // The report must hold absolute paths, and the folder's name is known only now: "@DIR@/html"
    // becomes the html folder inside this test's own temporary folder.
    report.replace(QStringLiteral("@DIR@"), dir);
    QVERIFY(writeFile(dir + "/report.json", report.toUtf8()));
    QVERIFY(QDir(dir).mkpath(QStringLiteral("root")));
    // The temporary folder comes first, so the fake wins over a risset in the system folders.
    setPath(dir + QStringLiteral(":/usr/bin:/bin"));
}

void tst_Risset::readsTheReport()
{
    installFake();
    QVERIFY(writeFile(m_dir->filePath("root/opcodes.xml"), "<opcodes/>"));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    QCOMPARE(risset.version, QStringLiteral("2.9.1"));
    QCOMPARE(risset.rissetScript, m_dir->filePath("risset"));
    QCOMPARE(risset.opcodesXmlPath, m_dir->filePath("root/opcodes.xml"));
    QCOMPARE(risset.htmlDocsDir.path(), m_dir->filePath("html"));
    // Name order, whatever the report's order; a plugin without "installed" is not installed.
    QCOMPARE(risset.installedPlugins, QStringList({"aaa", "bbb"}));
    // The default is true on purpose: a plugin missing from the table would give true and fail, so
    // this shows that it is listed, and listed as not installed.
    QCOMPARE(risset.pluginInstalled.value("mmm", true), false);
    QCOMPARE(risset.pluginInstalled.value("zzz", true), false);
    QCOMPARE(risset.pluginOpcodes.value("zzz"), QStringList({"shared", "zop", "myosc"}));
    QCOMPARE(risset.pluginOpcodes.value("mmm"), QStringList({"mop"})); // 7 is no name
    QCOMPARE(risset.pluginOpcodes.value("bbb"), QStringList());
    // Listed by aaa (installed) and zzz (not): it counts installed.
    QCOMPARE(risset.opcodeToPlugin.value("shared"), QStringLiteral("aaa"));
    QCOMPARE(risset.opcodeToPlugin.value("zop"), QStringLiteral("zzz"));
    // The file existed: nothing was generated.
    QFile calls(m_dir->filePath("calls.log"));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    // One line is one run: the probe alone. A generation would have added a second line.
    QCOMPARE(calls.readAll().count('\n'), 1);
}

void tst_Risset::reportsWithoutVersion_data()
{
    // The first row lists an installed plugin, and the test still expects empty plugin tables:
    // without a usable version nothing else in the report counts.
    QTest::addColumn<QByteArray>("report");
    // clang-format off
    QTest::addRow("empty version") << QByteArray(R"({"version": "", "rissetroot": "/tmp",
                                                   "plugins": {"aaa": {"installed": true}}})");
    QTest::addRow("no version")    << QByteArray(R"({"plugins": {}})");
    QTest::addRow("not JSON")      << QByteArray("Traceback (most recent call last):");
    // Valid JSON, but the version is a number where a string is expected, so it counts as no
    // version.
    QTest::addRow("a number")      << QByteArray(R"({"version": 2})");
    // clang-format on
}

void tst_Risset::reportsWithoutVersion()
{
    QFETCH(QByteArray, report);
    installFake();
    // Replaces the report that installFake() wrote, before the constructor asks for it.
    QVERIFY(writeFile(m_dir->filePath("report.json"), report));
    Risset risset(QStringLiteral("python"));
    QVERIFY(!risset.isInstalled);
    QVERIFY(risset.installedPlugins.isEmpty());
    QVERIFY(risset.opcodeToPlugin.isEmpty());
    // 3 is the code for "risset is not installed", as in withoutRisset(); a run that was tried and
    // failed gives 1 instead.
    QCOMPARE(risset.generateOpcodesXml(), 3);
}

void tst_Risset::marksTheCatalogue()
{
    installFake();
    // Real plugin entries are needed here, since their names are looked up below; having the file
    // in place also keeps the constructor from generating one.
    QVERIFY(QFile::copy(fixture("risset/plugin-opcodes.xml"), m_dir->filePath("root/opcodes.xml")));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    OpEntryParser catalogue(fixture(QStringLiteral("opcodes-small.xml")));
    catalogue.parseOpcodesXml(risset.opcodesXmlPath);
    catalogue.sortOpcodes();
    // Asking for the names before marking matters: if markOpcodeTree() left the cached list as it
    // was, the second call would still return "zop" and the test would fail.
    const QStringList before = catalogue.opcodeNameList(); // fills the cache
    QVERIFY(before.contains("zop"));
    risset.markOpcodeTree(&catalogue);
    const QStringList names = catalogue.opcodeNameList();
    QVERIFY(names.contains("shared")); // aaa is installed
    QVERIFY(names.contains("onlya"));
    QVERIFY(!names.contains("zop")); // only in zzz
    QVERIFY(!names.contains("mop")); // mmm says nothing: not installed
    // Opcodes of plugins that are not installed leave the list of names but stay known to the
    // parser, so isOpcode() still accepts them.
    QVERIFY(catalogue.isOpcode("zop"));
    QVERIFY(catalogue.isOpcode("mop"));
    // Built in and also listed by zzz: the built-in entry stays, the plugin's goes.
    QCOMPARE(names.count("myosc"), 1);
    QVERIFY(names.contains("tri"));
}

void tst_Risset::generatesMissingOpcodesXml()
{
    installFake();
    const QString generated = m_dir->filePath("root/opcodes.xml");
    QVERIFY(!QFile::exists(generated));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    QCOMPARE(risset.opcodesXmlPath, generated);
    QVERIFY(QFile::exists(generated));
    OpEntryParser catalogue(fixture(QStringLiteral("opcodes-small.xml")));
    catalogue.parseOpcodesXml(risset.opcodesXmlPath);
    QVERIFY(catalogue.isOpcode("onlya"));
    // If the log cannot be opened this yields an empty string, and the check below then fails
    // instead of passing unnoticed.
    const QString calls = QString::fromUtf8([&] {
        QFile f(m_dir->filePath("calls.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // The arguments are the last field of a log line, so the leading "|" and the closing line feed
    // pin down the whole argument list: an extra option at either end would not match.
    QVERIFY2(calls.contains("|--debug dev --outfile " + generated + " opcodesxml\n"),
             qPrintable(calls));
}

void tst_Risset::failedGenerationKeepsThePath_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("cannot start") << "start";
    QTest::addRow("exit 3") << "exit";
    QTest::addRow("crash") << "crash";
}

void tst_Risset::failedGenerationKeepsThePath()
{
    QFETCH(QString, how);
    installFake();
    // With the file present the constructor generates nothing, so the call at the end of the test
    // is the first attempt.
    QVERIFY(writeFile(m_dir->filePath("root/opcodes.xml"), "<opcodes/>"));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    const QString kept = QStringLiteral("/elsewhere/opcodes.xml");
    // A path that generation would not produce itself, so that an overwritten value can be told
    // from a kept one.
    risset.opcodesXmlPath = kept;
    if (how == "start") {
        // Swapped only after the constructor has run: the probe needs the working script, and just
        // the later start is to fail.
        risset.rissetScript = m_dir->filePath("no-such-risset");
    } else if (how == "exit") {
        // The exit code 3 of the program is not passed on: generateOpcodesXml() answers 1 for each
        // of the three failures, which keeps it apart from its own 3.
        QVERIFY(writeFile(m_dir->filePath("dev-exit"), "3"));
    } else {
        QVERIFY(writeFile(m_dir->filePath("dev-crash"), ""));
    }
    QCOMPARE(risset.generateOpcodesXml(), 1);
    QCOMPARE(risset.opcodesXmlPath, kept);
}

void tst_Risset::withoutRisset()
{
    // No risset on PATH and no risset module for Python.
    Risset risset(QStringLiteral("/usr/bin/python3"));
    QVERIFY(!risset.isInstalled);
    QVERIFY(risset.rissetScript.isEmpty());
    QCOMPARE(risset.pythonExe, QStringLiteral("/usr/bin/python3"));
    QCOMPARE(risset.generateOpcodesXml(), 3);
    QCOMPARE(risset.generateDocumentation(), 3);
    // The variant with a callback reports the missing risset through its return value as well, at
    // once.
    QCOMPARE(risset.generateDocumentation([](int) {}), 3);
    QVERIFY(risset.htmlManpage("anything").isEmpty());
    QVERIFY(risset.findHtmlDocumentation().isEmpty());
    // Not on PATH by its bare name either.
    setPath(QStringLiteral("/nowhere"));
    Risset bare(QStringLiteral("python3"));
    QVERIFY(!bare.isInstalled);
    // A name that cannot be found on PATH is kept as given, not emptied.
    QCOMPARE(bare.pythonExe, QStringLiteral("python3"));
}

// The window's way: the constructor returns before the answer, which then reads as the
// waiting constructor's does.
void tst_Risset::probesInTheBackground()
{
    installFake();
    // Declared before the Risset, and so destroyed after it: the callback holds a reference to
    // this counter.
    int calls = 0;
    Risset risset(QStringLiteral("python"), [&calls] { ++calls; });
    // No event loop has run since the constructor, so the answer cannot have been delivered yet,
    // however fast the program was.
    QVERIFY(!risset.probed);
    QVERIFY(!risset.isInstalled);
    // Spins the event loop while waiting, which the answer needs in order to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
    QVERIFY(risset.probed);
    Risset waited(QStringLiteral("python"));
    QVERIFY(waited.probed);
    QVERIFY(risset.isInstalled);
    QCOMPARE(risset.version, waited.version);
    QCOMPARE(risset.rissetScript, waited.rissetScript);
    QCOMPARE(risset.rissetRoot, waited.rissetRoot);
    QCOMPARE(risset.installedPlugins, waited.installedPlugins);
    QCOMPARE(risset.opcodeToPlugin, waited.opcodeToPlugin);
    QCoreApplication::sendPostedEvents(); // a second call queued would come now
    QCOMPARE(calls, 1);
}

void tst_Risset::backgroundProbeWithoutRisset()
{
    // Neither the script nor the module: the answer still comes, once.
    int calls = 0;
    Risset risset(QStringLiteral("/usr/bin/python3"), [&calls] { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
    QVERIFY(risset.probed);
    QVERIFY(!risset.isInstalled);
    QVERIFY(risset.rissetScript.isEmpty());
    QCOMPARE(risset.pythonExe, QStringLiteral("/usr/bin/python3"));
    // A Python that is not there: answered too.
    setPath(QStringLiteral("/nowhere"));
    int nameCalls = 0;
    Risset byName(QStringLiteral("python3"), [&nameCalls] { ++nameCalls; });
    QCOMPARE(nameCalls, 0); // nothing to run, and still not from inside the constructor
    QTRY_COMPARE_WITH_TIMEOUT(nameCalls, 1, waitLimitMs);
    QVERIFY(!byName.isInstalled);
    int bareCalls = 0;
    // Given by its full path this time, so that a missing file is tried as well as a name that
    // PATH does not have.
    Risset bare(QStringLiteral("/nowhere/python3"), [&bareCalls] { ++bareCalls; });
    QCOMPARE(bareCalls, 0); // not from inside the constructor
    QTRY_COMPARE_WITH_TIMEOUT(bareCalls, 1, waitLimitMs);
    QVERIFY(!bare.isInstalled);
}

void tst_Risset::backgroundProbeEndsWithTheBridge()
{
    // A Risset that does not answer for half a minute: the bridge goes first, ends it rather
    // than waiting for it, and is never called back.
    const QString dir = m_dir->path();
    // Holds the process number of the shell running the script, written before it sleeps; it tells
    // the test that the probe is really under way.
    const QString pidFile = dir + QStringLiteral("/probe.pid");
    const QString doneFile = dir + QStringLiteral("/probe.done");
    QVERIFY(writeFile(dir + "/risset",
                      "#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nsleep 30\ntouch '"
                          + doneFile.toUtf8() + "'\n",
                      ownerExecutable));
    setPath(dir + QStringLiteral(":/usr/bin:/bin"));
    int calls = 0;
    // Declared outside the block because it is checked after the Risset has been destroyed at the
    // block's end.
    qint64 pid = 0;
    {
        Risset risset(QStringLiteral("python"), [&calls] { ++calls; });
        QVERIFY(!risset.probed);
        // While the file is missing or still empty the text converts to 0, so the loop goes on
        // until a real process number is there. Without this wait the block could end before the
        // script had started.
        QTRY_VERIFY_WITH_TIMEOUT((pid = readFile(pidFile).trimmed().toLongLong()) > 0, waitLimitMs);
    }
    // A process that has ended but was not waited for keeps its entry under /proc on Linux, so a
    // missing entry shows both that it ended and that it was reaped.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))); // ended and reaped
    // The script makes this file only after its full 30 seconds of sleep.
    QVERIFY(!QFileInfo::exists(doneFile));                            // not waited for
    QCoreApplication::sendPostedEvents(); // a call queued for the bridge would come now
    QCOMPARE(calls, 0);
}

void tst_Risset::runsInTheDataDirWithSafePath()
{
    installFake();
    // The current directory is deliberately a different one from the data directory, so the logged
    // folder shows where Risset started the program, not what it inherited.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    const QString dataDir = Risset::dataDir();
    QVERIFY(dataDir.endsWith("/tonelith"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask keeps the owner, group and other bits and drops the separate "User" flags that Qt
    // also reports. Equality then means that the owner has full access and nobody else has any.
    QCOMPARE(QFile::permissions(dataDir) & (ownerExecutable | others), ownerExecutable);
    QCOMPARE(risset.localDocsDir.path(), dataDir + "/risset-docs");
    QFile calls(m_dir->filePath("calls.log"));
    QVERIFY(calls.open(QIODevice::ReadOnly));
    // Only the first run is read, which is the probe; generating opcodes.xml logs a further line.
    // A line has the form folder|1|info --full, so it splits into three fields.
    const QList<QByteArray> fields = calls.readLine().trimmed().split('|');
    QCOMPARE(fields.size(), 3);
    // Compared in canonical form, because a symbolic link on the way can give one folder two
    // spellings.
    QCOMPARE(QDir(QString::fromUtf8(fields.at(0))).canonicalPath(), QDir(dataDir).canonicalPath());
    QCOMPARE(fields.at(1), QByteArray("1"));
    QCOMPARE(fields.at(2), QByteArray("info --full"));
}

void tst_Risset::neverImportsRissetFromTheCurrentDirectory()
{
    // A module that leaves a marker when imported, in the program's current directory and in
    // the directory the runs start in.
    const QString marker = m_dir->filePath("IMPORTED");
    const QByteArray module = "open(" + QByteArray("'") + marker.toUtf8() + "', 'w').close()\n";
    QVERIFY(writeFile(m_dir->filePath("risset.py"), module));
    // The module is planted before any Risset exists in this test, so the data directory may not
    // be there yet.
    QVERIFY(QDir().mkpath(Risset::dataDir()));
    const QString planted = Risset::dataDir() + "/risset.py";
    QVERIFY(writeFile(planted, module));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Without the safe path, Python would import it from the start directory.
    {
        // A control run: it proves that the planted module is importable and does leave its
        // marker, without which the final check would pass for the wrong reason.
        QProcess python;
        python.setWorkingDirectory(m_dir->path());
        python.start("/usr/bin/python3", {"-m", "risset"});
        QVERIFY(python.waitForFinished(waitLimitMs));
        QVERIFY(QFile::exists(marker));
        // Cleared so that a marker found at the end can only come from the Risset below.
        QVERIFY(QFile::remove(marker));
    }
    Risset risset(QStringLiteral("/usr/bin/python3"));
    // Removed before the checks: a failing QVERIFY returns at once, and this file lies outside the
    // temporary folder, so cleanup() would not delete it and later tests would meet it.
    QFile::remove(planted);
    QVERIFY(!risset.isInstalled);
    QVERIFY(!QFile::exists(marker));
}

void tst_Risset::whichFindsOnlySafeCandidates_data()
{
    QTest::addColumn<QString>("path"); // @DIR@: the temporary folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // The folder holds: bin/prog (executable), plain/prog (not executable), dir/prog/ (a
    // folder), and prog (executable) at its top, which is the current directory.
    // clang-format off
    QTest::addRow("found")            << "@DIR@/plain:@DIR@/dir:@DIR@/bin" << "prog" << "@DIR@/bin/prog";
    // No such file exists; an absolute name is returned as it is, without a search or a check.
    QTest::addRow("absolute name")    << "@DIR@/bin" << "/opt/x/prog" << "/opt/x/prog";
    QTest::addRow("not executable")   << "@DIR@/plain" << "prog" << "fallback";
    QTest::addRow("a folder")         << "@DIR@/dir" << "prog" << "fallback";
    // By Unix custom an empty entry means the current directory, which holds an executable prog
    // here. Getting the fallback shows that the leading and trailing empty entries are skipped.
    QTest::addRow("empty entry")      << ":@DIR@/plain:" << "prog" << "fallback";
    // Both entries would lead to an executable prog from the current directory, so only their
    // being relative rules them out.
    QTest::addRow("relative entry")   << ".:bin" << "prog" << "fallback";
    QTest::addRow("unset")            << "" << "prog" << "";
    // The slash is not doubled in the result.
    QTest::addRow("trailing slash")   << "@DIR@/bin/" << "prog" << "@DIR@/bin/prog";
    // clang-format on
}

void tst_Risset::whichFindsOnlySafeCandidates()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString dir = m_dir->path();
    QDir top(dir);
    QVERIFY(top.mkpath("bin") && top.mkpath("plain") && top.mkpath("dir/prog"));
    QVERIFY(writeFile(dir + "/bin/prog", "#!/bin/sh\n", ownerExecutable));
    QVERIFY(writeFile(dir + "/plain/prog", "#!/bin/sh\n",
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(writeFile(dir + "/prog", "#!/bin/sh\n", ownerExecutable));
    // Makes the relative and empty entries point at real candidates; elsewhere those rows would
    // pass without testing anything.
    QVERIFY(QDir::setCurrent(dir));
    setPath(path.replace("@DIR@", dir));
    QCOMPARE(which(name, QStringLiteral("fallback")), expected.replace("@DIR@", dir));
}

void tst_Risset::whichInspectsEachDirectoryOnce()
{
    // The same folder twice with an empty entry between them: three entries, one of which is to be
    // inspected, once.
    setPath(QStringLiteral("/usr/bin::/usr/bin"));
    MessageRecorder recorder;
    QCOMPARE(which(QStringLiteral("no-such-program-here"), QStringLiteral("fb")),
             QStringLiteral("fb"));
    // The recorder keeps unrelated messages too, so only the lines about inspected candidates are
    // counted.
    QCOMPARE(recorder.lines.filter("Inspecting").size(), 1);
    QVERIFY(recorder.lines.filter("Inspecting").first().endsWith("/usr/bin/no-such-program-here"));
}

void tst_Risset::pagesAreBuiltFromPlainWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("found");
    // clang-format off
    QTest::addRow("an opcode")       << "dict_get" << true;
    QTest::addRow("digits")          << "poly0" << true;
    QTest::addRow("parent folder")   << "../secret" << false;
    QTest::addRow("absolute")        << "/etc/passwd" << false;
    QTest::addRow("dot")             << "a.b" << false;
    QTest::addRow("blank")           << "a b" << false;
    // In many regular expression dialects "$" also matches just before a final line feed, so a
    // pattern ending in it would let this word through.
    QTest::addRow("final line feed") << "dict_get\n" << false;
    QTest::addRow("empty")           << "" << false;
    // A well-formed word for which the test writes no page: the name passes, the file check does
    // not.
    QTest::addRow("missing page")    << "nopage" << false;
    // clang-format on
}

void tst_Risset::pagesAreBuiltFromPlainWords()
{
    QFETCH(QString, word);
    QFETCH(bool, found);
    installFake();
    QVERIFY(writeFile(m_dir->filePath("root/opcodes.xml"), "<opcodes/>"));
    QDir top(m_dir->path());
    QVERIFY(top.mkpath("html/opcodes") && top.mkpath("man"));
    // Pages exist for "a.b" and "a b" too, so an empty answer for them comes from the check of the
    // word and not from a missing file.
    for (const char *name : {"dict_get", "poly0", "a.b", "a b"}) {
        QVERIFY(writeFile(m_dir->filePath(QString("html/opcodes/%1.html").arg(name)), "<p/>"));
        QVERIFY(writeFile(m_dir->filePath(QString("man/%1.md").arg(name)), "# x"));
    }
    // Pages one level up that a "../" name would reach.
    QVERIFY(writeFile(m_dir->filePath("html/secret.html"), "<p/>"));
    QVERIFY(writeFile(m_dir->filePath("secret.md"), "# x"));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    QCOMPARE(risset.htmlManpage(word),
             found ? m_dir->filePath("html/opcodes/" + word + ".html") : QString());
    QCOMPARE(risset.markdownManpage(word),
             found ? m_dir->filePath("man/" + word + ".md") : QString());
}

void tst_Risset::documentationInTheBackground_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::addRow("built") << "" << 0;
    // In the background the callback gets the program's own exit code, here 3, and -1 for a crash;
    // the waiting variant in documentationWaited_data() gives 1 for both.
    QTest::addRow("exit 3") << "makedocs-exit" << 3;
    QTest::addRow("crash") << "makedocs-crash" << -1;
}

void tst_Risset::documentationInTheBackground()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    installFake();
    QVERIFY(writeFile(m_dir->filePath("root/opcodes.xml"), "<opcodes/>"));
    // The fake's behaviour is steered by files beside it: one named makedocs-exit or
    // makedocs-crash makes the documentation run fail in that way.
    if (!how.isEmpty())
        QVERIFY(writeFile(m_dir->filePath(how), "3"));
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    QList<int> results;
    // 0 means only that the run was started; how it ended comes later, through the callback.
    QCOMPARE(risset.generateDocumentation([&results](int code) { results.append(code); }), 0);
    // A running process stays in this list until it has finished, and the list is empty again once
    // the callback has reported.
    QCOMPARE(risset.processes.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, waitLimitMs);
    QCOMPARE(results.first(), expected);
    QVERIFY(risset.processes.isEmpty());
    QCOMPARE(QFile::exists(m_dir->filePath("html/index.html")), expected == 0);
}

void tst_Risset::documentationWaited_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::addRow("built") << "" << 0;
    QTest::addRow("exit 3") << "makedocs-exit" << 1;
    QTest::addRow("crash") << "makedocs-crash" << 1;
    // The run itself succeeds, but the report names a documentation folder that it does not fill,
    // so the index is not found there: code 2.
    QTest::addRow("no index") << "elsewhere" << 2;
}

void tst_Risset::documentationWaited()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    installFake();
    QVERIFY(writeFile(m_dir->filePath("root/opcodes.xml"), "<opcodes/>"));
    if (how == "elsewhere") {
        QString report = fixtureText("risset/report.json");
        // The longer pattern has to go first: once "@DIR@" has been replaced, "@DIR@/html" no
        // longer occurs and the folder would stay html.
        report.replace("@DIR@/html", "@DIR@/other").replace("@DIR@", m_dir->path());
        QVERIFY(writeFile(m_dir->filePath("report.json"), report.toUtf8()));
    } else if (!how.isEmpty()) {
        QVERIFY(writeFile(m_dir->filePath(how), "3"));
    }
    Risset risset(QStringLiteral("python"));
    QVERIFY(risset.isInstalled);
    QCOMPARE(risset.generateDocumentation(), expected);
    QCOMPARE(risset.findHtmlDocumentation().isEmpty(), expected != 0);
}

void tst_Risset::downloadsWithGit()
{
    // A git that notes its arguments, first on PATH.
    const QString log = m_dir->filePath("git.log");
    // "$*" joins the arguments into one line and ">>" appends, so each call leaves one line. The
    // script ends with the status of printf, 0, which counts as success.
    QVERIFY(writeFile(m_dir->filePath("git"),
                      "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" + log.toUtf8() + "'\n",
                      ownerExecutable));
    setPath(m_dir->path() + ":/usr/bin:/bin");
    Risset risset(QStringLiteral("/usr/bin/python3"));
    // This folder does not exist yet, which makes the first download a clone.
    risset.localDocsDir = QDir(m_dir->filePath("docs"));
    QVERIFY(risset.downloadDocumentation());
    QVERIFY(QDir().mkpath(m_dir->filePath("docs")));
    QVERIFY(risset.downloadDocumentation());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two calls give two lines, and splitting after the last line feed adds an empty third part.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).startsWith("clone --depth 1 https://"));
    QVERIFY(lines.at(0).endsWith(" " + m_dir->filePath("docs").toUtf8()));
    QCOMPARE(lines.at(1), "-C " + m_dir->filePath("docs").toUtf8() + " pull --ff-only");
}

// Runs with a QCoreApplication: the event loop that the background tests need is there, but no
// display is required.
QTEST_GUILESS_MAIN(tst_Risset)
#include "tst_risset.moc"
