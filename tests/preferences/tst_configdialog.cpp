/*
 * Drives the configuration dialog against an Options record and checks what it loads, how its
 * controls affect each other and what OK writes back. Prompts, menus and colour choices go to
 * handlers installed once in initTestCase, which record each request and answer from members that
 * init resets before every test and data row. Most tests follow one path: take baseRecord, change
 * a few fields, build the dialog with makeDialog, act on its controls, then accept or reject and
 * compare the record. SettingRows ties a field's key to its control, which lets whole records be
 * compared without naming their fields.
 */
#include "preferencestesting.h"

#include "preferences/chooser.h"
#include "preferences/configdialog.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/csoundcompat.h"
#include "engine/options.h"
#include "engine/settingrows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using Mutation = std::function<void(Options &)>;
using Devices = QList<QPair<QString, QString>>;
// Makes the function type known to Qt's meta-type system, so that a change to the record can sit
// in a column of a test table and come back through QFETCH.
Q_DECLARE_METATYPE(Mutation)

namespace {

// The message handler is a plain function with no object to reach, so it finds the log through
// this pointer. It is null outside the run of the tests, and messages are then dropped.
QStringList *g_log = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Keeps debug messages alone, since those are what the tests look for. Other types are neither
    // kept nor passed on while this handler is installed.
    if (g_log && type == QtDebugMsg)
        g_log->append(message);
}

// Every field that has a row, keyed by the row's key.
QVariantMap snapshot(const Options &o)
{
    // The map is keyed by the row's key, so two snapshots can be compared entry by entry, and a
    // failure can name the field that differs.
    QVariantMap fields;
    for (const SettingRow &row : SettingRows::all())
        fields.insert(QLatin1String(row.key), row.value(o));
    return fields;
}

// The keys of the rows whose control the dialog lacks.
QStringList rowsWithoutControl(const QWidget *dialog)
{
    QStringList missing;
    for (const SettingRow &row : SettingRows::all()) {
        // A row with a null widget name is a field without a control, and is no loss. The others
        // are looked up by object name, at any depth in the dialog.
        if (row.widget && !dialog->findChild<QWidget *>(QLatin1String(row.widget)))
            missing << QLatin1String(row.key);
    }
    return missing;
}

} // namespace

// The members are of three kinds: what the fakes offer, what the handlers record, and what they
// answer. All are set anew by init except m_lists and m_family, which initTestCase sets once for
// the whole run.
class tst_ConfigDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void untouchedAcceptKeepsEveryField();
    void everyRowHasItsControl();
    void missingControlIsFound();
    void acceptConverts_data();
    void acceptConverts();
    void fileFormatsFollowTheType_data();
    void fileFormatsFollowTheType();
    void moduleOrderAndNames();
    void noRealTimeModules();
    void realLibraryModules();
    void moduleChangeRule_data();
    void moduleChangeRule();
    void pulseClearsSystemRateAtOnce();
    void sampleRateLoad_data();
    void sampleRateLoad();
    void overrideEnableRules();
    void deviceMenus_data();
    void deviceMenus();
    void disabledMidiEntryEmptiesDevice();
    void realNullModuleGivesFixedEntries();
    void pickerWritesAtOnce();
    void cancelledPickerRestoresStoredPath();
    void colourStaysAfterCancel();
    void templateButtons_data();
    void templateButtons();
    void testButtonAccepts();
    void internalMidiPorts();
    void unavailableMidiDirection();
    void realRtMidiBackend();
    void csoundMidiClosesInternalPorts();
    void limiterWithOldCsound();
    void daemonIsNotKept();
    void inactiveBufferSizeKept();
    void bufferSizeText_data();
    void bufferSizeText();
    void longFlagsAreCut();
    void setCurrentTab_data();
    void setCurrentTab();
    void tabsShowWholeTexts();
    void onlyEnglishIsAvailable();
    void checkRtMidiModule_data();
    void checkRtMidiModule();
    void warnOpcodeDir();
    void recommendEnvironmentSettings_data();
    void recommendEnvironmentSettings();

private:
    std::unique_ptr<ConfigDialog> makeDialog(Options &options, bool realLibrary = false);
    Options baseRecord();

    // Shared by the records and the dialogs, which get it as a plain pointer, so it has to outlive
    // them.
    std::unique_ptr<ConfigLists> m_lists;
    FakeCatalog m_catalog;
    std::vector<std::string> m_midiIn;
    std::vector<std::string> m_midiOut;
    bool m_midiInAvailable = true;
    PlatformInfo m_platform;
    QList<PromptRequest> m_prompts;
    // Answers for coming prompts, taken from the front. One that was queued for a later box would
    // go to any prompt that comes before it.
    QList<QVariant> m_answers;
    QList<QStringList> m_menus;
    // The index the menu handler returns; -1 stands for a menu closed without a choice.
    int m_menuChoice = -1;
    QColor m_color;
    QStringList m_log;
    QString m_family; // an installed font family
};

void tst_ConfigDialog::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_lists = std::make_unique<ConfigLists>();
    // baseRecord needs a family the font boxes can show, and those list installed ones. A machine
    // without fonts stops here, before tests that have nothing to do with fonts fail for want of
    // one.
    m_family = QFontDatabase::families().value(0);
    QVERIFY(!m_family.isEmpty());
    g_log = &m_log;
    qInstallMessageHandler(captureMessages);
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        // A queued answer goes first, whatever the kind of prompt. Without one, the file and
        // directory pickers behave as if cancelled and other boxes as if OK was pressed, so a test
        // queues answers only where the choice matters.
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (request.kind == PromptRequest::OpenFile || request.kind == PromptRequest::SaveFile
            || request.kind == PromptRequest::Directory)
            return QString();
        return static_cast<int>(QMessageBox::Ok);
    });
    Chooser::setMenuHandler([this](QWidget *, const QStringList &entries) {
        m_menus.append(entries);
        return m_menuChoice;
    });
    // An invalid colour, which init puts back each time, is what a cancelled colour dialog gives.
    Chooser::setColorHandler([this](QWidget *, const QColor &) { return m_color; });
}

void tst_ConfigDialog::init()
{
    // Replacing the whole catalog also resets the running flag of jack, the device tables and the
    // refresh count, so nothing a test put in reaches the next one.
    m_catalog = FakeCatalog();
    m_midiIn = {"Port A", "Port B"};
    m_midiOut = {"Synth"};
    m_midiInAvailable = true;
    // With this Csound version the limiter controls work; limiterWithOldCsound lowers it to see
    // them switched off.
    m_platform = PlatformInfo{QStringLiteral("debian"), 6181};
    m_prompts.clear();
    m_answers.clear();
    m_menus.clear();
    m_menuChoice = -1;
    m_color = QColor();
    m_log.clear();
}

// Nothing to undo here: init sets what a test may have changed before the next one starts.
void tst_ConfigDialog::cleanup() {}

void tst_ConfigDialog::cleanupTestCase()
{
    UserPrompt::setHandler({});
    Chooser::setMenuHandler({});
    Chooser::setColorHandler({});
    // The handler goes before the pointer it writes through. m_log belongs to this object, so no
    // message may reach it once the object is gone.
    qInstallMessageHandler(nullptr);
    g_log = nullptr;
}

// The dialog keeps the pointer to the record and can write to it before OK, so the record has to
// live longer than the dialog. The tests declare the record first, which makes the dialog go first
// at the end of the scope.
std::unique_ptr<ConfigDialog> tst_ConfigDialog::makeDialog(Options &options, bool realLibrary)
{
    ConfigDialogServices services;
    services.platform = m_platform;
    // For the real library both services stay as they are by default, and the dialog then uses the
    // installed Csound and RtMidi instead of the fakes.
    if (!realLibrary) {
        services.catalog = &m_catalog;
        // The port lists are read when the dialog asks for a backend, not when this function is
        // set, so a test changes them before it builds the dialog. The number of the chosen
        // interface is ignored, and the output direction is available in each case.
        services.midiBackend = [this](int) -> std::unique_ptr<MidiBackend> {
            return std::make_unique<FakeMidiBackend>(m_midiIn, m_midiOut, m_midiInAvailable);
        };
    }
    return std::make_unique<ConfigDialog>(nullptr, &options, m_lists.get(), services);
}

