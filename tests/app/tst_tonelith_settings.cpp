/*
 * Checks how stored settings become a window's Options, how older or odd stored values are
 * repaired on the way, and how changed Options reach the widgets and MIDI ports. The loading tests
 * write to the settings store first and then build a window, because the window reads the store
 * while it is built. Some read the settings a second time, since building the window replaces a
 * few loaded values. The repair rules are also called directly with plain values, which needs no
 * window. The remaining tests edit the live Options and call applySettings(), then look at the
 * tool bars, tabs, status tips, ports or fonts. One fixture is shared by all tests and is reset
 * before each of them, so a test depends on nothing an earlier one stored.
 */
#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/settingsrepairs.h"
#include "app/settingstable.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/livecodeeditor.h"
#include "document/texteditlinenumbers.h"
#include "engine/csoundcompat.h"
#include "engine/dockconsole.h"
#include "engine/midibackend.h"
#include "engine/midihandler.h"
#include "engine/settingrows.h"
#include "language/dockhelp.h"
#include "tests/testing.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

/// MIDI ports by name; remembers which port number is open.
class NamedPorts : public MidiBackend
{
public:
    // Both arrays are indexed by the Direction value itself, so input and output have to be 0 and
    // 1.
    std::vector<std::string> names[2];
    // -1 stands for closed. Port numbers start at 0, so 0 cannot be used for that.
    int open[2] = {-1, -1};

    bool isAvailable(Direction) const override { return true; }
    void setInputCallback(MessageCallback, void *) override {}
    unsigned int portCount(Direction d) override
    {
        return static_cast<unsigned int>(names[d].size());
    }
    std::string portName(Direction d, unsigned int port) override
    {
        // A port number past the list gives an empty name instead of reading out of bounds.
        return port < names[d].size() ? names[d][port] : std::string();
    }
    bool openPort(Direction d, unsigned int port, const std::string &) override
    {
        open[d] = static_cast<int>(port);
        return port < names[d].size();
    }
    void closePort(Direction d) override { open[d] = -1; }
    void sendMessage(const unsigned char *, std::size_t) override {}
};

// Every call makes a new QSettings on the same location. Used as a temporary, it writes its
// changes out when the statement ends, so a window built on the next line sees them.
QSettings store()
{
    return QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
}

} // namespace

class tst_TonelithSettings : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    // Asks the fixture each time instead of keeping a pointer, because a test may destroy its
    // window and build another one.
    Tonelith *window() const { return m_fixture.window; }
    /// The first 30 characters of each box's text (every box is titled with the program's
    /// name).
    QStringList promptStarts() const
    {
        QStringList starts;
        // Thirty characters are enough to tell the boxes apart without tying the tests to the full
        // wording. Expected texts have to be cut at exactly the same length, since whole strings
        // are compared.
        for (const PromptRequest &request : m_fixture.prompts)
            starts << request.text.left(30);
        return starts;
    }

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    // Qt Test calls init() and cleanup() around every test function and, where there is a _data
    // function, around every one of its rows. Each row therefore starts from a reset fixture and
    // builds its own window.
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void emptyStore();
    void everyKeyRead();
    void storedDockState();
    void storedLanguage_data();
    void storedLanguage();
    void languageRule_data();
    void languageRule();
    void storedTexts();
    void storedRenderTypes_data();
    void storedRenderTypes();
    void versionRepairs_data();
    void versionRepairs();
    void noDisplaysToken_data();
    void noDisplaysToken();
    void storedShortcuts();
    void macPaths();
    void runModeTips_data();
    void runModeTips();
    void barsAndTabs();
    void midiPorts();
    void codePadFont();
};

