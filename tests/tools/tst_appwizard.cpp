/*
 * Drives the standalone application wizard against throwaway folders and checks what it offers,
 * what its message boxes say and what it writes to disk. A typical test writes a document with
 * document(), takes a kit folder from fakeKit() or the project, creates the wizard and calls
 * build(), which fills the fields and runs makeApp(). A prompt handler set in init() records each
 * box in m_prompts, and outcomes() turns that record into short words to compare. The document and
 * its data files have to be on disk before the wizard is created, because its file list is already
 * filled when the constructor returns. Everything lives under m_dir, which init() makes and
 * cleanup() deletes around every test row.
 */
#include "tools/appwizard.h"

#include "base/userprompt.h"
#include "tests/testing.h"
#include "tools/appbuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWizardPage>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Opens the writing end of a FIFO again and again, so that a reader that opens it reads its
/// end at once instead of waiting for ever; counts the openings, each of which needed a reader.
class FifoFeeder
{
public:
    // Starts the thread at once. From then on run() waits in the background until something opens
    // the FIFO for reading, so the FIFO has to exist before the feeder is made.
    explicit FifoFeeder(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] { run(); })
    {}
    // Joins the thread even when a failed check leaves the test early; destroying a std::thread
    // that is still joinable would end the whole program.
    ~FifoFeeder() { stop(); }
    /// How many times the writing end opened while a reader held the FIFO open.
    int openings() const { return m_openings; }
    // Ends the thread and waits for it. It may be called more than once: notRegularFilesSkipped()
    // calls it by hand and the destructor calls it again.
    void stop()
    {
        // After the first join the thread is no longer joinable, so a second call returns here
        // without touching the FIFO.
        if (!m_thread.joinable())
            return;
        // The flag is set before our own reader opens the FIFO. In the other order the thread
        // could wake up, see no flag and count our reader as one of the wizard's.
        m_stop = true;
        // A reader of our own lets a waiting open() return; the loop then sees the flag.
        const int reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        // The reader stays open until the thread has ended. A thread that passed the loop test
        // just before the flag was set still has one open() ahead of it, and that call returns
        // only while a reader exists.
        m_thread.join();
        if (reader >= 0)
            ::close(reader);
    }

private:
    // Runs on the feeder's own thread and shares nothing but the two atomics with the test's
    // thread.
    void run()
    {
        while (!m_stop) {
            // Without O_NONBLOCK, opening a FIFO for writing blocks until somebody holds it open
            // for reading. Each return with a valid descriptor therefore proves that a reader was
            // there.
            const int fd = ::open(m_path.constData(), O_WRONLY);
            // A FIFO that is gone or cannot be opened ends the thread instead of making it spin;
            // stop() can still join it afterwards.
            if (fd < 0)
                return;
            // An opening released by stop() finds the flag set and is left out of the count.
            if (!m_stop)
                ++m_openings;
            ::close(fd);
        }
    }
    QByteArray m_path;
    // Written by the test's thread and read by the feeder's, hence atomic; the same holds the
    // other way round for the counter below.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_openings{0};
    // Must stay the last member. Members are initialised in the order of declaration, and the
    // thread uses the path, the flag and the counter as soon as it starts.
    std::thread m_thread;
};

// Writes a file after creating the folders above it, so tests can name deep paths directly. It
// gives false when either step fails, which callers check with QVERIFY or join into a chain.
bool appWizardTestWrite(const QString &path, const QByteArray &bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFile(path, bytes);
}

/// A record whose every field differs from the wizard's start values.
AppProperties everyFieldSet()
{
    // The date is left unset on purpose of the comparison: the record that the wizard gives back
    // has an empty one, as propertiesRoundTrip() checks.
    AppProperties p;
    p.used = true;
    p.appName = "Drone";
    p.targetDir = "/tmp/apps";
    p.author = "Ann";
    p.version = "1.2";
    p.email = "a@example.org";
    p.website = "https://example.org";
    // Markup and a line break together show whether the text is kept literally. Read as rich text,
    // the tags would vanish from the plain text that propertiesShowInTheirControls() compares.
    p.instructions = "<b>x</b>\nline";
    p.autorun = true;
    p.showRun = true;
    p.saveState = false;
    p.runMode = 2;
    p.newParser = true;
    p.useSdk = true;
    p.useCustomPaths = true;
    p.libDir = "/l";
    p.opcodeDir = "/o";
    return p;
}

// Mode 0755 in Qt's flags: 0x7000 for the owner, 0x0050 for the group and 0x0005 for others,
// together 0x7055. The flags for the current user are not part of it, so linuxLayout() masks them
// out before comparing.
const QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::ExeOther;

} // namespace

// Lets a whole record travel through a test table column and QFETCH. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(AppProperties)

class tst_AppWizard : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, and init() and cleanup() around every row of every test.
    // A function ending in _data fills the table for the test of the same name, and it runs before
    // init().
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void propertiesRoundTrip_data();
    void propertiesRoundTrip();
    void propertiesShowInTheirControls();
    void everyKeptFieldIsRegistered();
    void scan_data();
    void scan();
    void scanOfADeletedDocument();
    void htmlSection_data();
    void htmlSection();
    void outsideFilesUnselected();
    void dataFilesAsChosen_data();
    void dataFilesAsChosen();
    void makeApp_data();
    void makeApp();
    void linuxLayout();
    void notCopiedOnce_data();
    void notCopiedOnce();
    void dataFolderHoldsTheTarget_data();
    void dataFolderHoldsTheTarget();
    void librarySearchFolders();
    void endToEnd_data();
    void endToEnd();
    void launcherPlays_data();
    void launcherPlays();
    void macLayout();
    void nameMustBeOneFolder_data();
    void nameMustBeOneFolder();
    void onlyAnEarlierBuildIsDeleted();
    void linkedApplicationFolder();
    void emptyPath();
    void notRegularFilesSkipped_data();
    void notRegularFilesSkipped();

private:
    // Usable only between init() and cleanup(), as m_dir is null outside them. Table functions
    // therefore write placeholders such as "@DOC@" and leave it to the test to fill them in.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    /// The document: `doc/{name}` beside `doc/loop.wav` and `doc/sub/x.wav`.
    QString document(const QByteArray &orchestraLines, const QString &name = "demo.csd");
    /// A kit folder: the project's Linux player and launcher, and a fake macOS bundle.
    QString fakeKit();
    // An empty kit string stands for a settings file that names no kit folder.
    std::unique_ptr<AppWizard> wizard(const QString &csd, const QString &kit);
    // useSdk is the index in the platform box: 0 for the local platform, 1 for all platforms.
    void build(AppWizard *wizard, const QString &appName, const QString &target, int useSdk = 1);
    /// What each box said, by its kind: "Done", "Not all copied" or "Refused".
    QStringList outcomes() const;
    PromptRequest lastPrompt() const
    {
        return m_prompts.isEmpty() ? PromptRequest() : m_prompts.last();
    }

    // Set once in initTestCase() and shared by all tests, which only read from that folder or copy
    // out of it.
    QString m_projectKit;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Every box shown since init(), oldest first. A test that builds several times either clears
    // it between the builds or expects one entry for each box.
    QList<PromptRequest> m_prompts;
};