// A record whose every shown value is one the controls can show as it is.
Options tst_ConfigDialog::baseRecord()
{
    // Many fields are set away from what might be their default, so that a field the dialog resets
    // or skips shows as a difference. The values also have to lie within the controls' ranges, or
    // acceptance would change them; acceptConverts covers those that do not.
    Options o(m_lists.get());
    o.font = m_family;
    o.fontsize = 14;
    o.consolefont = m_family;
    o.consolefontsize = 11;
    o.consoleFontColor = QColor(10, 20, 30);
    o.consoleBgColor = QColor(200, 210, 220);
    o.showLineNumberArea = false;
    o.lineEnding = 1;
    o.tabWidth = 40;
    o.tabIndents = true;
    o.themeMode = QStringLiteral("light-classic");
    // A real theme goes together with colorvariables set: acceptance works the second out from the
    // first, so the opposite pair would not come back unchanged.
    o.highlightingTheme = QStringLiteral("dark");
    o.colorvariables = true;
    o.wrapLines = false;
    o.autoComplete = false;
    o.autoCompleteDelay = 230;
    o.autoParameterMode = true;
    o.highlightScore = true;
    o.tabShortcutActive = true;
    o.tabShowCloseButton = true;
    o.showToolbar = false;
    o.iconText = true;
    o.lockToolbar = true;
    o.toolbarIconSize = 33;
    o.autoplay = false;
    o.askIfTemporary = true;
    o.savechanges = false;
    o.autoJoin = true;
    o.menuDepth = 7;
    o.rememberfile = false;
    o.enableWidgets = false;
    o.midiCcToActivePageOnly = true;
    o.savewidgets = false;
    o.showWidgetsOnRun = false;
    o.showTooltips = true;
    o.openProperties = false;
    o.widgetsIndependent = true;
    o.oldFormat = true;
    o.enableFLTK = false;
    o.terminalFLTK = true;
    // Two decimals, as many as the control keeps: 1.256 would come back as 1.26.
    o.fontScaling = 1.25;
    o.fontOffset = 2.5;
    // Within the control's range of 8 to 60.
    o.graphUpdateRate = 44;
    o.useAPI = false;
    o.language = 3;
    o.noMessages = true;
    o.noBuffer = true;
    o.noEvents = true;
    // Has to be false here, since acceptance stores false whatever was loaded.
    o.noPython = false;
    o.sampleFormat = 2;
    // A size that the list offers; one it lacks, such as 512, would come back as 0.
    o.consoleBufferSize = 256;
    o.keyRepeat = false;
    o.debugLiveEvents = true;
    o.simultaneousRun = true;
    // The highest value a port number can have, to show that nothing on the way narrows it.
    o.debugPort = 65535;
    o.checkSyntaxBeforeRun = true;
    o.bufferSize = 333;
    o.bufferSizeActive = true;
    o.HwBufferSize = 4444;
    o.HwBufferSizeActive = false;
    o.multicore = true;
    o.numThreads = 5;
    o.sampleAccurateFlag = true;
    o.realtimeFlag = true;
    o.useLimiter = false;
    o.limitValue = 0.5;
    o.additionalFlags = QStringLiteral("--dither --omacro:A=B");
    o.additionalFlagsActive = true;
    o.rtJackName = QStringLiteral("me*");
    o.rtUseOptions = true;
    o.rtOverrideOptions = true;
    o.rtAudioModule = QStringLiteral("pa_cb");
    o.rtInputDevice = QStringLiteral("adc3");
    o.rtOutputDevice = QStringLiteral("dac5");
    o.useSystemSamplerate = false;
    o.overrideSamplerate = 96000;
    o.overrideNumChannels = true;
    o.numChannels = 8;
    o.numInputChannels = 6;
    o.useCsoundMidi = false;
    o.rtMidiModule = QStringLiteral("alsaseq");
    o.rtMidiInputDevice = QStringLiteral("hw:1");
    o.rtMidiOutputDevice = QStringLiteral("hw:2");
    // Number and name have to agree with the fake's lists: Port B is entry 1 of the inputs and
    // Synth entry 0 of the outputs. The name decides on loading, so a number that did not fit it
    // would be changed.
    o.midiInterface = 1;
    o.midiInterfaceName = QStringLiteral("Port B");
    o.midiOutInterface = 0;
    o.midiOutInterfaceName = QStringLiteral("Synth");
    o.fileUseOptions = false;
    o.fileOverrideOptions = true;
    o.fileFileType = 4;     // CAF
    // CAF offers floats. With a type that does not, such as FLAC, loading alone would move the
    // format to another one.
    o.fileSampleFormat = 4; // float
    o.fileAskFilename = true;
    o.filePlayFinished = true;
    o.fileInputFilenameActive = true;
    // The blanks here and in several paths below are deliberate: the dialog has to give text back
    // as it was typed, without trimming it.
    o.fileInputFilename = QStringLiteral(" in.wav ");
    o.fileOutputFilenameActive = false;
    o.fileOutputFilename = QStringLiteral("out.wav");
    o.csdocdir = QStringLiteral(" /usr/share/doc/csound-doc/html ");
    o.opcode7dir64 = QStringLiteral("/op");
    o.opcode7dir64Active = true;
    o.incdir = QStringLiteral("/inc ");
    o.incdirActive = false;
    o.sadir = QStringLiteral("/sa");
    o.sadirActive = true;
    o.ssdir = QStringLiteral("/ss");
    o.ssdirActive = false;
    o.sfdir = QStringLiteral(" /sf");
    o.sfdirActive = true;
    o.rawWave = QStringLiteral("/raw");
    o.rawWaveActive = true;
    o.favoriteDir = QStringLiteral("/fav");
    o.examplePath = QStringLiteral("/ex");
    o.pythonDir = QStringLiteral("/py dir");
    o.pythonExecutable = QStringLiteral("python3.11");
    o.csoundExecutable = QStringLiteral("/usr/bin/csound ");
    o.logFile = QStringLiteral("/tmp/log.txt");
    o.sdkDir = QStringLiteral("/sdk");
    o.templateDir = QStringLiteral("/templates");
    o.terminal = QStringLiteral(" /usr/bin/xterm");
    o.waveeditor = QStringLiteral("/usr/bin/audacity");
    o.waveplayer = QStringLiteral("/usr/bin/aplay ");
    o.browser = QStringLiteral("/usr/bin/firefox");
    o.dot = QStringLiteral("/usr/bin/dot");
    o.pdfviewer = QString();
    o.csdTemplate = QStringLiteral("<CsoundSynthesizer>\n\n\n<CsInstruments>\n\n</CsInstruments>"
                                   "\n</CsoundSynthesizer>\n");
    o.newParser = true;
    o.rtMidiApi = 2;
    o.theme = QStringLiteral("fugue");
    return o;
}

void tst_ConfigDialog::fileFormatsFollowTheType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format"); // as stored
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changeTo"); // another type chosen; -1: none
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<int>("stored"); // the format OK keeps
    // No 32 bit float here, which the first two rows rely on.
    const QStringList flac{"24 Bit", "16 Bit (short)", "signed 8-bit"};
    // clang-format off
    QTest::addRow("FLAC takes no floats")   << 5 << 1 << flac << "16 Bit (short)"
                                            << 0 << "16 Bit (short)" << 1;
    // The stored format 4 is not offered for FLAC, so the dialog shows 24 Bit at once and OK
    // stores 0, even though the user changed nothing.
    QTest::addRow("a stored float FLAC")    << 5 << 4 << flac << "24 Bit" << -1 << "24 Bit" << 0;
    // The list has a single entry at position 0, yet 6 is stored: the record keeps the format's
    // own number, not its position in the shortened list.
    QTest::addRow("OGG takes Vorbis")       << 20 << 1 << QStringList{"Vorbis"} << "Vorbis"
                                            << -1 << "Vorbis" << 6;
    QTest::addRow("floats from WAVE to CAF") << 0 << 4
        << QStringList{"24 Bit", "16 Bit (short)", "unsigned 8-bit", "32 bit float", "long (32-bit)"}
        << "32 bit float" << 4 << "32 bit float" << 4;
    // Starting from WAVE with floats, the change to type 6 finds no float entry. The choice falls
    // to 16 Bit (short), stored as 1, and not to 24 Bit as in the FLAC row.
    QTest::addRow("floats give way in HTK") << 0 << 4
        << QStringList{"24 Bit", "16 Bit (short)", "unsigned 8-bit", "32 bit float", "long (32-bit)"}
        << "32 bit float" << 6 << "16 Bit (short)" << 1;
    // The stored format 2 has no entry for this type, so 24 Bit is shown and 0 is stored.
    QTest::addRow("NIST Sphere, once nis")  << 10 << 2
        << QStringList{"24 Bit", "16 Bit (short)", "signed 8-bit", "long (32-bit)"}
        << "24 Bit" << -1 << "24 Bit" << 0;
    // clang-format on
}