void tst_TonelithSettings::emptyStore()
{
    m_fixture.makeWindow();
    // Building the window has already replaced some values (the audio module, for one), so the
    // defaults are read once more before they are compared.
    window()->readSettings();
    const Options *o = window()->options();
    QVERIFY(m_fixture.prompts.isEmpty());
    QCOMPARE(o->font, QStringLiteral("Menlo"));
    QCOMPARE(o->fontsize, 12.0f);
    QCOMPARE(o->rtAudioModule, QStringLiteral("pa_cb"));
    QCOMPARE(o->rtMidiModule, QStringLiteral("portmidi"));
    QCOMPARE(o->midiInterface, 9999);
    QCOMPARE(o->dot, QStringLiteral("/usr/bin/dot"));
    QCOMPARE(o->pythonExecutable, QStringLiteral("python3"));
    QCOMPARE(o->debugPort, quint16(0));
    // csoundGetVersion() returns the version times 1000, so 6160 is 6.16.0. The expected default
    // depends on the Csound library the test runs with.
    QCOMPARE(o->useLimiter, csoundGetVersion() >= 6160);
    // The fixed length notices an edit of the default template. The comparison with
    // defaultTemplate() alone would follow such an edit and still pass.
    QCOMPARE(o->csdTemplate.size(), 172);
    QCOMPARE(o->csdTemplate, SettingsTable::defaultTemplate());
    QVERIFY(o->csdTemplate.startsWith(QLatin1String("<CsoundSynthesizer>\n<CsOptions>\n-odac\n")));
    QCOMPARE(window()->size(), QSize(600, 500));
    QCOMPARE(window()->pos(), QPoint(200, 200));
    // The manual's folder where it is installed (it is here when the manual is).
    if (QFile::exists(QStringLiteral("/usr/share/doc/csound-doc/html/index.html")))
        QCOMPARE(o->csdocdir, QStringLiteral("/usr/share/doc/csound-doc/html"));
}

// A store holding every key with a value other than its default fills every field.
void tst_TonelithSettings::everyKeyRead()
{
    // The leading :: is needed: the new variable is already in scope in its own initializer, so a
    // plain fixture(...) would name the string and not the function.
    const QString fixture = ::fixture(QStringLiteral("app/settings-all.ini"));
    const QString storePath = store().fileName();
    // QFile::copy() neither overwrites a file nor creates folders, so an old store is removed and
    // the folder made first.
    QFile::remove(storePath);
    QVERIFY(QDir().mkpath(QFileInfo(storePath).path()));
    QVERIFY(QFile::copy(fixture, storePath));
    m_fixture.makeWindow();
    // Read again: the window applied (and so changed) some of them when it was built.
    window()->readSettings();
    const Options *o = window()->options();
    // Expected values come from the fixture file and not from the store, so nothing the window
    // writes to the store can change them.
    const QSettings stored(fixture, QSettings::IniFormat);

    // Each field of the record's table holds its stored value, which is not the default.
    int fields = 0;
    for (const SettingRow &row : SettingRows::all()) {
        if (row.store != SettingRow::Store::ReadWrite && row.store != SettingRow::Store::ReadOnly)
            continue;
        const QString path = row.path();
        // A row added to the settings table fails here until the fixture file has a value for its
        // key.
        QVERIFY2(stored.contains(path), qPrintable(path));
        ++fields;
        if (row.store == SettingRow::Store::ReadOnly) // rtMidiApi: a name read as RtMidi's number
            continue;
        // An INI file gives its simple values as text. Both sides are converted to the type of the
        // row's default so that they are compared as the same type.
        QVariant expected = stored.value(path);
        QVERIFY2(expected.convert(row.defaultValue.metaType()), qPrintable(path));
        // A stored value equal to the default would pass even if the row were never read, so the
        // fixture file must differ from the default in each row compared.
        QVERIFY2(expected != row.defaultValue, qPrintable(path));
        QVariant shown = row.value(*o);
        QVERIFY2(shown.convert(row.defaultValue.metaType()), qPrintable(path));
        QVERIFY2(shown == expected, qPrintable(path + QStringLiteral(": ") + shown.toString()
                                               + QStringLiteral(" != ") + expected.toString()));
    }
    // GUI 2, Editor 41, Run 55, Environment 25, External 6, Template 1, Tools 1.
    QCOMPARE(fields, 131);

    // The same, field by field, for the conversions that matter.
    QCOMPARE(o->theme, QStringLiteral("breeze-dark"));
    QCOMPARE(o->themeMode, QStringLiteral("light-classic"));
    QCOMPARE(o->fontsize, 13.5f);
    QCOMPARE(o->consolefontsize, 11.5f);
    QCOMPARE(o->consoleFontColor, QColor(QStringLiteral("#123456")));
    QCOMPARE(o->consoleBgColor, QColor(QStringLiteral("#fedcba")));
    QCOMPARE(o->fontScaling, 1.25);
    QCOMPARE(o->debugPort, quint16(34711));
    // The loop above only counts this row. The number its stored name turns into is checked here.
    QCOMPARE(o->rtMidiApi, 2);
    QCOMPARE(o->useLimiter, false);
    QCOMPARE(o->limitValue, 0.5);
    QCOMPARE(o->rtJackName, QStringLiteral("tonelith*"));
    QCOMPARE(o->additionalFlags, QStringLiteral("-m0 --displays"));
    QCOMPARE(o->csdocdir, QStringLiteral("/opt/manual"));
    QCOMPARE(o->dot, QStringLiteral("/opt/bin/dot"));
    QCOMPARE(o->browser, QStringLiteral("firefox"));
    QCOMPARE(o->csdTemplate, QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n"
                                            "</CsInstruments>\n</CsoundSynthesizer>"));
    QCOMPARE(o->language, 3);
    // The window's own.
    QCOMPARE(window()->size(), QSize(820, 610));
    QCOMPARE(window()->pos(), QPoint(310, 260));
    QCOMPARE(window()->lastUsedDirectory(), QStringLiteral("/home/user/music/"));
    QCOMPARE(window()->lastFileDirectory(), QStringLiteral("/home/user/scores/"));
    QCOMPARE(window()->recentFileNames(), QStringList({"/r/first.csd", "/r/second.csd"}));
    QCOMPARE(window()->lastSessionFiles(), QStringList({"/a/one.csd", "/b/two.orc"}));
    QCOMPARE(window()->lastSessionTabIndex(), 1);
    QCOMPARE(window()->mainActions()->saveAct->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(window()->mainActions()->stopAct->shortcut().isEmpty());
    // Layout 4: no repair and no box.
    QCOMPARE(promptStarts().filter(QStringLiteral("In this version the shortcuts ")),
             QStringList());
    // The window set Csound's environment from the store: later instances of this test find
    // their plugins and files where they are.
    csoundSetGlobalEnv(csoundPluginDirVariable, nullptr);
    for (const char *name : {"SADIR", "SSDIR", "SFDIR", "INCDIR", "RAWWAVE_PATH"})
        csoundSetGlobalEnv(name, "");
    // The process environment is separate from the variables csoundSetGlobalEnv() sets, so this
    // one has to be removed from both.
    qunsetenv("RAWWAVE_PATH");
}