// Finds the project's kit folder from the build's library path by going up two levels: K/linux/lib
// becomes K. A failed check here keeps Qt Test from running any test, rather than letting each one
// fail over a missing player.
void tst_AppWizard::initTestCase()
{
    m_projectKit = QDir::cleanPath(QStringLiteral(TONELITH_VORNAPP_LIB "/../.."));
    QVERIFY(QFileInfo(m_projectKit + "/linux/lib/VornApp_d").isExecutable());
    QVERIFY(QFileInfo::exists(m_projectKit + "/linux/lib/launch.sh"));
}

// Gives each row an empty folder and an empty list of boxes, so no row sees files or messages of
// the one before.
void tst_AppWizard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts.clear();
    // Takes the place of real message boxes: the request is recorded and answered with Ok at once,
    // so a build never waits for a user.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts << request;
        return int(QMessageBox::Ok);
    });
    // Only this folder is made in advance. A test that needs a target folder that does not exist
    // can use any other name, as makeApp() does with "nowhere".
    QVERIFY(QDir().mkpath(path("target")));
}

// Runs after failed tests too. The handler is withdrawn because it writes to this object's list;
// resetting the pointer then deletes the folder with all that was built in it.
void tst_AppWizard::cleanup()
{
    UserPrompt::setHandler({});
    m_dir.reset();
}

// Writes a complete document whose single instrument holds the given lines, and returns its full
// path. Both sound files are written whether the lines name them or not, so a test can show that a
// file is left out although it exists. A failed write only warns; the test then fails at its own
// checks.
QString tst_AppWizard::document(const QByteArray &orchestraLines, const QString &name)
{
    const QString csd = path("doc/" + name);
    // The lines go in as raw bytes, which lets scan_data() pass Latin-1 text and lone carriage
    // returns through unchanged.
    const QByteArray text = "<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n"
                            "<CsInstruments>\ninstr 1\n"
                            + orchestraLines
                            + "\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 0.1\n</CsScore>\n"
                              "</CsoundSynthesizer>\n";
    // The sound files are not playable audio. Their contents differ so that a copy can be traced
    // to its source by its bytes.
    if (!appWizardTestWrite(csd, text) || !appWizardTestWrite(path("doc/loop.wav"), "RIFFloop")
        || !appWizardTestWrite(path("doc/sub/x.wav"), "RIFFx"))
        qWarning() << "cannot write the document";
    return csd;
}

// Builds the kit folder below the test's own folder. Call it once in a test: QFile::copy() refuses
// a destination that exists, so a second call would warn and stop early.
QString tst_AppWizard::fakeKit()
{
    const QString kit = path("kit");
    const QString lib = kit + "/linux/lib/";
    const QString contents = kit + "/osx/VornApp_d.app/Contents/";
    const QString framework = contents + "Frameworks/F.framework/";
    // The steps are joined by && and their order counts, since a link can be made only in a folder
    // that exists; writing Versions/A/F creates Versions for it. The framework is laid out as on
    // macOS: F leads to Versions/Current/F, and Current leads to A, so reading F gives the bytes
    // of Versions/A/F. The .DS_Store file is there to be left behind by the copy.
    bool ok = QDir().mkpath(lib)
              && QFile::copy(m_projectKit + "/linux/lib/VornApp_d", lib + "VornApp_d")
              && QFile::copy(m_projectKit + "/linux/lib/launch.sh", lib + "launch.sh")
              && appWizardTestWrite(contents + "Info.plist", "<plist>VornApp</plist>\n")
              && QDir().mkpath(contents + "Resources")
              && appWizardTestWrite(framework + "Versions/A/F", "framework binary")
              && QFile::link("A", framework + "Versions/Current")
              && QFile::link("Versions/Current/F", framework + "F")
              && appWizardTestWrite(contents + ".DS_Store", "finder");
    if (!ok)
        qWarning() << "cannot make the fake kit";
    return kit;
}

// Creates the wizard without a parent, so the returned pointer alone owns it. "/op" is a made-up
// opcode folder, which construction() finds again in the "opcodeDir" field.
std::unique_ptr<AppWizard> tst_AppWizard::wizard(const QString &csd, const QString &kit)
{
    return std::make_unique<AppWizard>(nullptr, QStringLiteral("/op"), csd, kit);
}

// Sets the fields by their registered names, as a user would through the pages, and then builds.
// makeApp() has finished its copying and shown its boxes when this returns, so tests look at the
// disk right away.
void tst_AppWizard::build(AppWizard *wizard, const QString &appName, const QString &target,
                          int useSdk)
{
    wizard->setField("appName", appName);
    wizard->setField("targetDir", target);
    wizard->setField("useSdk", useSdk);
    wizard->makeApp();
}

QStringList tst_AppWizard::outcomes() const
{
    // Every box is titled with the program's name: its kind tells what the build came to.
    QStringList all;
    // Any kind other than information or warning counts as "Refused".
    for (const PromptRequest &request : m_prompts) {
        all << (request.kind == PromptRequest::Information ? QStringLiteral("Done")
                : request.kind == PromptRequest::Warning   ? QStringLiteral("Not all copied")
                                                           : QStringLiteral("Refused"));
    }
    return all;
}

// Checks the state straight after creation, with no page shown and no call made: the scan has run,
// and a file found inside the document's folder is already selected.
void tst_AppWizard::construction()
{
    auto appWizard = wizard(document("a1 diskin2 \"sub/x.wav\""), QString());
    QCOMPARE(appWizard->windowTitle(), QStringLiteral("Standalone Application Generator"));
    QCOMPARE(appWizard->pageIds().size(), 2);
    QCOMPARE(appWizard->field("opcodeDir").toString(), QStringLiteral("/op"));
    // The file list sits on the last page and the details on the first. Other tests rely on the
    // same order when they look for widgets.
    auto *list = appWizard->page(appWizard->pageIds().last())->findChild<QListWidget *>();
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("sub/x.wav"));
    QVERIFY(list->item(0)->isSelected());
}

void tst_AppWizard::propertiesRoundTrip_data()
{
    QTest::addColumn<AppProperties>("record");
    // All fields empty or at their defaults except the used mark, which the wizard's own record is
    // expected to carry.
    AppProperties cleared;
    cleared.used = true;
    QTest::newRow("every field set") << everyFieldSet();
    QTest::newRow("every field cleared over a filled wizard") << cleared;
}

// Writes a record into the wizard and reads it back, comparing the text of the two records so that
// one check covers all the fields they write.
void tst_AppWizard::propertiesRoundTrip()
{
    QFETCH(AppProperties, record);
    auto appWizard = wizard(document("a1 oscili 0.5, 440"), QString());
    // Fills the wizard first, so that the second call has something to overwrite. If
    // setProperties() skipped empty values, the cleared row would still read back "Drone" as the
    // name.
    appWizard->setProperties(everyFieldSet());
    appWizard->setProperties(record);
    // The wizard keeps no date; the section text holds every other field.
    const AppProperties back = appWizard->properties();
    QVERIFY(back.used);
    QCOMPARE(back.date, QString());
    QCOMPARE(back.toCsAppText(), record.toCsAppText());
}