// The file types are those Csound writes, and each offers only the sample formats Csound writes
// in it: it empties the file before it refuses the others.
void tst_ConfigDialog::fileFormatsFollowTheType()
{
    QFETCH(int, type);
    QFETCH(int, format);
    QFETCH(QStringList, listed);
    QFETCH(QString, shown);
    QFETCH(int, changeTo);
    QFETCH(QString, shownAfter);
    QFETCH(int, stored);
    Options options = baseRecord();
    options.fileFileType = type;
    options.fileSampleFormat = format;
    auto dialog = makeDialog(options);
    // One entry for each type name, in the same order, so that the index in the box can serve as
    // the stored type number, as the check of currentIndex below expects.
    QCOMPARE(dialog->FileTypeComboBox->count(), m_lists->fileTypeNames.size());
    QVERIFY(dialog->FileTypeComboBox->findText(QStringLiteral("OGG Vorbis")) >= 0);
    // findText matches whole entries, so the short name is looked for as an entry of its own; NIST
    // Sphere does not count as a match.
    QCOMPARE(dialog->FileTypeComboBox->findText(QStringLiteral("nis")), -1);
    QCOMPARE(dialog->FileTypeComboBox->currentIndex(), type);
    QStringList names;
    for (int i = 0; i < dialog->FileFormatComboBox->count(); ++i)
        names << dialog->FileFormatComboBox->itemText(i);
    QCOMPARE(names, listed);
    QCOMPARE(dialog->FileFormatComboBox->currentText(), shown);
    // Choosing another type refills the list of formats straight away, and the format shown before
    // is kept if the new type has it too.
    if (changeTo >= 0)
        dialog->FileTypeComboBox->setCurrentIndex(changeTo);
    QCOMPARE(dialog->FileFormatComboBox->currentText(), shownAfter);
    dialog->accept();
    QCOMPARE(options.fileFileType, changeTo >= 0 ? changeTo : type);
    QCOMPARE(options.fileSampleFormat, stored);
}

void tst_ConfigDialog::untouchedAcceptKeepsEveryField()
{
    Options options = baseRecord();
    // Taken before the dialog exists, because building it can already write to the record, as
    // pulseClearsSystemRateAtOnce shows. A snapshot taken later would miss such a change.
    const QVariantMap before = snapshot(options);
    auto dialog = makeDialog(options);
    dialog->accept();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    const QVariantMap after = snapshot(options);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ") + after.value(it.key()).toString()
                            + QStringLiteral(" != ") + it.value().toString()));
}

void tst_ConfigDialog::everyRowHasItsControl()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    QCOMPARE(rowsWithoutControl(dialog.get()), QStringList());
    int shown = 0;
    for (const SettingRow &row : SettingRows::all())
        shown += row.widget ? 1 : 0;
    // Without this an empty table, or one whose rows name no controls, would pass the check above
    // with nothing looked at.
    QVERIFY(shown > 100);
}

// A control gone from the form is found, and the dialog leaves its field alone.
void tst_ConfigDialog::missingControlIsFound()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    // Deletes the control outright, so the dialog has to notice that it is gone both when it looks
    // for its rows and when it saves.
    delete dialog->tabWidthSpinBox;
    QCOMPARE(rowsWithoutControl(dialog.get()), QStringList{QStringLiteral("tabWidth")});
    // The dialog loaded 40 before this. If acceptance still wrote the value it remembered, or a
    // zero for the missing control, the 77 would be lost.
    options.tabWidth = 77;
    dialog->accept();
    QCOMPARE(options.tabWidth, 77);
}

void tst_ConfigDialog::acceptConverts_data()
{
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<QVariantMap>("expected");
    // Wraps newRow so that the lambdas and braced lists below convert to the column types. A row
    // names only the fields that acceptance changes or that it wants to spell out; the others are
    // expected to stay as the mutation left them.
    const auto row = [](const char *name, Mutation mutation, QVariantMap expected) {
        QTest::newRow(name) << mutation << expected;
    };
    // clang-format off
    row("font size cut to a listed size", [](Options &o) { o.fontsize = 12.5f; o.consolefontsize = 12.9f; },
        {{"fontsize", 12.0f}, {"consolefontsize", 12.0f}});
    // 12.5 in the row above is cut to 12, a size in the list. 15 is not in it and is kept as it
    // stands, as is a family that is not installed.
    row("unlisted size and missing family kept", [](Options &o) { o.fontsize = 15; o.font = "NoSuchFamily"; },
        {{"fontsize", 15.0f}, {"font", "NoSuchFamily"}});
    row("missing console family kept", [](Options &o) { o.consolefont = "Menlo"; o.consolefontsize = 13; },
        {{"consolefont", "Menlo"}, {"consolefontsize", 13.0f}});
    row("unknown theme", [](Options &o) { o.themeMode = "Dark"; }, {{"themeMode", ""}});
    // Sizes missing from the list all end as 0, whether too large, negative or merely between two
    // entries. 256 is listed and stays.
    row("console buffer 512", [](Options &o) { o.consoleBufferSize = 512; }, {{"consoleBufferSize", 0}});
    row("console buffer 0", [](Options &o) { o.consoleBufferSize = 0; }, {{"consoleBufferSize", 0}});
    row("console buffer 2048", [](Options &o) { o.consoleBufferSize = 2048; }, {{"consoleBufferSize", 0}});
    row("console buffer -5", [](Options &o) { o.consoleBufferSize = -5; }, {{"consoleBufferSize", 0}});
    row("console buffer 256", [](Options &o) { o.consoleBufferSize = 256; }, {{"consoleBufferSize", 256}});
    // 10 is raised to the lower bound 14 and 150 lowered to the upper bound 99, while 24 lies
    // inside its range and is kept.
    row("spin boxes clamp", [](Options &o) { o.toolbarIconSize = 10; o.menuDepth = 150; o.tabWidth = 24; },
        {{"toolbarIconSize", 14}, {"menuDepth", 99}, {"tabWidth", 24}});
    row("graph rate above", [](Options &o) { o.graphUpdateRate = 100; }, {{"graphUpdateRate", 60}});
    row("graph rate below", [](Options &o) { o.graphUpdateRate = 5; }, {{"graphUpdateRate", 8}});
    // The offset is held at 0 or above, and the scaling is rounded to two decimals: 1.256 becomes
    // 1.26.
    row("font offset and scaling", [](Options &o) { o.fontOffset = -2.0; o.fontScaling = 1.256; },
        {{"fontOffset", 0.0}, {"fontScaling", 1.26}});
    // Threads end at 12, output channels start at 1 and input channels end at 64, so 20, 0 and 100
    // become 12, 1 and 64.
    row("threads and channels", [](Options &o) { o.numThreads = 20; o.numChannels = 0; o.numInputChannels = 100; },
        {{"numThreads", 12}, {"numChannels", 1}, {"numInputChannels", 64}});
    row("python switch", [](Options &o) { o.noPython = true; }, {{"noPython", false}});
    // A rate the box does not list cannot be shown, so it turns into 0, which stands for the
    // orchestra's own rate.
    row("unlisted sample rate", [](Options &o) { o.overrideSamplerate = 12345; },
        {{"overrideSamplerate", 0}, {"useSystemSamplerate", false}});
    row("listed sample rate", [](Options &o) { o.overrideSamplerate = 192000; },
        {{"overrideSamplerate", 192000}, {"useSystemSamplerate", false}});
    // The system rate is not available with pulse, so the flag is cleared and the rate stays 0.
    // The next row shows that jack keeps it.
    row("system rate with pulse", [](Options &o) { o.useSystemSamplerate = true; o.rtAudioModule = "pulse"; },
        {{"useSystemSamplerate", false}, {"overrideSamplerate", 0}});
    row("system rate with jack", [](Options &o) { o.useSystemSamplerate = true; o.rtAudioModule = "jack"; },
        {{"useSystemSamplerate", true}, {"overrideSamplerate", 0}, {"rtAudioModule", "jack"},
         {"rtInputDevice", "adc3"}, {"rtOutputDevice", "dac5"}});
    // An unknown audio module falls back to jack, the first entry, while the unknown MIDI module
    // in the next row leaves an empty name.
    row("unknown audio module", [](Options &o) { o.rtAudioModule = "nosuch"; }, {{"rtAudioModule", "jack"}});
    row("unknown MIDI module", [](Options &o) { o.rtMidiModule = "nosuch"; }, {{"rtMidiModule", ""}});
    // The flag follows the theme, not its stored value: the exact word none switches it off. None
    // with a capital counts as a theme like any other and switches it on, even if it was off.
    row("highlighting none", [](Options &o) { o.highlightingTheme = "none"; o.colorvariables = true; },
        {{"colorvariables", false}});
    row("highlighting None", [](Options &o) { o.highlightingTheme = "None"; o.colorvariables = false; },
        {{"colorvariables", true}});
    row("limit 0", [](Options &o) { o.limitValue = 0; }, {{"limitValue", 0.01}});
    // A port that no longer exists is stored as 9999 with the name None, so that the number cannot
    // point at some other port.
    row("port gone", [](Options &o) { o.midiInterfaceName = "Gone"; },
        {{"midiInterface", 9999}, {"midiInterfaceName", "None"}});
    // The stored number 0 is out of date, but the name is found at entry 1, and the name decides.
    row("port found by name", [](Options &o) { o.midiInterface = 0; o.midiInterfaceName = "Port B"; },
        {{"midiInterface", 1}, {"midiInterfaceName", "Port B"}});
    // clang-format on
}