// The stored dock layout is restored.
void tst_TonelithSettings::storedDockState()
{
    m_fixture.makeWindow();
    // isVisible() is true only when the parent window is shown as well, so both windows of this
    // test are shown before anything is checked.
    window()->show();
    window()->console()->hide();
    window()->findChild<DockHelp *>()->show();
    // The 0 is a version number kept inside the state. restoreState() refuses a state whose
    // version differs from the one it is given, so this has to match what the window uses when it
    // loads.
    const QByteArray state = window()->saveState(0);
    m_fixture.destroyWindow();
    // Stored only after the first window is gone, so that this is the last value written before
    // the second window reads the key.
    store().setValue(QStringLiteral("GUI/dockstate"), state);
    m_fixture.makeWindow();
    window()->show();
    QVERIFY(!window()->console()->isVisible());
    QVERIFY(window()->findChild<DockHelp *>()->isVisible());
}

void tst_TonelithSettings::storedLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::addRow("de") << "de" << 2;
    // A stored value has to equal a code in the list. "de_DE" is not cut down to "de" (index 2),
    // it gives index 0.
    QTest::addRow("de_DE is no code") << "de_DE" << 0;
    QTest::addRow("kr") << "kr" << 9;
}

void tst_TonelithSettings::storedLanguage()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    store().setValue(QStringLiteral("GUI/language"), stored);
    m_fixture.makeWindow();
    QCOMPARE(window()->options()->language, index);
}

void tst_TonelithSettings::languageRule_data()
{
    // An invalid QVariant stands for a key that is not in the store, and then the system locale
    // decides: "de_DE" gives 2, and an unknown "xx_YY" gives 0.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("index");
    QTest::addRow("system de_DE") << QVariant() << "de_DE" << 2;
    // The locale "ko_KR" arrives at 9, the same index the stored code "kr" has.
    QTest::addRow("system ko_KR") << QVariant() << "ko_KR" << 9;
    QTest::addRow("system xx_YY") << QVariant() << "xx_YY" << 0;
    QTest::addRow("system fa") << QVariant() << "fa" << 10;
    // An empty stored text counts as no choice, so the locale "fr_FR" still decides and gives 3.
    QTest::addRow("empty stored") << QVariant(QString()) << "fr_FR" << 3;
    QTest::addRow("stored wins") << QVariant(QStringLiteral("it")) << "de_DE" << 5;
    // Once a text is stored the locale is not consulted, even if the text matches no code: the
    // locale alone would give 2 here, but the result is 0.
    QTest::addRow("stored exact") << QVariant(QStringLiteral("de_DE")) << "de_DE" << 0;
}