// The round trip alone would pass if values were stored without ever reaching the page. This looks
// at the widgets themselves.
void tst_AppWizard::propertiesShowInTheirControls()
{
    auto appWizard = wizard(document("a1 oscili 0.5, 440"), QString());
    const AppProperties p = everyFieldSet();
    appWizard->setProperties(p);
    QWizardPage *details = appWizard->page(appWizard->pageIds().first());
    // The lookups go by object name and use the result without a null test, so these strings must
    // match the page exactly, down to the small c in "saveStatecheckBox".
    const auto text = [details](const char *name) {
        return details->findChild<QLineEdit *>(name)->text();
    };
    const auto checked = [details](const char *name) {
        return details->findChild<QCheckBox *>(name)->isChecked();
    };
    const auto index = [details](const char *name) {
        return details->findChild<QComboBox *>(name)->currentIndex();
    };
    QCOMPARE(text("appNameLineEdit"), p.appName);
    QCOMPARE(text("targetDirLineEdit"), p.targetDir);
    QCOMPARE(text("authorLineEdit"), p.author);
    QCOMPARE(text("versionLineEdit"), p.version);
    QCOMPARE(text("emailLineEdit"), p.email);
    QCOMPARE(text("websiteLineEdit"), p.website);
    QCOMPARE(text("libLineEdit"), p.libDir);
    QCOMPARE(text("opcodeLineEdit"), p.opcodeDir);
    QCOMPARE(details->findChild<QTextEdit *>("instructionsTextEdit")->toPlainText(),
             p.instructions);
    QCOMPARE(checked("autorunCheckBox"), p.autorun);
    QCOMPARE(checked("showRunCheckBox"), p.showRun);
    QCOMPARE(checked("saveStatecheckBox"), p.saveState);
    QCOMPARE(checked("newParserCheckBox"), p.newParser);
    QCOMPARE(checked("customPathsCheckBox"), p.useCustomPaths);
    QCOMPARE(index("runModeComboBox"), p.runMode);
    // useSdk is a flag in the record but an entry in the box: true selects index 1.
    QCOMPARE(index("platformComboBox"), 1); // "All Platforms (Requires SDK)"
}

// Guards the table that ties record members to wizard fields. Each row needs a registered field, a
// name of its own, and a member that leads back to the same name; a row added without registering
// its field fails here.
void tst_AppWizard::everyKeptFieldIsRegistered()
{
    auto appWizard = wizard(document("a1 oscili 0.5, 440"), QString());
    QSet<QString> names;
    for (const AppWizardField &row : AppWizard::propertyFields()) {
        // QWizard gives an invalid value for a name that was never registered, whereas an empty
        // field still gives a valid one.
        QVERIFY2(appWizard->field(row.name).isValid(), row.name);
        QVERIFY2(!names.contains(row.name), row.name);
        names.insert(row.name);
        QCOMPARE(AppWizard::fieldName(row.member), row.name);
    }
    // The date has no field, so the lookup gives null for it.
    QVERIFY(!AppWizard::fieldName(&AppProperties::date));
}

// Each row pairs orchestra lines with the names expected from the scan, in the order of their
// first use. The files loop.wav and sub/x.wav exist in every row, so a name that is missing from
// the result was rejected by the rules and not for want of a file.
void tst_AppWizard::scan_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("relative names") << QByteArray("a1 diskin2 \"loop.wav\", 1\n"
                                                  "a1 diskin2 \"sub/x.wav\"")
                                    << QStringList{"loop.wav", "sub/x.wav"};
    QTest::newRow("absolute name")
        << QByteArray("a1 diskin2 \"@DOC@/loop.wav\"") << QStringList{"@DOC@/loop.wav"};
    // These strings name channels. They are not offered even though a file of that name lies
    // beside the document.
    QTest::newRow("channels") << QByteArray("k1 chnget \"loop.wav\"\nchnset k1, \"loop.wav\"\n"
                                            "k1 invalue \"loop.wav\"\n"
                                            "outvalue \"loop.wav\", k1")
                              << QStringList();
    // A string that is assigned to a variable, or passed in a statement that sets an i-variable,
    // is not taken as a data file.
    QTest::newRow("assignment and ifn")
        << QByteArray("Sname = \"loop.wav\"\nifn ftgen 0, 0, 0, 1, \"loop.wav\", 0, 0, 0")
        << QStringList();
    // The first line is commented out as a whole; in the second only the end is a comment, so its
    // name still counts.
    QTest::newRow("comments") << QByteArray("; a1 diskin2 \"loop.wav\"\n"
                                            "a1 diskin2 \"loop.wav\" ; left")
                              << QStringList{"loop.wav"};
    // The quote in the comment gives the first line three quotes, and such a line yields no name
    // at all, although loop.wav exists. The other two names are not found in the document's
    // folder.
    QTest::newRow("three quotes, missing, working directory")
        << QByteArray("a1 diskin2 \"loop.wav\", 1 ; \"\na1 diskin2 \"missing.wav\"\n"
                      "a1 diskin2 \"cwd.wav\"")
        << QStringList();
    QTest::newRow("twice") << QByteArray("a1 diskin2 \"loop.wav\"\na2 diskin2 \"loop.wav\"")
                           << QStringList{"loop.wav"};
    // All four spellings lead to one file, so it is listed once, under the spelling met first.
    // Comparing the names as text would list it four times.
    QTest::newRow("one file under four names, another beside it")
        << QByteArray("a1 diskin2 \"loop.wav\"\na2 diskin2 \"./loop.wav\"\n"
                      "a3 diskin2 \"@DOC@/loop.wav\"\na4 diskin2 \"sub/../loop.wav\"\n"
                      "a5 diskin2 \"sub/x.wav\"")
        << QStringList{"loop.wav", "sub/x.wav"};
    // The closing tag ends the scan even with blanks around it, so the name on the last line is
    // not seen.
    QTest::newRow("after the closing tag") << QByteArray(
        "a1 diskin2 \"loop.wav\"\n   </CsoundSynthesizer>  \na2 diskin2 \"sub/x.wav\"")
                                           << QStringList{"loop.wav"};
    QTest::newRow("empty name") << QByteArray("prints \"\"") << QStringList();
    // Read as the program reads the document.
    QTest::newRow("a Latin-1 document")
        << QByteArray("a1 diskin2 \"s\xf3n.wav\"") << QStringList{"s\u00f3n.wav"};
    // A carriage return by itself ends a line as well, so both statements are read, each with its
    // own pair of quotes.
    QTest::newRow("lone carriage returns")
        << QByteArray("a1 diskin2 \"loop.wav\"\ra2 diskin2 \"sub/x.wav\"")
        << QStringList{"loop.wav", "sub/x.wav"};
}

// Runs the scan from a working directory that holds a tempting file, then compares names and
// order.
void tst_AppWizard::scan()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, names);
    const QString folder = path("doc");
    // Done before the document is written, because the table could not know the temporary folder.
    lines.replace("@DOC@", folder.toUtf8());
    names.replaceInStrings("@DOC@", folder);
    // A name found only in the working directory does not count.
    QVERIFY(appWizardTestWrite(path("cwd/cwd.wav"), "RIFF"));
    // The name that the byte 0xF3 stands for in Latin-1, so the row with that document finds its
    // file only if the bytes are decoded that way.
    QVERIFY(appWizardTestWrite(path("doc/s\u00f3n.wav"), "RIFF"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(path("cwd")));
    auto appWizard = wizard(document(lines), QString());
    const QStringList found = appWizard->processDataFiles();
    // The old working directory comes back before the comparison, which leaves the function when
    // it fails. Otherwise later tests would start in a folder that cleanup() deletes.
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(found, names);
}

// The scan reads the document from disk each time instead of remembering the first result, so a
// document deleted in between gives an empty list.
void tst_AppWizard::scanOfADeletedDocument()
{
    const QString csd = document("a1 diskin2 \"loop.wav\"");
    auto appWizard = wizard(csd, QString());
    QVERIFY(QFile::remove(csd));
    QCOMPARE(appWizard->processDataFiles(), QStringList());
}