void tst_ConfigDialog::acceptConverts()
{
    QFETCH(Mutation, mutation);
    QFETCH(QVariantMap, expected);
    Options options = baseRecord();
    mutation(options);
    // The expectation starts as the full record after the mutation and is then corrected by the
    // row's few entries. The comparison at the end therefore also catches a field that changed
    // although the row does not mention it.
    QVariantMap wanted = snapshot(options);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A key that no row has, such as a misspelt one, stops here with its name instead of
        // failing later as a puzzling mismatch.
        QVERIFY2(wanted.contains(it.key()), qPrintable(it.key()));
        // Keep the record's own type (float, quint16, ...) for the comparison.
        QVariant value = it.value();
        QVERIFY(value.convert(wanted.value(it.key()).metaType()));
        wanted.insert(it.key(), value);
    }
    auto dialog = makeDialog(options);
    dialog->accept();
    const QVariantMap after = snapshot(options);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(": ") + after.value(it.key()).toString()
                            + QStringLiteral(" != ") + it.value().toString()));
}

void tst_ConfigDialog::moduleOrderAndNames()
{
    // The catalog gives pa_bl before auhal, and the box has to show auhal first: jack, portaudio
    // (callback) and coreaudio lead the list whatever the order they arrive in.
    m_catalog.modules = {"jack", "pa_cb", "pa_bl", "auhal", "null"};
    Options options = baseRecord();
    options.rtAudioModule = QStringLiteral("jack");
    auto dialog = makeDialog(options);
    QComboBox *box = dialog->RtModuleComboBox;
    QCOMPARE(box->count(), 5);
    QCOMPARE(box->itemText(0), QStringLiteral("jack (not running)"));
    QCOMPARE(box->itemText(1), QStringLiteral("portaudio (callback)"));
    QCOMPARE(box->itemText(2), QStringLiteral("coreaudio (auhal)"));
    // The order of the remaining entries is left open, so they are compared as a set.
    const QSet<QString> rest = {box->itemText(3), box->itemText(4)};
    QCOMPARE(rest, (QSet<QString>{"portaudio (blocking)", "null"}));
    QStringList data;
    for (int i = 0; i < box->count(); ++i)
        data << box->itemData(i).toString();
    // The item data holds Csound's own module names, while the text is for reading and may add
    // that jack is not running. The data is what acceptance stores.
    QCOMPARE(data.mid(0, 3), (QStringList{"jack", "pa_cb", "auhal"}));
    QCOMPARE(box->currentIndex(), 0);
    // The name field is disabled while jack is not running, but its text is still loaded, and the
    // checks below see it saved unchanged.
    QVERIFY(!dialog->JackNameLineEdit->isEnabled());
    QCOMPARE(dialog->JackNameLineEdit->text(), QStringLiteral("me*"));
    dialog->accept();
    QCOMPARE(options.rtAudioModule, QStringLiteral("jack"));
    QCOMPARE(options.rtJackName, QStringLiteral("me*"));
    QCOMPARE(m_prompts.size(), 0);
}

void tst_ConfigDialog::noRealTimeModules()
{
    // The null module alone does not count as real-time audio, so the warning comes up while the
    // dialog is being built.
    m_catalog.modules = {"null"};
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.at(0).title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.at(0).text,
             QStringLiteral("No real-time audio modules were found.\nMake sure %1 is set "
                            "properly in your system or the configuration dialog (Environment).")
                 .arg(QLatin1String(csoundPluginDirVariable)));
    // The label names the variable the program sets for the linked library.
    QCOMPARE(dialog->Opcode7dir64CheckBox->text(), QLatin1String(csoundPluginDirVariable));
    QCOMPARE(dialog->RtModuleComboBox->count(), 1);
    // The record asks for pa_cb, which is not there; the box shows the one module it has.
    QCOMPARE(dialog->RtModuleComboBox->currentText(), QStringLiteral("null"));
    QVERIFY(!dialog->JackNameLineEdit->isEnabled());
}

// Needs a machine whose Csound has exactly these modules installed and where no JACK server is
// running, because the first entry's text depends on both.
void tst_ConfigDialog::realLibraryModules()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options, true);
    QComboBox *box = dialog->RtModuleComboBox;
    QVERIFY(box->count() >= 2);
    QCOMPARE(box->itemText(0), QStringLiteral("jack (not running)"));
    QCOMPARE(box->itemText(1), QStringLiteral("portaudio (callback)"));
    QSet<QString> rest;
    for (int i = 2; i < box->count(); ++i)
        rest << box->itemText(i);
    QCOMPARE(rest, (QSet<QString>{"pulse", "portaudio (blocking)", "alsa", "null"}));
    QStringList midi;
    for (int i = 0; i < dialog->RtMidiModuleComboBox->count(); ++i)
        midi << dialog->RtMidiModuleComboBox->itemText(i);
    // jack, virtual and none close the list in this order. The modules before them come in
    // whatever order the library finds them, so they are compared as a set.
    QCOMPARE(midi.mid(midi.size() - 3), (QStringList{"jack", "virtual", "none"}));
    QCOMPARE(QSet<QString>(midi.cbegin(), midi.cend() - 3),
             (QSet<QString>{"alsaraw", "alsaseq", "devfile", "portmidi"}));
    // The real module list is the ConfigLists' own, left sorted.
    QCOMPARE(m_lists->rtAudioNames.value(0), QStringLiteral("jack"));
}

void tst_ConfigDialog::moduleChangeRule_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("jackRunning");
    QTest::addColumn<QString>("productType");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("debugLine");
    // clang-format off
    QTest::newRow("null")                 << "null" << false << "debian" << "" << "" << "";
    QTest::newRow("jack")                 << "jack" << true << "debian" << "adc" << "dac" << "";
    QTest::newRow("pulse")                << "pulse" << false << "debian" << "adc" << "dac" << "";
    QTest::newRow("alsa")                 << "alsa" << false << "debian" << "adc" << "dac" << "";
    QTest::newRow("jack not running")     << "jack (not running)" << false << "debian" << "adc" << "dac" << "";
    QTest::newRow("portaudio on macOS")   << "portaudio (callback)" << false << "osx" << "" << "dac"
                                          << "Set audio input to none for portaudio on MacOS";
    QTest::newRow("portaudio on Debian")  << "portaudio (callback)" << false << "debian" << "adc" << "dac" << "";
    // clang-format on
}