void tst_TonelithSettings::languageRule()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, locale);
    QFETCH(int, index);
    QCOMPARE(SettingsRepairs::languageIndex(ConfigLists().languageCodes, stored, locale), index);
}

void tst_TonelithSettings::storedTexts()
{
    {
        // The inner block ends the QSettings object, and so writes its values out, before the
        // window is built.
        QSettings settings = store();
        settings.setValue(QStringLiteral("Options/Run/rtMidiApi"), QStringLiteral("macosx_core"));
        settings.setValue(QStringLiteral("Options/Run/rtAudioModule"), QString());
        settings.setValue(QStringLiteral("Options/Run/rtMidiModule"), QString());
    }
    m_fixture.makeWindow();
    // The store holds the name of the MIDI API, while the option holds RtMidi's number for it.
    QCOMPARE(window()->options()->rtMidiApi, 1);
    QCOMPARE(window()->options()->rtAudioModule, QStringLiteral("null")); // the fixture's
    // Reading again undoes the fixture's "null" and shows the rule for empty module names: they
    // load as the defaults and not as empty texts.
    window()->readSettings();
    QCOMPARE(window()->options()->rtAudioModule, QStringLiteral("pa_cb"));
    QCOMPARE(window()->options()->rtMidiModule, QStringLiteral("portmidi"));
}

void tst_TonelithSettings::storedRenderTypes_data()
{
    // Type and format are positions in the program's tables. A number past its table is replaced
    // without touching the other one: type 25 becomes 0 and keeps format 1, format 9 becomes 1 and
    // keeps type 1. A pair that does not fit together keeps its type and changes the format: FLAC
    // (5) with floats (4) loads with format 0, and OGG (20) with 16 bits (1) loads with format 6.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("loadedType");
    QTest::addColumn<int>("loadedFormat");
    // clang-format off
    QTest::addRow("nis with floats: NIST, 24 bits") << "10" << "4" << 10 << 0;
    QTest::addRow("FLAC with floats: 24 bits")      << "5"  << "4" << 5  << 0;
    QTest::addRow("FLAC, 16 bits")                  << "5"  << "1" << 5  << 1;
    QTest::addRow("OGG Vorbis")                     << "20" << "6" << 20 << 6;
    QTest::addRow("OGG with 16 bits: Vorbis")       << "20" << "1" << 20 << 6;
    QTest::addRow("a type past the table")          << "25" << "1" << 0  << 1;
    QTest::addRow("a format past the table")        << "1"  << "9" << 1  << 1;
    // clang-format on
}

void tst_TonelithSettings::storedRenderTypes()
{
    // Settings an older version wrote (it offered "nis" and FLAC with floats, which Csound
    // cannot write) load as a type and a format a render writes.
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(int, loadedType);
    QFETCH(int, loadedFormat);
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("Options/Run/fileFileType"), type);
        settings.setValue(QStringLiteral("Options/Run/fileSampleFormat"), format);
    }
    m_fixture.makeWindow();
    QCOMPARE(window()->options()->fileFileType, loadedType);
    QCOMPARE(window()->options()->fileSampleFormat, loadedFormat);
}

void tst_TonelithSettings::versionRepairs_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("boxes"); // the start of each box's text
    QTest::addColumn<bool>("templateReset");
    QTest::addColumn<QString>("jackName");
    QTest::addColumn<QString>("flags");
    const QStringList none;
    // Each text is exactly 30 characters long, the trailing space included, to match
    // promptStarts(). The order matters as well: the box about shortcuts comes first.
    const QStringList both = {"In this version the shortcuts ", "This version of Tonelith imple"};
    const QString stored = "-d --displays -m0";
    // The rows build up as the version goes down: 3 only brings the box about shortcuts, 2 adds
    // the second box and the template reset, and 1 also turns the empty JACK name into "*".
    QTest::addRow("3") << "3" << QStringList{"In this version the shortcuts "} << false << ""
                       << stored;
    QTest::addRow("2") << "2" << both << true << "" << stored;
    QTest::addRow("1") << "1" << both << true << "*" << stored;
    // Version 0 is a case of its own: no boxes and the user's template is kept, but the JACK name
    // becomes "*" and the -d flag is taken out.
    QTest::addRow("0") << "0" << none << false << "*"
                       << " --displays -m0";
    // A version that is not a number is treated just like 0.
    QTest::addRow("abc") << "abc" << none << false << "*"
                         << " --displays -m0";
    // The current layout: every stored value stays as it is, even the empty JACK name.
    QTest::addRow("4") << "4" << none << false << "" << stored;
}