void tst_AppWizard::htmlSection_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("note");
    // Both files named here are put on disk by htmlSection(). Only their place inside the page can
    // keep them off the list.
    const QByteArray html = "<script src=\"lib.js\"></script>\n<script>\n"
                            "loadScript(\"lib.js\");\nshow(\"pic.png\");\n</script>\n";
    // clang-format off
    QTest::newRow("no page")           << QByteArray()                                     << false;
    QTest::newRow("a page")            << "<html>\n<head>\n" + html + "</head>\n</html>\n" << true;
    QTest::newRow("a page, capitals")  << "<HTML><HEAD>\n" + html + "</HEAD></HTML>\n"    << true;
    QTest::newRow("a page on one line") << QByteArray("<html><body>x</body></html>\n")    << true;
    // clang-format on
}

void tst_AppWizard::htmlSection()
{
    // The player shows no page: the wizard says so, and offers the files the orchestra uses,
    // each once, and none that only the page uses.
    QFETCH(QByteArray, page);
    QFETCH(bool, note);
    QVERIFY(appWizardTestWrite(path("doc/lib.js"), "var x;\n"));
    QVERIFY(appWizardTestWrite(path("doc/pic.png"), "PNG"));
    QString csd = document("a1 diskin2 \"loop.wav\"\na2 diskin2 \"loop.wav\"");
    QByteArray text = readFile(csd);
    // Puts the page behind the score and one more statement behind the page. Finding sub/x.wav
    // shows that the scan goes on after the page has ended.
    text.replace("</CsoundSynthesizer>", page + "a3 diskin2 \"sub/x.wav\"\n</CsoundSynthesizer>");
    QVERIFY(writeFile(csd, text));
    auto appWizard = wizard(csd, QString());
    QWizardPage *files = appWizard->page(appWizard->pageIds().last());
    auto *list = files->findChild<QListWidget *>();
    QStringList listed;
    for (int row = 0; row < list->count(); ++row)
        listed << list->item(row)->text();
    QCOMPARE(listed, (QStringList{"loop.wav", "sub/x.wav"}));
    QCOMPARE(appWizard->documentHasHtml(), note);
    auto *label = files->findChild<QLabel *>("htmlNoteLabel");
    QVERIFY(label);
    // The wizard is never shown, so isVisible() would be false in every row; isHidden() tells
    // whether the label itself was hidden.
    QCOMPARE(!label->isHidden(), note);
    QVERIFY(label->text().contains("<html>"));
}

// Files outside the document's folder are offered but not selected, whether they are named by a
// full path or through "..". The list keeps the order of the document: items 0 and 3 lie inside,
// items 1 and 2 outside.
void tst_AppWizard::outsideFilesUnselected()
{
    QVERIFY(appWizardTestWrite(path("out.wav"), "RIFF"));
    QVERIFY(appWizardTestWrite(path("out2.wav"), "RIFF"));
    const QByteArray lines = "a1 diskin2 \"loop.wav\"\na2 diskin2 \"" + path("out.wav").toUtf8()
                             + "\"\na3 diskin2 \"../out2.wav\"\na4 diskin2 \"sub/x.wav\"";
    auto appWizard = wizard(document(lines), QString());
    auto *list = appWizard->page(appWizard->pageIds().last())->findChild<QListWidget *>();
    QCOMPARE(list->count(), 4);
    QVERIFY(list->item(0)->isSelected());
    QVERIFY(!list->item(1)->isSelected());
    QVERIFY(!list->item(2)->isSelected());
    QVERIFY(list->item(3)->isSelected());
    // The tooltip gives the resolved place, so "../out2.wav" shows where it really leads. The
    // expected path is made canonical too, because the temporary folder may itself be reached
    // through a link.
    QCOMPARE(list->item(2)->toolTip(), QFileInfo(path("out2.wav")).canonicalFilePath());

    // Unselected, they stay out of the application.
    build(appWizard.get(), "demo", path("target"));
    QVERIFY(QFile::exists(path("target/demo/linux/data/loop.wav")));
    QVERIFY(!QFile::exists(path("target/demo/linux/data/out.wav")));
}

// The expected names are sorted as entryList() gives them. The document always arrives as
// vornapp.csd, and sub/x.wav arrives as plain x.wav, because chosen files are copied without their
// folder.
void tst_AppWizard::dataFilesAsChosen_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("deselectAll");
    QTest::addColumn<QStringList>("copied");
    QTest::newRow("as filled") << QByteArray("a1 diskin2 \"loop.wav\"\na2 diskin2 \"sub/x.wav\"")
                               << false << QStringList{"loop.wav", "vornapp.csd", "x.wav"};
    QTest::newRow("all deselected")
        << QByteArray("a1 diskin2 \"loop.wav\"") << true << QStringList{"vornapp.csd"};
    QTest::newRow("none found") << QByteArray("a1 oscili 0.1, 440") << false
                                << QStringList{"vornapp.csd"};
}

void tst_AppWizard::dataFilesAsChosen()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, deselectAll);
    QFETCH(QStringList, copied);
    auto appWizard = wizard(document(lines), fakeKit());
    // Changes the selection after the wizard has filled the list, as a user would on the page.
    if (deselectAll)
        appWizard->page(appWizard->pageIds().last())->findChild<QListWidget *>()->clearSelection();
    build(appWizard.get(), "demo", path("target"));
    QCOMPARE(outcomes(), QStringList{"Done"});
    QCOMPARE(QDir(path("target/demo/linux/data")).entryList(QDir::Files, QDir::Name), copied);
    QStringList resources = copied;
    // What remains are the data files alone, each of which must be in the macOS bundle too. With
    // nothing chosen the list is empty and the loop has nothing to check.
    resources.removeOne("vornapp.csd");
    for (const QString &name : resources)
        QVERIFY(QFileInfo::exists(path("target/demo/osx/demo.app/Contents/Resources/") + name));
}

// Covers each way a build can end with one box. The texts are compared whole, so any change to the
// wizard's wording has to be made here as well.
void tst_AppWizard::makeApp_data()
{
    QTest::addColumn<int>("useSdk");
    QTest::addColumn<bool>("targetThere");
    QTest::addColumn<QString>("kit");     // "fake" with a macOS player, "project" without, "none"
    QTest::addColumn<QString>("outcome"); // the box's kind (outcomes())
    QTest::addColumn<QString>("text");    // "@KIT@" the kit folder, "@APP@" the program's folder
    const QString missing = QStringLiteral("The destination directory does not exist!\nAborting.");
    const QString windows =
        QStringLiteral("\nThe Windows application was skipped: the wizard makes no Windows "
                       "application.");
    // With neither a target folder nor a buildable platform, the message is about the folder: that
    // check comes first.
    QTest::newRow("local, no target") << 0 << false << "fake"
                                      << "Refused" << missing;
    QTest::newRow("all, no target") << 1 << false << "fake"
                                    << "Refused" << missing;
    // The local platform is refused although the target and the kit are both there.
    QTest::newRow("local") << 0 << true << "fake"
                           << "Refused"
                           << "Can't build for local platform for single presicion. Aborted.";
    // The Windows note starts with its own line break, so after the first line's break the box
    // shows an empty line between the two.
    QTest::newRow("all") << 1 << true << "fake"
                         << "Done"
                         << "App Creation finished!\n" + windows;
    // A skipped platform is only mentioned; the box still counts as "Done".
    QTest::newRow("all, no macOS player in the kit")
        << 1 << true << "project"
        << "Done"
        << "App Creation finished!\n\nThe macOS application was skipped: there is no macOS "
           "player in the VornApp kit folder that the settings file names as "
           "Options/Environment/sdkDir (@KIT@/osx/VornApp_d.app)."
               + windows;
    QTest::newRow("all, no kit, no macOS player beside the program")
        << 1 << true << "none"
        << "Done"
        << "App Creation finished!\n\nThe macOS application was skipped: there is no macOS "
           "player beside the program (@APP@/../Resources/VornApp_d.app). A VornApp kit folder "
           "holding osx/VornApp_d.app is used instead when the settings file names it as "
           "Options/Environment/sdkDir."
               + windows;
}