void tst_ConfigDialog::moduleChangeRule()
{
    QFETCH(QString, shown);
    QFETCH(bool, jackRunning);
    QFETCH(QString, productType);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, debugLine);
    m_catalog.modules = {"jack", "pa_cb", "pulse", "alsa", "null"};
    m_catalog.jackRunning = jackRunning;
    m_platform.productType = productType;
    Options options = baseRecord();
    // The dialog has to open on a module other than the one chosen below: setting a combo box to
    // the index it already has emits no change, and the rule would not run. The null row therefore
    // starts from alsa, the others from null.
    options.rtAudioModule =
        shown == QLatin1String("null") ? QStringLiteral("alsa") : QStringLiteral("null");
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->RtInputLineEdit->text(), QStringLiteral("adc3")); // loading keeps them
    const int index = dialog->RtModuleComboBox->findText(shown);
    QVERIFY(index >= 0);
    // Drops what loading logged, so that the line looked for below can come only from the change
    // of module.
    m_log.clear();
    dialog->RtModuleComboBox->setCurrentIndex(index);
    QCOMPARE(dialog->RtInputLineEdit->text(), input);
    QCOMPARE(dialog->RtOutputLineEdit->text(), output);
    // Compares two truth values: the line has to be there for the row that names one and absent
    // for the others.
    QCOMPARE(m_log.contains(QStringLiteral("Set audio input to none for portaudio on MacOS")),
             !debugLine.isEmpty());
}

void tst_ConfigDialog::pulseClearsSystemRateAtOnce()
{
    Options options = baseRecord();
    options.rtAudioModule = QStringLiteral("jack");
    options.useSystemSamplerate = true;
    options.overrideSamplerate = 0;
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->samplerateComboBox->currentText(), QStringLiteral("System"));
    // Looks the entry up by its data, the module name, which does not depend on the text shown.
    dialog->RtModuleComboBox->setCurrentIndex(dialog->RtModuleComboBox->findData("pulse"));
    QCOMPARE(dialog->samplerateComboBox->currentText(), QStringLiteral("Orchestra"));
    // Unlike other edits this one reaches the record while the dialog is open, and rejecting the
    // dialog does not bring the old value back.
    QCOMPARE(options.useSystemSamplerate, false);
    QCOMPARE(options.overrideSamplerate, 0);
    dialog->reject();
    QCOMPARE(options.useSystemSamplerate, false);
    QCOMPARE(options.rtAudioModule, QStringLiteral("jack")); // the rest waits for OK
}

void tst_ConfigDialog::sampleRateLoad_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("shown");
    QTest::newRow("system with jack") << true << 0 << "jack"
                                      << "System";
    // The stored flag asks for the system rate, but pulse cannot use it, so loading already shows
    // Orchestra.
    QTest::newRow("system with pulse") << true << 0 << "pulse"
                                       << "Orchestra";
    QTest::newRow("listed rate") << false << 48000 << "pa_cb"
                                 << "48000";
    // 12345 is not in the list, so loading shows the same entry as for a rate of 0.
    QTest::newRow("unlisted rate") << false << 12345 << "pa_cb"
                                   << "Orchestra";
    QTest::newRow("no override") << false << 0 << "pa_cb"
                                 << "Orchestra";
}

void tst_ConfigDialog::sampleRateLoad()
{
    QFETCH(bool, system);
    QFETCH(int, rate);
    QFETCH(QString, module);
    QFETCH(QString, shown);
    Options options = baseRecord();
    options.useSystemSamplerate = system;
    options.overrideSamplerate = rate;
    options.rtAudioModule = module;
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->samplerateComboBox->currentText(), shown);
}

void tst_ConfigDialog::overrideEnableRules()
{
    Options options = baseRecord();
    options.overrideNumChannels = false;
    options.fileUseOptions = true;
    options.fileInputFilenameActive = false;
    options.fileOutputFilenameActive = false;
    auto dialog = makeDialog(options);
    ConfigDialog &d = *dialog;
    // The controls that the real-time switch turns on and off together, labels included.
    const QList<QWidget *> governed = {d.RtModuleComboBox,
                                       d.label_3,
                                       d.samplerateComboBox,
                                       d.samplerateLabel,
                                       d.RtInputLineEdit,
                                       d.label_4,
                                       d.audioInputToolButton,
                                       d.RtOutputLineEdit,
                                       d.label_5,
                                       d.audioOutputToolButton,
                                       d.numChannelsCheckBox,
                                       d.numInputChannelsSpinBox,
                                       d.numInputChannelsLabel,
                                       d.numChannelsSpinBox};
    QCOMPARE(governed.size(), 14);
    // Off from the start, because the record does not override the number of channels; only the
    // channel check box decides here while the outer switch is on.
    QVERIFY(!d.numChannelsSpinBox->isEnabled());
    d.RtUseOptionsCheckBox->setChecked(false);
    for (QWidget *widget : governed)
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    d.RtUseOptionsCheckBox->setChecked(true);
    QVERIFY(!d.numChannelsCheckBox->isChecked());
    // Turning the outer switch back on enables the whole group, the channel boxes too, although
    // their own check box is still clear. The state from before the toggle is not brought back.
    QVERIFY(d.numChannelsSpinBox->isEnabled());
    QVERIFY(d.numInputChannelsSpinBox->isEnabled());

    QVERIFY(!d.InputFilenameLineEdit->isEnabled());
    d.FileUseOptionsCheckBox->setChecked(false);
    QVERIFY(!d.FileTypeComboBox->isEnabled());
    QVERIFY(!d.outputFilenameToolButton->isEnabled());
    d.FileUseOptionsCheckBox->setChecked(true);
    // The file group works the same way: both name fields were inactive when loaded and are
    // enabled once the switch has gone off and on.
    QVERIFY(d.InputFilenameLineEdit->isEnabled());
    QVERIFY(d.OutputFilenameLineEdit->isEnabled());
    // The exception in this group: it stays disabled when the switch comes back, and a second
    // round changes nothing.
    QVERIFY(!d.FilePlayFinishedCheckBox->isEnabled());
    d.FileUseOptionsCheckBox->setChecked(false);
    d.FileUseOptionsCheckBox->setChecked(true);
    QVERIFY(!d.FilePlayFinishedCheckBox->isEnabled());

    // Toolbar and FLTK rules, from the first moment on.
    QVERIFY(!d.iconTextCheckBox->isEnabled());
    QVERIFY(!d.toolbarIconSizeSpinBox->isEnabled());
    d.toolbarCheckBox->setChecked(true);
    QVERIFY(d.lockToolbarCheckBox->isEnabled());
    QVERIFY(!d.terminalFLTKCheckBox->isEnabled());
    // Disabling leaves the check mark alone, so the stored choice survives while FLTK is switched
    // off.
    QVERIFY(d.terminalFLTKCheckBox->isChecked());
    d.enableFLTKCheckBox->setChecked(true);
    QVERIFY(d.terminalFLTKCheckBox->isEnabled());
}

void tst_ConfigDialog::deviceMenus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("jackRunning");
    QTest::addColumn<QString>("current");
    QTest::addColumn<Devices>("devices");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("exact");
    // The "> " in the expected entries marks the one equal to the text in the field. An empty
    // field marks No Input, and adc marks Default.
    const Devices mic = {{"Mic", "adc0"}};
    // clang-format off
    QTest::newRow("audio in, default current") << "audioIn" << "pa_cb" << false << "adc" << mic
        << QStringList{"No Input", "> Default  (adc)", "Mic  (adc0)"} << true;
    QTest::newRow("audio in, none current") << "audioIn" << "pa_cb" << false << "" << mic
        << QStringList{"> No Input", "Default  (adc)", "Mic  (adc0)"} << true;
    // With jack running, the current text adc is not among the devices, so it gets an entry of its
    // own between the fixed ones and the ports found.
    QTest::newRow("audio in, jack running") << "audioIn" << "jack" << true << "adc" << Devices{{"in1", "adc:in1"}}
        << QStringList{"No Input", "Do Not Autoconnect  (adc:null)", "> adc  (adc)", "in1  (adc:in1)"} << true;
    QTest::newRow("audio out, jack running") << "audioOut" << "jack" << true << "dac" << Devices{{"out1", "dac:out1"}}
        << QStringList{"System Outputs  (dac:system:playback_)", "Do Not Autoconnect  (dac:null)",
                       "> dac  (dac)", "out1  (dac:out1)", "No Output"} << true;
    QTest::newRow("audio out, pa_cb") << "audioOut" << "pa_cb" << false << "dac" << Devices{}
        << QStringList{"> Default  (dac)", "No Output"} << true;
    // When jack is not running the menu falls back to the plain form with Default, as for the
    // other modules.
    QTest::newRow("audio in, jack not running") << "audioIn" << "jack" << false << "adc" << Devices{}
        << QStringList{"No Input", "> Default  (adc)"} << true;
    // Not exact, because the MIDI inputs come from a hash, whose order is not fixed. The test then
    // asks only that each of these entries is present.
    QTest::newRow("MIDI in, portmidi") << "midiIn" << "portmidi" << false << "" << Devices{{"In A (ALSA)", "0"}}
        << QStringList{"In A (ALSA) (0)", "all (a)", "Disabled ()"} << false;
    QTest::newRow("MIDI in, jack") << "midiIn" << "jack" << false << "" << Devices{}
        << QStringList{"jack (jack)", "Disabled ()"} << true;
    QTest::newRow("MIDI out, jack") << "midiOut" << "jack" << false << "" << Devices{{"p1", "1"}}
        << QStringList{"jack (jack)", "p1 (1)", "Disabled ()"} << true;
    QTest::newRow("MIDI out, alsaseq") << "midiOut" << "alsaseq" << false << "" << Devices{}
        << QStringList{"Disabled ()"} << true;
    // clang-format on
}