void tst_TonelithSettings::versionRepairs()
{
    QFETCH(QString, version);
    QFETCH(QStringList, boxes);
    QFETCH(bool, templateReset);
    QFETCH(QString, jackName);
    QFETCH(QString, flags);
    {
        QSettings settings = store();
        settings.setValue(QStringLiteral("settingsVersion"), version);
        // A template that cannot be mistaken for the default, so that keeping it and resetting it
        // give different results.
        settings.setValue(QStringLiteral("Options/Template/csdTemplate"), QStringLiteral("mine"));
        settings.setValue(QStringLiteral("Options/Run/rtJackName"), QString());
        settings.setValue(QStringLiteral("Options/Run/additionalFlags"),
                          QStringLiteral("-d --displays -m0"));
    }
    m_fixture.makeWindow();
    QCOMPARE(promptStarts(), boxes);
    QCOMPARE(window()->options()->csdTemplate,
             templateReset ? SettingsTable::defaultTemplate() : QStringLiteral("mine"));
    QCOMPARE(window()->options()->rtJackName, jackName);
    QCOMPARE(window()->options()->additionalFlags, flags);
}

void tst_TonelithSettings::noDisplaysToken_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("repaired");
    // Only the flag itself is taken out and the white space around it stays, hence the leading or
    // trailing blanks in the expected texts.
    QTest::addRow("alone") << "-d"
                           << "";
    QTest::addRow("first") << "-d --displays -m0"
                           << " --displays -m0";
    QTest::addRow("last") << "-m0 -d"
                          << "-m0 ";
    // Each occurrence goes, whether a tab or a space follows it. The tab and the space between the
    // flags are both left over.
    QTest::addRow("twice") << "-d\t-d -+rtaudio=null"
                           << "\t -+rtaudio=null";
    // "-d" has to stand alone between blanks or the ends of the text. As part of a longer flag it
    // is left alone.
    QTest::addRow("inside longer flags") << "--displays -dm --d"
                                         << "--displays -dm --d";
}

void tst_TonelithSettings::noDisplaysToken()
{
    QFETCH(QString, stored);
    QFETCH(QString, repaired);
    QCOMPARE(SettingsRepairs::removeNoDisplaysFlag(stored), repaired);
}