// Builds once and checks the one box and the folders against the row. The rows that refuse must
// leave nothing behind.
void tst_AppWizard::makeApp()
{
    QFETCH(int, useSdk);
    QFETCH(bool, targetThere);
    QFETCH(QString, kit);
    QFETCH(QString, outcome);
    QFETCH(QString, text);
    const QString kitFolder =
        kit == QLatin1String("fake") ? fakeKit() : (kit == "project" ? m_projectKit : QString());
    const bool withMac = kit == QLatin1String("fake");
    text.replace("@KIT@", kitFolder);
    // The message names the place looked at, which need not exist.
    text.replace("@APP@/../Resources",
                 QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources"));
    const QString target = targetThere ? path("target") : path("nowhere");
    auto appWizard = wizard(document("a1 diskin2 \"sub/x.wav\""), kitFolder);
    build(appWizard.get(), "demo", target, useSdk);

    // However many platforms are built or skipped, their notes share a single box.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(outcomes(), QStringList{outcome});
    QCOMPARE(m_prompts[0].text, text);
    // A target folder that does not exist is reported and not created.
    QVERIFY(!QFileInfo::exists(path("nowhere")));
    // Of the four combinations of platform and target only "all platforms" with an existing target
    // gives an application; for the others the test ends after checking that no folder was made.
    const bool built = useSdk == 1 && targetThere;
    QCOMPARE(QFileInfo::exists(path("target/demo")), built);
    if (!built)
        return;
    QVERIFY(QFileInfo::exists(path("target/demo/linux/lib/VornApp")));
    QVERIFY(QFileInfo::exists(path("target/demo/linux/data/x.wav")));
    QCOMPARE(m_prompts[0].kind, PromptRequest::Information);
    QVERIFY(appWizard->notCopied().isEmpty());
    // No Windows folder; without a player no macOS folder (an earlier bundle would stay).
    QCOMPARE(QDir(path("target/demo")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             withMac ? QStringList({"linux", "osx"}) : QStringList{"linux"});
    if (withMac)
        QVERIFY(QFileInfo::exists(path("target/demo/osx/demo.app/Contents/Info.plist")));
}

// The rows cross the presence of a macOS player with the loss of a data file. When both platforms
// fail to copy the file, it must still be listed once.
void tst_AppWizard::notCopiedOnce_data()
{
    QTest::addColumn<bool>("withMac");
    QTest::addColumn<bool>("removeData");
    QTest::addColumn<QString>("outcome");       // the box's kind (outcomes())
    QTest::addColumn<QStringList>("notCopied"); // "@DOC@" the document's folder
    // clang-format off
    QTest::newRow("named twice")                  << true  << false << "Done" << QStringList{};
    QTest::newRow("named twice, no macOS player") << false << false << "Done" << QStringList{};
    QTest::newRow("named twice, gone")            << true  << true  << "Not all copied"
                                                  << QStringList{"@DOC@/loop.wav"};
    QTest::newRow("named twice, gone, no macOS player") << false << true << "Not all copied"
                                                        << QStringList{"@DOC@/loop.wav"};
    // clang-format on
}

void tst_AppWizard::notCopiedOnce()
{
    // The document is always copied; a data file the document names twice is copied once and,
    // when it cannot be, named once.
    QFETCH(bool, withMac);
    QFETCH(bool, removeData);
    QFETCH(QString, outcome);
    QFETCH(QStringList, notCopied);
    notCopied.replaceInStrings("@DOC@", path("doc"));
    auto appWizard = wizard(document("a1 diskin2 \"loop.wav\"\na2 diskin2 \"loop.wav\""),
                            withMac ? fakeKit() : m_projectKit);
    // The file is deleted after the wizard has listed and selected it, so the build meets a chosen
    // file that is no longer there.
    if (removeData)
        QVERIFY(QFile::remove(path("doc/loop.wav")));
    build(appWizard.get(), "demo", path("target"));
    QCOMPARE(outcomes(), QStringList{outcome});
    QCOMPARE(appWizard->notCopied(), notCopied);
    // The name appears in the box as often as there are entries expected: once when the file is
    // gone and not at all when it was copied.
    QCOMPARE(m_prompts[0].text.count(QStringLiteral("loop.wav")), notCopied.size());
    QCOMPARE(m_prompts[0].text.count(QStringLiteral("The macOS application was skipped")),
             withMac ? 0 : 1);
    QVERIFY(!m_prompts[0].text.contains(QStringLiteral("demo.csd")));
    // A data file that cannot be copied does not stop the build; the document is in place in every
    // row.
    QVERIFY(QFileInfo::exists(path("target/demo/linux/data/vornapp.csd")));
    QCOMPARE(QFileInfo::exists(path("target/demo/linux/data/loop.wav")), !removeData);
    QCOMPARE(QFileInfo::exists(path("target/demo/osx")), withMac);
}

void tst_AppWizard::dataFolderHoldsTheTarget_data()
{
    QTest::addColumn<bool>("withMac");
    QTest::newRow("with a macOS player") << true;
    QTest::newRow("without a macOS player") << false;
}

// Copying a folder into one of its own subfolders would go on copying its own output if the new
// application were not left out.
void tst_AppWizard::dataFolderHoldsTheTarget()
{
    // The document names the folder "sub" as data and the application is made inside it: the
    // copy of "sub" leaves the new application out, and "sub" keeps what it held.
    QFETCH(bool, withMac);
    const QString source = fixture(QStringLiteral("appwizard/recursion"));
    QVERIFY(appWizardTestWrite(path("data/song.csd"), readFile(source + "/song.csd")));
    QVERIFY(appWizardTestWrite(path("data/sub/x.wav"), readFile(source + "/sub/x.wav")));
    auto appWizard = wizard(path("data/song.csd"), withMac ? fakeKit() : m_projectKit);
    QCOMPARE(appWizard->processDataFiles(), (QStringList{"sub/x.wav", "sub"}));
    // The second round starts with an application already lying inside "sub", so it covers
    // deleting the earlier build as well as leaving the new one out of the copy.
    for (int round = 0; round < 2; ++round) {
        m_prompts.clear();
        build(appWizard.get(), "song", path("data/sub"));
        QCOMPARE(outcomes(), QStringList{"Done"});
    }
    QCOMPARE(QDir(path("data/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"song", "x.wav"}));
    QStringList copies;
    // Walks the whole application; QDir::System makes the walk list links that lead nowhere and
    // special files too.
    QDirIterator it(path("data/sub/song"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next().mid(path("data/sub/song/").size());
        // Paths here are relative to the application folder, for example linux/data/sub/x.wav. One
        // containing "song/" would be a copy of the application inside itself; song.app and
        // song.sh do not match.
        QVERIFY2(!entry.contains(QStringLiteral("song/")), qPrintable(entry));
        if (entry.contains(QStringLiteral("/data/sub")) || entry.contains("Resources/sub"))
            copies << entry;
    }
    // The iterator promises no order, so the list is sorted to match the expected one, in which
    // linux comes before osx.
    copies.sort();
    QStringList expected{"linux/data/sub", "linux/data/sub/x.wav"};
    if (withMac)
        expected << "osx/song.app/Contents/Resources/sub"
                 << "osx/song.app/Contents/Resources/sub/x.wav";
    QCOMPARE(copies, expected);
    // The document names sub/x.wav by itself too, so the file is also present directly in the data
    // folder.
    QVERIFY(QFileInfo::exists(path("data/sub/song/linux/data/x.wav")));
}

// Looks at a real build for Linux: permissions, the renamed player, the flattened data folder and
// the libraries, which are compared byte for byte with the installed ones.
void tst_AppWizard::linuxLayout()
{
    const QString csd = document("a1 diskin2 \"sub/x.wav\"");
    auto appWizard = wizard(csd, m_projectKit);
    build(appWizard.get(), "demo", path("target"));
    const QString app = path("target/demo/linux/");
    // Qt also reports what the current user may do, in the bits 0x0f00, and that depends on who
    // runs the test. For the file's owner 0x7755 becomes 0x7055, which is kExecutable.
    QCOMPARE(QFile::permissions(app + "demo.sh") & ~QFileDevice::Permissions(0x0f00), kExecutable);
    QCOMPARE(QFile::permissions(app + "lib/VornApp") & ~QFileDevice::Permissions(0x0f00),
             kExecutable);
    QCOMPARE(readFile(app + "lib/VornApp"), readFile(m_projectKit + "/linux/lib/VornApp_d"));
    QCOMPARE(readFile(app + "data/vornapp.csd"), readFile(csd));
    QCOMPARE(readFile(app + "data/x.wav"), QByteArray("RIFFx"));
    QVERIFY(!QFileInfo::exists(app + "data/sub"));
    // Takes the second default folder as the one that holds the system's libraries, so this test
    // depends on the order of that list and on Csound being installed there.
    const QString multiarch = AppBuilder::defaultLibraryFolders().at(1);
    QCOMPARE(QFileInfo(app + "lib/libcsound64.so.6.0").size(),
             QFileInfo(multiarch + "/libcsound64.so.6.0").size());
    QCOMPARE(readFile(app + "lib/libcsound64.so.6.0"), readFile(multiarch + "/libcsound64.so.6.0"));
    // The player's engine links Csound's C++ interface and RtMidi, which Csound lacks.
    for (const char *library : {"libcsnd6.so.6.0", "librtmidi.so.6"})
        QCOMPARE(readFile(app + "lib/" + library), readFile(multiarch + "/" + library));

    // A second build replaces the folder.
    QVERIFY(appWizardTestWrite(app + "lib/mine.txt", "by hand"));
    build(appWizard.get(), "demo", path("target"));
    QVERIFY(!QFileInfo::exists(app + "lib/mine.txt"));
    QVERIFY(QFileInfo::exists(app + "data/vornapp.csd"));
}

// Libraries are looked for folder by folder and the first match wins: libportmidi.so exists twice
// and the copy from "first" is taken. A folder that does not exist is passed over.
void tst_AppWizard::librarySearchFolders()
{
    QVERIFY(appWizardTestWrite(path("first/libportmidi.so"), "first"));
    QVERIFY(appWizardTestWrite(path("second/libportmidi.so"), "second"));
    QVERIFY(appWizardTestWrite(path("second/libportaudio.so"), "audio"));
    auto appWizard = wizard(document("a1 diskin2 \"loop.wav\""), m_projectKit);
    appWizard->setLibraryFolders({path("first"), path("second"), path("none")});
    build(appWizard.get(), "demo", path("target"));
    const QString lib = path("target/demo/linux/lib/");
    QCOMPARE(readFile(lib + "libportmidi.so"), QByteArray("first"));
    QCOMPARE(readFile(lib + "libportaudio.so"), QByteArray("audio"));
    // The two libraries and the player. A higher number would mean that libraries were also taken
    // from somewhere other than the given folders.
    QCOMPARE(QDir(lib).entryList(QDir::Files).size(), 3);
}

void tst_AppWizard::endToEnd_data()
{
    QTest::addColumn<bool>("kitSet");
    QTest::newRow("kit folder") << true;
    QTest::newRow("empty kit setting") << false;
}

// Renders a real sound file with the kit's player, builds an application around a document that
// uses it, and runs the result through its launcher.
void tst_AppWizard::endToEnd()
{
    QFETCH(bool, kitSet);
    const QString doc = path("songs");
    QVERIFY(QDir().mkpath(doc));
    QVERIFY(QFile::copy(fixture(QStringLiteral("appwizard/drone.csd")), doc + "/drone.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("appwizard/loop.csd")), doc + "/loop.csd"));
    // The kit's player renders the one-second loop.wav.
    QProcess render;
    // The player is started in the songs folder and loop.wav is expected there, beside the
    // document that will name it.
    render.setWorkingDirectory(doc);
    render.start(m_projectKit + "/linux/lib/VornApp_d", {doc + "/loop.csd"});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    QVERIFY(QFileInfo(doc + "/loop.wav").size() > 80000);

    // Created only after the rendering, since the scan offers only files that exist by then.
    auto appWizard = wizard(doc + "/drone.csd", kitSet ? m_projectKit : QString());
    build(appWizard.get(), "drone", path("target"));
    QVERIFY(QFileInfo::exists(path("target/drone/linux/data/loop.wav")));

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Neither the songs folder nor the application's own, so the application has to find loop.wav
    // without help from the working directory.
    run.setWorkingDirectory(m_dir->path());
    run.start(path("target/drone/linux/drone.sh"), {});
    QVERIFY(run.waitForFinished(30000));
    const QByteArray output = run.readAll();
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, output.constData());
    // The length printed agrees with the one-second file rendered above.
    QVERIFY2(output.contains("len=1.0"), output.constData());
}

// The rows vary the document, the folder the application is moved to, the way the launcher is
// reached and whether there is a display.
void tst_AppWizard::launcherPlays_data()
{
    QTest::addColumn<QString>("document"); // a fixture
    QTest::addColumn<QString>("folder");   // where the Linux folder is copied and run, or ""
    QTest::addColumn<QString>("started");  // "": its launcher; "link", "relative links"
    QTest::addColumn<bool>("display");     // offscreen, else no display at all
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("panelShown");
    const QString amp = QStringLiteral("amp from the slider: 0.500000");
    const QString panel = QStringLiteral("vornapp/widgetamp.csd");
    const QString link = QStringLiteral("link");
    const QString chain = QStringLiteral("relative links");
    // clang-format off
    QTest::addRow("panel")                   << panel << "" << "" << true  << amp << true;
    // Copied as a user copies it, to a folder whose name holds a blank.
    QTest::addRow("panel, folder elsewhere") << panel << "my apps/song" << "" << true << amp << true;
    // Without a display the player says so but still goes through the panel, so the printed
    // amplitude is the same.
    QTest::addRow("panel, no display")       << panel << "" << "" << false << amp << true;
    // A document without a panel needs no display, so nothing is said about one.
    QTest::addRow("no panel, no display")    << "appwizard/loop.csd" << "" << "" << false
                                             << "overall amps" << false;
    QTest::addRow("through a link")          << panel << "" << link << true << amp << true;
    QTest::addRow("through relative links, blanks and accents")
        << panel << "Mes Applis/Grüße Öl – «Song»" << chain << true << amp << true;
    // A colon separates the entries of search path variables, and a line end splits text that is
    // read by lines. Both are valid in folder names, so the launcher has to carry them through.
    QTest::addRow("through a link, a colon and a line end in the folder's name")
        << panel << "apps:1/two\nlines" << link << false << amp << true;
    QTest::addRow("no panel, through relative links")
        << "appwizard/loop.csd" << "Mes Applis/Grüße" << chain << false << "overall amps" << false;
    // clang-format on
}

void tst_AppWizard::launcherPlays()
{
    // The application made from a document plays it from its launcher, through the document's
    // panel when it has one, with the widget values stored in it; started through a link from
    // another folder, the launcher finds its own folder first.
    QFETCH(QString, document);
    QFETCH(QString, folder);
    QFETCH(QString, started);
    QFETCH(bool, display);
    QFETCH(QString, printed);
    QFETCH(bool, panelShown);
    const QString csd = path("songs/song.csd");
    QVERIFY(appWizardTestWrite(csd, readFile(fixture(document))));
    auto appWizard = wizard(csd, QString());
    build(appWizard.get(), "song", path("target"));
    QCOMPARE(outcomes(), QStringList{"Done"});
    QString app = path("target/song/linux");
    if (!folder.isEmpty()) {
        // Only the parent is made. If the folder itself existed, cp would put "linux" inside it
        // instead of giving the copy the new name.
        QVERIFY(QDir().mkpath(QFileInfo(path(folder)).absolutePath()));
        // The -a option keeps links and execute permissions, without which the launcher could not
        // be started.
        QVERIFY(QProcess::execute("cp", {"-a", app, path(folder)}) == 0);
        // With the first build gone, the copy cannot quietly use files from the place where it was
        // made.
        QVERIFY(QDir(path("target/song")).removeRecursively());
        app = path(folder);
    }
    QString launcher = app + "/song.sh";
    if (!started.isEmpty()) {
        // ~/bin/song names the launcher, or a link in another folder, which names the launcher
        // by a relative path.
        QVERIFY(QDir().mkpath(path("bin")) && QDir().mkpath(path("links")));
        if (started == QLatin1String("link")) {
            QVERIFY(QFile::link(launcher, path("bin/song")));
        } else {
            // The text of a relative link counts from the folder that holds the link. For the
            // folder "Mes Applis/Grüße" it is "../Mes Applis/Grüße/song.sh", seen from "links".
            const QByteArray toLauncher =
                QFile::encodeName(QDir(path("links")).relativeFilePath(launcher));
            QCOMPARE(::symlink(toLauncher.constData(), QFile::encodeName(path("links/song"))), 0);
            // Completes the chain: bin/song leads to links/song, which leads to the launcher, so
            // following one link is not enough.
            QCOMPARE(::symlink("../links/song", QFile::encodeName(path("bin/song"))), 0);
        }
        launcher = path("bin/song");
    }

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY(QDir().mkpath(path("elsewhere")));
    // A folder that holds neither the application nor a link to it.
    run.setWorkingDirectory(path("elsewhere"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_LOGGING_RULES", "tonelith.vornapp.debug=true");
    // Both variables are removed in every row, so a desktop on the machine that runs the tests
    // cannot change the result.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // The offscreen platform lets Qt create windows without a screen. In the other rows the
    // variable is removed, since the test run may have been started with it set.
    if (display)
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    else
        environment.remove("QT_QPA_PLATFORM");
    run.setProcessEnvironment(environment);
    run.start(launcher, {});
    QVERIFY(run.waitForFinished(waitLimitMs * 3));
    const QByteArray output = run.readAll();
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, output.constData());
    QVERIFY2(output.contains(printed.toUtf8()), output.constData());
    // The slider's stored value is 0.5; a zero would show that the orchestra ran without it.
    QVERIFY2(!output.contains("amp from the slider: 0.000000"), output.constData());
    QCOMPARE(output.contains("through its panel of 1 widgets"), panelShown);
    // The message is expected only when a panel was wanted and no display was there.
    QCOMPARE(output.contains("No display found"), panelShown && !display);
}

// The framework's links must arrive as links with the same text, not as copies of what they lead
// to. The bundle's own files are kept as they are, and the document and its data go to Resources.
void tst_AppWizard::macLayout()
{
    const QString kit = fakeKit();
    const QString csd = document("a1 diskin2 \"sub/x.wav\"");
    auto appWizard = wizard(csd, kit);
    build(appWizard.get(), "demo", path("target"));
    QCOMPARE(outcomes(), QStringList{"Done"});
    const QString contents = path("target/demo/osx/demo.app/Contents/");
    const QString framework = contents + "Frameworks/F.framework/";
    QVERIFY(QFileInfo(framework + "Versions/Current").isSymLink());
    QCOMPARE(AppBuilder::linkText(framework + "Versions/Current"), QStringLiteral("A"));
    QVERIFY(QFileInfo(framework + "F").isSymLink());
    QCOMPARE(AppBuilder::linkText(framework + "F"), QStringLiteral("Versions/Current/F"));
    // Reading through both links shows that the copied chain still leads to the real file.
    QCOMPARE(readFile(framework + "F"), QByteArray("framework binary"));
    QVERIFY(!QFileInfo::exists(contents + ".DS_Store"));
    QCOMPARE(readFile(contents + "Info.plist"),
             readFile(kit + "/osx/VornApp_d.app/Contents/Info.plist"));
    QCOMPARE(readFile(contents + "Resources/vornapp.csd"), readFile(csd));
    QCOMPARE(readFile(contents + "Resources/x.wav"), QByteArray("RIFFx"));

    // A file added by hand disappears with the second build, which shows that the old bundle is
    // deleted and not merely written over.
    QVERIFY(appWizardTestWrite(contents + "Resources/mine.txt", "by hand"));
    build(appWizard.get(), "demo", path("target"));
    QVERIFY(!QFileInfo::exists(contents + "Resources/mine.txt"));
    QVERIFY(QFileInfo::exists(contents + "Resources/vornapp.csd"));
    QCOMPARE(outcomes(), (QStringList{"Done", "Done"}));
}

// Names that would lead to the target folder itself, out of it or deeper into it. The empty name
// needs a label of its own, as it cannot serve as one.
void tst_AppWizard::nameMustBeOneFolder_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"", ".", "..", "../x", "a/b", "a\\b"})
        QTest::newRow(name[0] ? name : "empty") << QString::fromLatin1(name);
}

// Each bad name is turned down before anything is deleted or written. The name is checked once for
// all platforms: one box appears, although the kit could build for both Linux and macOS.
void tst_AppWizard::nameMustBeOneFolder()
{
    QFETCH(QString, name);
    // An earlier build beside the target folder, where ".." would lead.
    QVERIFY(appWizardTestWrite(path("linux/data/vornapp.csd"), "mine"));
    // Looks like an earlier build, so a name such as "a/b" or "." must not put the folder "a" at
    // risk.
    QVERIFY(appWizardTestWrite(path("target/a/linux/data/vornapp.csd"), "mine"));
    auto appWizard = wizard(document("a1 diskin2 \"loop.wav\""), fakeKit());
    build(appWizard.get(), name, path("target"));
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[0].text,
             QStringLiteral("The application name must be one folder name.\nAborting."));
    QCOMPARE(readFile(path("linux/data/vornapp.csd")), QByteArray("mine"));
    QCOMPARE(readFile(path("target/a/linux/data/vornapp.csd")), QByteArray("mine"));
    QCOMPARE(QDir(path("target")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"a"});
    QCOMPARE(QDir(path("target/a")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"linux"});
}

// A folder is replaced only when it looks like an earlier build. Here linux holds notes but no
// data/vornapp.csd, so the build refuses to delete it and the notes survive.
void tst_AppWizard::onlyAnEarlierBuildIsDeleted()
{
    QVERIFY(appWizardTestWrite(path("target/demo/linux/notes.txt"), "mine"));
    auto appWizard = wizard(document("a1 diskin2 \"loop.wav\""), fakeKit());
    build(appWizard.get(), "demo", path("target"));
    // The first box is the refusal for Linux. The macOS step may add its own, so the number is not
    // fixed.
    QVERIFY(m_prompts.size() >= 1);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[0].text,
             QStringLiteral("Could not delete old application directory! Aborted."));
    QVERIFY(!outcomes().contains("Done"));
    QCOMPARE(readFile(path("target/demo/linux/notes.txt")), QByteArray("mine"));
    // The macOS builder still runs.
    QVERIFY(QFileInfo::exists(path("target/demo/osx/demo.app/Contents/Resources/vornapp.csd")));
}

void tst_AppWizard::linkedApplicationFolder()
{
    // The application folder is a link to a folder elsewhere that looks like an earlier build.
    QVERIFY(appWizardTestWrite(path("elsewhere/linux/data/vornapp.csd"), "mine"));
    QVERIFY(appWizardTestWrite(path("elsewhere/linux/notes.txt"), "mine"));
    QVERIFY(
        appWizardTestWrite(path("elsewhere/osx/demo.app/Contents/Resources/vornapp.csd"), "mine"));
    QVERIFY(QFile::link(path("elsewhere"), path("target/demo")));
    auto appWizard = wizard(document("a1 diskin2 \"loop.wav\""), fakeKit());
    build(appWizard.get(), "demo", path("target"));
    // One refusal for each platform. The folders behind the link do hold a vornapp.csd where a
    // build would have one, so the link alone is what stops the deletion.
    QCOMPARE(outcomes(), (QStringList{"Refused", "Refused"}));
    QCOMPARE(readFile(path("elsewhere/linux/notes.txt")), QByteArray("mine"));
    QCOMPARE(readFile(path("elsewhere/linux/data/vornapp.csd")), QByteArray("mine"));
    QCOMPARE(readFile(path("elsewhere/osx/demo.app/Contents/Resources/vornapp.csd")),
             QByteArray("mine"));
}

// With PATH naming an empty folder no outside tool can be found by name, so both copying and
// deleting have to work without one. The second build is there for the deleting.
void tst_AppWizard::emptyPath()
{
    QVERIFY(QDir().mkpath(path("emptybin")));
    const QByteArray previous = qgetenv("PATH");
    qputenv("PATH", path("emptybin").toLocal8Bit());
    auto appWizard = wizard(document("a1 diskin2 \"loop.wav\""), fakeKit());
    build(appWizard.get(), "demo", path("target"));
    build(appWizard.get(), "demo", path("target"));
    // Put back before the checks, because the variable belongs to the whole process and a failed
    // check would leave it changed for the tests that follow.
    qputenv("PATH", previous);
    QCOMPARE(outcomes(), (QStringList{"Done", "Done"}));
    QVERIFY(QFileInfo::exists(path("target/demo/linux/data/loop.wav")));
    QVERIFY(QFileInfo::exists(path("target/demo/osx/demo.app/Contents/Resources/loop.wav")));
}

// The FIFO is either named by the document itself or hidden in a folder that the document names.
// In the second case the folder is still copied, without the FIFO.
void tst_AppWizard::notRegularFilesSkipped_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("fifo");       // in the document's folder
    QTest::addColumn<QStringList>("copied"); // into the Linux data folder
    // clang-format off
    QTest::addRow("named by the document") << QByteArray("a1 diskin2 \"feed.wav\", 1\na2 diskin2 \"loop.wav\"")
                                           << "feed.wav" << QStringList{"loop.wav", "vornapp.csd"};
    QTest::addRow("in a data folder")      << QByteArray("a1 diskin2 \"sub\"")
                                           << "sub/feed.wav" << QStringList{"sub", "vornapp.csd"};
    // clang-format on
}

void tst_AppWizard::notRegularFilesSkipped()
{
    // A FIFO among the data files: opening it would wait for a writer for ever.
    QFETCH(QByteArray, lines);
    QFETCH(QString, fifo);
    QFETCH(QStringList, copied);
    const QString csd = document(lines);
    const QString fifoPath = path("doc/" + fifo);
    // The document has to be written first, as that creates the folder "sub" in which the second
    // row puts its FIFO.
    QCOMPARE(::mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);
    // With the feeder running, a wizard that wrongly opened the FIFO would show up as a count
    // instead of hanging the test.
    FifoFeeder feeder(fifoPath);
    auto appWizard = wizard(csd, fakeKit());
    auto *list = appWizard->page(appWizard->pageIds().last())->findChild<QListWidget *>();
    const QList<QListWidgetItem *> offered = list->findItems(fifo, Qt::MatchExactly);
    // Only the first row offers the FIFO by name. In the second the list holds just "sub", so
    // there is nothing to check at this point.
    if (!offered.isEmpty()) {
        // Offered, but not chosen unless the user chooses it.
        QVERIFY(!offered.first()->isSelected());
        QVERIFY(offered.first()->toolTip().contains(QStringLiteral("not a regular file")));
    }
    // Chooses the FIFO against the preselection, so that the build itself has to turn it down.
    list->selectAll();
    build(appWizard.get(), "demo", path("target"));
    // Read before stop(), and it covers the scan at creation as well as the build.
    QCOMPARE(feeder.openings(), 0); // the build never opened it
    feeder.stop();

    QCOMPARE(outcomes(), QStringList{"Done"});
    const QString line =
        QStringLiteral("Skipped, as it is not a regular file: ") + QDir::cleanPath(fifoPath);
    // Both the Linux and the macOS copy meet the FIFO, yet the box names it once.
    QCOMPARE(m_prompts[0].text.count(line), 1);
    QCOMPARE(appWizard->notRegular(), QStringList{QDir::cleanPath(fifoPath)});
    // A skipped FIFO is kept apart from files that failed to copy, which is why the outcome stays
    // "Done".
    QVERIFY(appWizard->notCopied().isEmpty());
    const QString data = path("target/demo/linux/data/");
    QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), copied);
    // The name without its folder: "sub/feed.wav" becomes "feed.wav". The next check looks for it
    // below "sub" as well.
    QVERIFY(!QFileInfo::exists(data + fifo.section('/', -1)));
    QVERIFY(!QFileInfo::exists(data + fifo));
    QVERIFY(QFileInfo::exists(path("target/demo/osx/demo.app/Contents/Resources/vornapp.csd")));
}

// Supplies main() with the application object that the wizard's widgets need. As the test class is
// declared in a source file, its generated meta-object code has to be included after it.
QTEST_MAIN(tst_AppWizard)
#include "tst_appwizard.moc"