void tst_ConfigDialog::deviceMenus()
{
    QFETCH(QString, menu);
    QFETCH(QString, module);
    QFETCH(bool, jackRunning);
    QFETCH(QString, current);
    QFETCH(Devices, devices);
    QFETCH(QStringList, entries);
    QFETCH(bool, exact);
    m_catalog.jackRunning = jackRunning;
    if (menu == QLatin1String("audioIn"))
        m_catalog.audioIn.insert(module, devices);
    else if (menu == QLatin1String("audioOut"))
        m_catalog.audioOut.insert(module, devices);
    else if (menu == QLatin1String("midiOut"))
        m_catalog.midiOut.insert(module, devices);
    else {
        QHash<QString, QString> mapping;
        // The catalog returns MIDI inputs as a hash from name to identifier, the other three lists
        // as pairs, so the column's pairs are converted here.
        for (const auto &device : devices)
            mapping.insert(device.first, device.second);
        m_catalog.midiIn.insert(module, mapping);
    }
    Options options = baseRecord();
    options.rtAudioModule = module;
    options.rtMidiModule = module;
    // The MIDI device buttons can be used only while Csound handles MIDI; with the record's own
    // setting the check for an enabled button would fail in the MIDI rows.
    options.useCsoundMidi = true;
    auto dialog = makeDialog(options);
    QToolButton *button = nullptr;
    QLineEdit *edit = nullptr;
    if (menu == QLatin1String("audioIn")) {
        button = dialog->audioInputToolButton;
        edit = dialog->RtInputLineEdit;
    } else if (menu == QLatin1String("audioOut")) {
        button = dialog->audioOutputToolButton;
        edit = dialog->RtOutputLineEdit;
    } else if (menu == QLatin1String("midiIn")) {
        button = dialog->midiInputToolButton;
        edit = dialog->RtMidiInputLineEdit;
    } else {
        button = dialog->midiOutputToolButton;
        edit = dialog->RtMidiOutputLineEdit;
    }
    // Set before the menu opens, because the marked entry is worked out from the field's text at
    // that moment.
    edit->setText(current);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_menus.size(), 1);
    if (exact) {
        QCOMPARE(m_menus.at(0), entries);
    } else {
        for (const QString &entry : entries)
            QVERIFY2(m_menus.at(0).contains(entry), qPrintable(entry));
    }
    QCOMPARE(edit->text(), current); // no choice changes nothing
    // Choosing the last entry puts its identifier in; the record waits for OK.
    m_menuChoice = static_cast<int>(m_menus.at(0).size()) - 1;
    QTest::mouseClick(button, Qt::LeftButton);
    const QString last = m_menus.at(1).last();
    // The identifier stands in the last pair of brackets: "In A (ALSA) (0)" gives 0 and not ALSA,
    // and "Disabled ()" gives an empty text. An entry without brackets, such as No Output, has to
    // empty the field.
    const QString identifier = last.section(QLatin1Char('('), -1).chopped(1);
    QCOMPARE(edit->text(), last.contains(QLatin1Char('(')) ? identifier : QString());
}

void tst_ConfigDialog::disabledMidiEntryEmptiesDevice()
{
    Options options = baseRecord();
    options.rtMidiModule = QStringLiteral("portmidi");
    options.useCsoundMidi = true;
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->RtMidiInputLineEdit->text(), QStringLiteral("hw:1"));
    // This first call makes no choice; it only records the entries, so that the index of Disabled
    // can be looked up. The second call then chooses it.
    dialog->selectMidiInput();
    m_menuChoice = static_cast<int>(m_menus.at(0).indexOf(QStringLiteral("Disabled ()")));
    QVERIFY(m_menuChoice >= 0);
    dialog->selectMidiInput();
    QCOMPARE(dialog->RtMidiInputLineEdit->text(), QString());
    dialog->accept();
    QCOMPARE(options.rtMidiInputDevice, QString());
}

void tst_ConfigDialog::realNullModuleGivesFixedEntries()
{
    Options options = baseRecord();
    options.rtAudioModule = QStringLiteral("null");
    auto dialog = makeDialog(options, true);
    // Filled with the defaults so that both menus have an entry to mark. The real null module
    // reports no devices, and what remains are the fixed entries.
    dialog->RtInputLineEdit->setText(QStringLiteral("adc"));
    dialog->RtOutputLineEdit->setText(QStringLiteral("dac"));
    dialog->selectAudioInput();
    dialog->selectAudioOutput();
    QCOMPARE(m_menus.size(), 2);
    QCOMPARE(m_menus.at(0), (QStringList{"No Input", "> Default  (adc)"}));
    QCOMPARE(m_menus.at(1), (QStringList{"> Default  (dac)", "No Output"}));
}

void tst_ConfigDialog::pickerWritesAtOnce()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    // Answers the directory picker that the click opens; without it the handler would act as if
    // the picker was cancelled.
    m_answers << QStringLiteral("/x");
    QTest::mouseClick(dialog->sadirToolButton, Qt::LeftButton);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Directory);
    QCOMPARE(m_prompts.at(0).title, QStringLiteral("Select Directory"));
    QCOMPARE(m_prompts.at(0).text, QStringLiteral("/sa"));
    // A picked path goes into the record at once, before OK, and rejecting the dialog below does
    // not take it back.
    QCOMPARE(options.sadir, QStringLiteral("/x"));
    QCOMPARE(dialog->SadirLineEdit->text(), QStringLiteral("/x"));
    dialog->reject();
    QCOMPARE(options.sadir, QStringLiteral("/x"));

    // The input file of offline rendering is chosen as a file to write.
    options.fileUseOptions = true;
    auto second = makeDialog(options);
    // Queued in the order of the two clicks that follow, since each picker takes the next answer.
    m_answers << QStringLiteral("/render/in.wav") << QStringLiteral("/usr/bin/vlc");
    QTest::mouseClick(second->inputFilenameToolButton, Qt::LeftButton);
    QTest::mouseClick(second->wavePlayerToolButton, Qt::LeftButton);
    // The prompts of both dialogs are in one list: number 0 is the directory picker above, so this
    // dialog's start at 1.
    QCOMPARE(m_prompts.at(1).kind, PromptRequest::SaveFile);
    QCOMPARE(m_prompts.at(1).title, QStringLiteral("Select File"));
    QCOMPARE(m_prompts.at(2).kind, PromptRequest::OpenFile);
    QCOMPARE(options.fileInputFilename, QStringLiteral("/render/in.wav"));
    QCOMPARE(options.waveplayer, QStringLiteral("/usr/bin/vlc"));
}

void tst_ConfigDialog::cancelledPickerRestoresStoredPath()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    // Typed text that was never accepted is not in the record. A cancelled picker fills the field
    // from the record again, so the typed path is lost and the stored one comes back.
    dialog->SadirLineEdit->setText(QStringLiteral("/typed"));
    QTest::mouseClick(dialog->sadirToolButton, Qt::LeftButton); // answered with ""
    QCOMPARE(dialog->SadirLineEdit->text(), QStringLiteral("/sa"));
    QCOMPARE(options.sadir, QStringLiteral("/sa"));
}