void tst_TonelithSettings::storedShortcuts()
{
    // Entries are found by the action's name. An empty text removes the shortcut, which differs
    // from having no entry, and a name that belongs to no action is ignored.
    QHash<QString, QVariant> shortcuts;
    shortcuts.insert(QStringLiteral("Save"), QStringLiteral("Ctrl+Alt+S"));
    shortcuts.insert(QStringLiteral("Stop"), QString());
    shortcuts.insert(QStringLiteral("No such action"), QStringLiteral("Ctrl+J"));
    store().setValue(QStringLiteral("GUI/shortcuts"), shortcuts);
    m_fixture.makeWindow();
    QCOMPARE(window()->mainActions()->saveAct->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    QVERIFY(window()->mainActions()->stopAct->shortcut().isEmpty());
    QVERIFY(!window()->mainActions()->newAct->shortcut().isEmpty()); // no entry: the default stays
}

void tst_TonelithSettings::macPaths()
{
    Options options(nullptr);
    options.terminal = QStringLiteral("/Applications/Utilities/Terminal.app");
    options.browser = QStringLiteral("/Applications/Safari.app");
    options.waveplayer = QStringLiteral("/Applications/Firefox.app");
    options.pdfviewer = QStringLiteral("/System/Applications/Preview.app");
    const QStringList present = {QStringLiteral("/System/Applications/Safari.app"),
                                 QStringLiteral("/Applications/Firefox.app"),
                                 QStringLiteral("/System/Applications/Utilities/Terminal.app")};
    // Stands in for a look at the disk, so the rule can be tested on any platform with a fixed set
    // of programs.
    const auto exists = [&present](const QString &path) { return present.contains(path); };
    // Works on a copy, so that the Catalina call below still starts from the old paths.
    Options old = options;
    SettingsRepairs::repairMacPaths(&old, QOperatingSystemVersion::MacOSMojave, exists);
    QCOMPARE(old.browser, options.browser);
    QCOMPARE(old.terminal, options.terminal);
    // From Catalina on, a path moves to /System/Applications when the program is there: Safari and
    // Terminal move. Firefox exists where it is and stays, and Preview already has a /System path.
    SettingsRepairs::repairMacPaths(&options, QOperatingSystemVersion::MacOSCatalina, exists);
    QCOMPARE(options.browser, QStringLiteral("/System/Applications/Safari.app"));
    QCOMPARE(options.terminal, QStringLiteral("/System/Applications/Utilities/Terminal.app"));
    QCOMPARE(options.waveplayer, QStringLiteral("/Applications/Firefox.app"));
    QCOMPARE(options.pdfviewer, QStringLiteral("/System/Applications/Preview.app"));
    // This spelling is corrected to /Applications/Safari.app. The same call does not also move the
    // result to /System/Applications.
    options.browser = QStringLiteral("/Applications/Safary.app");
    SettingsRepairs::repairMacPaths(&options, QOperatingSystemVersion::MacOSCatalina, exists);
    QCOMPARE(options.browser, QStringLiteral("/Applications/Safari.app"));
    // Not macOS: nothing.
    options.browser = QStringLiteral("/Applications/Safary.app");
    SettingsRepairs::repairMacPaths(&options, QOperatingSystemVersion::current(), exists);
    // On macOS the result depends on the version of the machine running the test, so it is
    // compared only elsewhere.
    if (QOperatingSystemVersion::current().type() != QOperatingSystemVersion::MacOS)
        QCOMPARE(options.browser, QStringLiteral("/Applications/Safary.app"));
}

void tst_TonelithSettings::runModeTips_data()
{
    QTest::addColumn<bool>("useAPI");
    QTest::addColumn<bool>("override");
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("render");
    // The tips are compared whole, with their trailing blanks. The space before ")" remains where
    // OverrideCsOptions is absent.
    QTest::addRow("defaults")
        << true << false
        << "Play (Audio:pa_cb MIDI:portmidi) (UseTonelithOptions ) API SaveWidgets "
        << "Render to file (UseTonelithOptions ) API SaveWidgets ";
    // The override set here is the one for real-time runs, so it shows up in the tip for Play and
    // not in the one for rendering.
    QTest::addRow("console, override")
        << false << true
        << "Play (Audio:pa_cb MIDI:portmidi) (UseTonelithOptions OverrideCsOptions) Console "
           "SaveWidgets "
        << "Render to file (UseTonelithOptions ) Console SaveWidgets ";
}

void tst_TonelithSettings::runModeTips()
{
    QFETCH(bool, useAPI);
    QFETCH(bool, override);
    QFETCH(QString, run);
    QFETCH(QString, render);
    m_fixture.makeWindow();
    // The fixture's window runs with the "null" audio module, while the expected tips name pa_cb.
    window()->options()->rtAudioModule = QStringLiteral("pa_cb");
    window()->options()->useAPI = useAPI;
    window()->options()->rtOverrideOptions = override;
    window()->applySettings();
    QCOMPARE(window()->mainActions()->runAct->statusTip(), run);
    QCOMPARE(window()->mainActions()->renderAct->statusTip(), render);
}

void tst_TonelithSettings::barsAndTabs()
{
    m_fixture.makeWindow();
    // A tool bar in a hidden window never counts as visible, so the second half could not pass
    // without this.
    window()->show();
    Options *o = window()->options();
    o->iconText = true;
    o->showToolbar = false;
    o->lockToolbar = false;
    o->tabShowCloseButton = false;
    o->toolbarIconSize = 32;
    window()->applySettings();
    for (QToolBar *bar :
         {window()->mainActions()->controlToolBar, window()->mainActions()->panelToolBar}) {
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!bar->isVisible());
        QVERIFY(bar->isMovable());
        QCOMPARE(bar->iconSize(), QSize(32, 32));
    }
    QVERIFY(!window()->tabs()->tabsClosable());
    // The same switches the other way round, on the same window: this shows that applySettings()
    // also takes each of them back.
    o->iconText = false;
    o->showToolbar = true;
    o->lockToolbar = true;
    o->tabShowCloseButton = true;
    window()->applySettings();
    for (QToolBar *bar :
         {window()->mainActions()->controlToolBar, window()->mainActions()->panelToolBar}) {
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(bar->isVisible());
        QVERIFY(!bar->isMovable());
    }
    QVERIFY(window()->tabs()->tabsClosable());
}