void tst_ConfigDialog::colourStaysAfterCancel()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    m_color = QColor(Qt::red);
    QTest::mouseClick(dialog->consoleFontColorPushButton, Qt::LeftButton);
    QCOMPARE(options.consoleFontColor, QColor(Qt::red));
    // The button shows the chosen colour as an icon, read back here as an image; the middle pixel
    // is enough to tell that it was repainted.
    const QImage icon = dialog->consoleFontColorPushButton->icon().pixmap(64, 64).toImage();
    QCOMPARE(icon.size(), QSize(64, 64));
    QCOMPARE(icon.pixelColor(32, 32), QColor(Qt::red));
    m_color = QColor(); // cancelled
    QTest::mouseClick(dialog->consoleBgColorPushButton, Qt::LeftButton);
    // An invalid colour must not replace the stored one.
    QCOMPARE(options.consoleBgColor, QColor(200, 210, 220));
    m_color = QColor(Qt::blue);
    // Called directly instead of through a button; the choice is written at once, as for the
    // console colours.
    dialog->selectEditorBgColor();
    QCOMPARE(options.editorBgColor, QColor(Qt::blue));
    dialog->reject();
    QCOMPARE(options.consoleFontColor, QColor(Qt::red));
}

void tst_ConfigDialog::templateButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    const QString base = baseRecord().csdTemplate;
    QTest::newRow("default, OK") << "default" << true << ConfigDialog::defaultTemplateText();
    QTest::newRow("clear, OK") << "clear" << true << QString();
    // The button changes only the text in the dialog, so cancelling leaves the record's template
    // as it was, unlike the paths and colours that are stored at once.
    QTest::newRow("default, Cancel") << "default" << false << base;
}

void tst_ConfigDialog::templateButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    // Fixes the length of the built-in template, so that an accidental change to its text or line
    // ends is noticed; the rows below compare it only with itself.
    QCOMPARE(ConfigDialog::defaultTemplateText().size(), 172);
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    QTest::mouseClick(button == QLatin1String("default") ? dialog->defaultTemplatePushButton
                                                         : dialog->clearTemplatePushButton,
                      Qt::LeftButton);
    QTest::mouseClick(ok ? dialog->okButton : dialog->cancelButton, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(ok ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(options.csdTemplate, expected);
}

void tst_ConfigDialog::testButtonAccepts()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    // The record has this set, so a false in it afterwards shows that the test button stored the
    // controls, and did not merely close the dialog.
    dialog->realtimeCheckBox->setChecked(false);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(dialog->testAudioSetupButton, Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(options.realtimeFlag, false);
}

void tst_ConfigDialog::internalMidiPorts()
{
    Options options = baseRecord();
    options.midiInterfaceName = QStringLiteral("Port B");
    options.midiOutInterfaceName = QStringLiteral("Gone");
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->midiInterfaceComboBox->currentText(), QStringLiteral("Port B"));
    // The two fake ports and the entry None.
    QCOMPARE(dialog->midiInterfaceComboBox->count(), 3);
    QCOMPARE(dialog->midiOutInterfaceComboBox->currentText(), QStringLiteral("None"));
    // A missing output port is reported in the debug log and not in a box, and the choice moves to
    // None.
    QVERIFY(m_log.contains(QStringLiteral("Gone not found. Setting MIDI Out to None")));
    dialog->accept();
    QCOMPARE(options.midiInterface, 1);
    QCOMPARE(options.midiInterfaceName, QStringLiteral("Port B"));
    // The lost name is not kept for a later session: OK stores the number that stands for no port
    // and the name None.
    QCOMPARE(options.midiOutInterface, 9999);
    QCOMPARE(options.midiOutInterfaceName, QStringLiteral("None"));
}

void tst_ConfigDialog::unavailableMidiDirection()
{
    // The fake still has its two input names; being unavailable alone has to hide them. The
    // outputs have to be listed as before.
    m_midiInAvailable = false;
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->midiInterfaceComboBox->count(), 1);
    QCOMPARE(dialog->midiInterfaceComboBox->itemText(0), QStringLiteral("None"));
    QCOMPARE(dialog->midiInterfaceComboBox->itemData(0).toInt(), 9999);
    QCOMPARE(dialog->midiOutInterfaceComboBox->itemText(0), QStringLiteral("Synth"));
}

// Uses the real MIDI library and holds where it reports no ports, so that each box is left with
// the entry None.
void tst_ConfigDialog::realRtMidiBackend()
{
    Options options = baseRecord();
    options.rtMidiApi = 0;
    auto dialog = makeDialog(options, true);
    for (QComboBox *box : {dialog->midiInterfaceComboBox, dialog->midiOutInterfaceComboBox}) {
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->currentText(), QStringLiteral("None"));
        QCOMPARE(box->currentData().toInt(), 9999);
    }
}

void tst_ConfigDialog::csoundMidiClosesInternalPorts()
{
    Options options = baseRecord();
    options.useCsoundMidi = false;
    auto dialog = makeDialog(options);
    QVERIFY(dialog->midiInterfaceComboBox->isEnabled());
    QVERIFY(!dialog->RtMidiModuleComboBox->isEnabled());
    // Connected after the dialog is built, so that only the clicks below are counted.
    QSignalSpy closing(dialog.get(), &ConfigDialog::disableInternalRtMidi);
    dialog->csoundMidiCheckBox->setChecked(true);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!dialog->midiInterfaceComboBox->isEnabled());
    QVERIFY(!dialog->midiOutInterfaceComboBox->isEnabled());
    QVERIFY(dialog->RtMidiModuleComboBox->isEnabled());
    dialog->csoundMidiCheckBox->setChecked(false);
    // Still one: the signal asks for the program's own ports to be closed, and switching Csound's
    // MIDI off again must not repeat it.
    QCOMPARE(closing.count(), 1);
    QVERIFY(dialog->midiInterfaceComboBox->isEnabled());
    QVERIFY(dialog->midiOutInterfaceComboBox->isEnabled());
}

void tst_ConfigDialog::limiterWithOldCsound()
{
    // Below the version the limiter needs. The record still asks for it, which is the case of
    // settings carried over from a newer Csound.
    m_platform.csoundVersion = 6150;
    Options options = baseRecord();
    options.useLimiter = true;
    options.limitValue = 0.5;
    auto dialog = makeDialog(options);
    QVERIFY(!dialog->limiterCheckBox->isEnabled());
    QVERIFY(!dialog->limiterSpinBox->isEnabled());
    // The check mark shows the stored wish although the box is disabled, while the level shows 1.0
    // in place of the stored 0.5. OK then stores the limiter as off with a level of 1.0.
    QVERIFY(dialog->limiterCheckBox->isChecked());
    QCOMPARE(dialog->limiterSpinBox->value(), 1.0);
    dialog->accept();
    QCOMPARE(options.useLimiter, false);
    QCOMPARE(options.limitValue, 1.0);
}

void tst_ConfigDialog::daemonIsNotKept()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    dialog->daemonCheckBox->setChecked(true);
    dialog->accept();
    // A second dialog on the same record: the record has no place for this switch, so it starts
    // clear again.
    auto again = makeDialog(options);
    QVERIFY(!again->daemonCheckBox->isChecked());
}

void tst_ConfigDialog::inactiveBufferSizeKept()
{
    Options options = baseRecord();
    options.bufferSizeActive = false;
    // An inactive size is still loaded and shown in the disabled field, and OK has to read it back
    // from there instead of storing 0.
    options.bufferSize = 4096;
    auto dialog = makeDialog(options);
    QVERIFY(!dialog->BufferSizeLineEdit->isEnabled());
    QCOMPARE(dialog->BufferSizeLineEdit->text(), QStringLiteral("4096"));
    dialog->accept();
    QCOMPARE(options.bufferSize, 4096);
    QCOMPARE(options.bufferSizeActive, false);
}

void tst_ConfigDialog::bufferSizeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored");
    // The whole text has to be a number: "12a" gives 0, not 12. 99999999999 is beyond the largest
    // int, 2147483647, and also gives 0.
    QTest::newRow("letters") << "12a" << 0;
    QTest::newRow("beyond int") << "99999999999" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("number") << "512" << 512;
}

void tst_ConfigDialog::bufferSizeText()
{
    QFETCH(QString, text);
    QFETCH(int, stored);
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    dialog->BufferSizeLineEdit->setText(text);
    // The record has the first size active and the second inactive, so both cases go through the
    // same conversion.
    dialog->HwBufferSizeLineEdit->setText(text);
    dialog->accept();
    QCOMPARE(options.bufferSize, stored);
    QCOMPARE(options.HwBufferSize, stored);
}

void tst_ConfigDialog::longFlagsAreCut()
{
    Options options = baseRecord();
    options.additionalFlags = QString(40000, QLatin1Char('x'));
    auto dialog = makeDialog(options);
    // The field holds at most 32760 characters, so the cut happens on loading: the last 7240 of
    // the 40000 are gone before OK, which then stores the shortened text.
    QCOMPARE(dialog->AdditionalFlagsLineEdit->text().size(), 32760);
    dialog->accept();
    QCOMPARE(options.additionalFlags.size(), 32760);
}

void tst_ConfigDialog::setCurrentTab_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    // Only the indexes 0 to 3 are accepted. The dialog has eight tabs, but 4 to 7 leave the
    // current one, as -1 does, and that is tab 2, where the dialog opens.
    for (int i = 0; i <= 3; ++i)
        QTest::addRow("tab %d", i) << i << i;
    for (int i = 4; i <= 7; ++i)
        QTest::addRow("tab %d", i) << i << 2;
    QTest::newRow("-1") << -1 << 2;
}

void tst_ConfigDialog::setCurrentTab()
{
    QFETCH(int, index);
    QFETCH(int, current);
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    QCOMPARE(dialog->currentTab(), 2);
    QCOMPARE(dialog->editorTabWidget->tabText(2), QStringLiteral("General"));
    dialog->setCurrentTab(index);
    QCOMPARE(dialog->currentTab(), current);
}

// Every label and check box of every tab gets at least the width its text needs; with
// TONELITH_GRAB_DIR set, each tab is saved there as a picture.
void tst_ConfigDialog::tabsShowWholeTexts()
{
    // A plain record instead of baseRecord, with the real library, so that the pages look as they
    // do on a first start.
    Options options(m_lists.get());
    auto dialog = makeDialog(options, true);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Tonelith Configuration"));
    QCOMPARE(dialog->editorTabWidget->count(), 8);
    dialog->show();
    // Widths mean little before the window is laid out, so the checks wait until it is shown.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
    for (int tab = 0; tab < dialog->editorTabWidget->count(); ++tab) {
        dialog->editorTabWidget->setCurrentIndex(tab);
        QWidget *page = dialog->editorTabWidget->widget(tab);
        // A page gets its layout when it first becomes current; handling the pending events lets
        // that finish before anything is measured.
        QCoreApplication::processEvents();
        const auto texts = page->findChildren<QWidget *>();
        for (QWidget *widget : texts) {
            // Controls that are hidden on purpose may never have been given a size, so they are
            // left out.
            if (!widget->isVisible())
                continue;
            if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QCheckBox *>(widget)
                && !qobject_cast<QRadioButton *>(widget))
                continue;
            // The size hint is the width the widget asks for with its present text and font.
            // Anything narrower would cut the text off.
            QVERIFY2(widget->width() >= widget->sizeHint().width(),
                     qPrintable(widget->objectName()));
        }
        if (!grabs.isEmpty())
            QVERIFY(dialog->grab().save(QStringLiteral("%1/config-%2.png").arg(grabs).arg(tab)));
    }
}

// No translation is built: the other languages cannot be chosen, and the note says so. A
// language stored before stays stored.
void tst_ConfigDialog::onlyEnglishIsAvailable()
{
    Options options = baseRecord();
    options.language = 3;
    auto dialog = makeDialog(options);
    QComboBox *languages = dialog->languageComboBox;
    QCOMPARE(languages->count(), m_lists->languages.size());
    // The stored language is shown although its entry is disabled: the program can still set what
    // the user can no longer pick.
    QCOMPARE(languages->currentIndex(), 3);
    auto *model = qobject_cast<QStandardItemModel *>(languages->model());
    QVERIFY(model);
    // Each entry can be chosen exactly when its data is the language code en.
    for (int i = 0; i < languages->count(); ++i)
        QCOMPARE(model->item(i)->isEnabled(), languages->itemData(i).toString() == "en");
    auto *note = dialog->findChild<QLabel *>(QStringLiteral("languageNoteLabel"));
    QVERIFY(note);
    // The dialog is never shown in this test, so isVisible would be false for any control;
    // isHidden tells whether the note itself was hidden.
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(),
             QStringLiteral("Only English is available: there are no translations yet."));
    dialog->accept();
    QCOMPARE(options.language, 3);
}

void tst_ConfigDialog::checkRtMidiModule_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("devices");
    // jack needs no device name, so both fields get the word dummy. With portmidi they keep what
    // they had.
    QTest::newRow("jack") << "jack"
                          << "dummy";
    QTest::newRow("portmidi") << "portmidi"
                              << "hw:1";
}

void tst_ConfigDialog::checkRtMidiModule()
{
    QFETCH(QString, module);
    QFETCH(QString, devices);
    Options options = baseRecord();
    // Made equal to the input device, so that one expected text serves both fields in either row.
    options.rtMidiOutputDevice = QStringLiteral("hw:1");
    auto dialog = makeDialog(options);
    // Reachable by name, as the dialog's interface promises.
    QVERIFY(QMetaObject::invokeMethod(dialog.get(), "checkRtMidiModule", Q_ARG(QString, module)));
    QCOMPARE(dialog->RtMidiInputLineEdit->text(), devices);
    QCOMPARE(dialog->RtMidiOutputLineEdit->text(), devices);
    QCOMPARE(options.rtMidiInputDevice, QStringLiteral("hw:1")); // the record waits for OK
}

void tst_ConfigDialog::warnOpcodeDir()
{
    Options options = baseRecord();
    auto dialog = makeDialog(options);
    // The argument is the state of the check box: clearing it says nothing, setting it brings up
    // one warning.
    dialog->warnOpcodeDir(false);
    QVERIFY(m_prompts.isEmpty());
    dialog->warnOpcodeDir(true);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.at(0).title, QStringLiteral("Tonelith"));
    QVERIFY(m_prompts.at(0).text.startsWith(QStringLiteral("Please note that OPCODEDIR")));
}

void tst_ConfigDialog::recommendEnvironmentSettings_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("recommended");
    QTest::newRow("nothing set") << ""
                                 << "" << true;
    QTest::newRow("variable set") << "/env/plugins"
                                  << "" << true;
    QTest::newRow("field filled") << ""
                                  << "/mine" << false;
}

void tst_ConfigDialog::recommendEnvironmentSettings()
{
    QFETCH(QString, variable);
    QFETCH(QString, typed);
    QFETCH(bool, recommended);
    // Kept so that the variable can be put back: it belongs to the whole process, and later tests
    // and the linked library would see the change.
    const QByteArray previous = qgetenv(csoundPluginDirVariable);
    qputenv(csoundPluginDirVariable, variable.toLocal8Bit());
    Options options = baseRecord();
    options.opcode7dir64 = typed;
    // Starts clear, so that a check mark found afterwards can only come from the recommendation.
    options.opcode7dir64Active = false;
    auto dialog = makeDialog(options);
    dialog->recommendEnvironmentSettings();
    // Put back before the first comparison, because a failing one leaves the function at once and
    // would skip anything after it.
    qputenv(csoundPluginDirVariable, previous);
    const QString shown = dialog->Opcode7dir64LineEdit->text();
    if (!recommended) {
        QCOMPARE(shown, typed);
    } else if (!variable.isEmpty()) {
        QCOMPARE(shown, variable);
        // The variable already does its work in the environment, so its value is shown for
        // information and the override stays off.
        QVERIFY(!dialog->Opcode7dir64CheckBox->isChecked());
    } else {
        QVERIFY(shown.startsWith(QStringLiteral("/usr/local/lib/csound/plugins64-6.0:")));
        QVERIFY(shown.endsWith(QStringLiteral("/csound6/plugins64")));
        // Takes everything after the first colon, the second directory of the recommended pair,
        // which has to exist on this machine.
        QVERIFY(QFileInfo(shown.section(QLatin1Char(':'), 1)).isDir());
        // With neither a variable nor a typed path the recommendation also switches itself on, so
        // that OK alone would make it count.
        QVERIFY(dialog->Opcode7dir64CheckBox->isChecked());
    }
    QCOMPARE(dialog->IncdirLineEdit->text(), QStringLiteral("/inc ")); // filled: left alone
    QCOMPARE(options.opcode7dir64, typed);                             // the record waits for OK
}

QTEST_MAIN(tst_ConfigDialog)
#include "tst_configdialog.moc"