void tst_TonelithSettings::midiPorts()
{
    m_fixture.makeWindow();
    auto backend = std::make_unique<NamedPorts>();
    // The handler takes over the backend below. This plain pointer is kept to look at the ports
    // and is valid only as long as the handler keeps the backend.
    NamedPorts *ports = backend.get();
    // "Port A" is second on purpose of the checks below: finding it gives 1, which a search that
    // always took the first port would miss.
    ports->names[MidiBackend::Input] = {"Port B", "Port A"};
    ports->names[MidiBackend::Output] = {"Out A"};
    MidiHandler *original = window()->midiHandler();
    auto *handler = new MidiHandler(std::move(backend), window());
    window()->setMidiHandler(handler);
    Options *o = window()->options();

    // "None" is a choice and not a missing port, so it gives 9999, the value for no port, without
    // a message in the log.
    o->midiInterfaceName = QStringLiteral("None");
    o->midiOutInterfaceName = QStringLiteral("None");
    m_fixture.log.clear();
    window()->applySettings();
    QCOMPARE(o->midiInterface, 9999);
    QCOMPARE(ports->open[MidiBackend::Input], -1);
    QVERIFY(!m_fixture.logContains(QStringLiteral("not found")));

    // Names are turned into port numbers when the settings are applied: "Port A" is input 1 and
    // "Out A" is output 0, and both are opened.
    o->midiInterfaceName = QStringLiteral("Port A");
    o->midiOutInterfaceName = QStringLiteral("Out A");
    window()->applySettings();
    QCOMPARE(o->midiInterface, 1);
    QCOMPARE(ports->open[MidiBackend::Input], 1);
    QCOMPARE(o->midiOutInterface, 0);
    QCOMPARE(ports->open[MidiBackend::Output], 0);

    o->midiInterfaceName = QStringLiteral("Gone");
    // Emptied so that the count below covers this one call. "Out A" is still there, so the single
    // message is about the input.
    m_fixture.log.clear();
    window()->applySettings();
    // A name that is no longer found closes the input opened before (1 becomes -1) and resets its
    // number to 9999.
    QCOMPARE(o->midiInterface, 9999);
    QCOMPARE(ports->open[MidiBackend::Input], -1);
    QCOMPARE(m_fixture.log.filter(QStringLiteral("not found!")).size(), 1);
    QVERIFY(m_fixture.logContains(QStringLiteral("MIDI In interface")));

    // Csound's own MIDI: the program's ports stay as they are.
    o->useCsoundMidi = true;
    // This name gave port 1 earlier. With Csound's own MIDI on, it is not looked up: the input
    // stays closed and the output stays open on 0.
    o->midiInterfaceName = QStringLiteral("Port A");
    window()->applySettings();
    QCOMPARE(o->midiInterface, 9999);
    QCOMPARE(ports->open[MidiBackend::Input], -1);
    QCOMPARE(ports->open[MidiBackend::Output], 0);

    // Gives the window back the handler it was built with before the fixture destroys it.
    window()->setMidiHandler(original);
}

void tst_TonelithSettings::codePadFont()
{
    m_fixture.makeWindow();
    // The fraction is cut off and not rounded: 12.9 has to arrive as 12 points, where rounding
    // would give 13.
    window()->options()->fontsize = 12.9f;
    window()->options()->font = QStringLiteral("Courier");
    window()->applySettings();
    auto *pad = qobject_cast<LiveCodeEditor *>(
        window()->findChild<QDockWidget *>(QStringLiteral("Interactive Code Pad"))->widget());
    // qobject_cast gives null when the dock holds some other widget, so this stops the test before
    // the pointer is used.
    QVERIFY(pad);
    QCOMPARE(pad->getDocumentView()->getMainEditor()->font().pointSize(), 12);
}

QTEST_MAIN(tst_TonelithSettings)
#include "tst_tonelith_settings.moc"
