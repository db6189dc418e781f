#include "configdialog.h"

#include "preferences/chooser.h"
#include "preferences/devicecatalog.h"
#include "preferences/preferenceslogging.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/midibackend.h"
#include "engine/options.h"
#include "engine/rtmidibackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int noMidiPort = 9999;

// Shown names of the audio modules that Csound names briefly.
QString moduleDisplayName(const QString &module)
{
    if (module == QLatin1String("pa_cb"))
        return QStringLiteral("portaudio (callback)");
    if (module == QLatin1String("pa_bl"))
        return QStringLiteral("portaudio (blocking)");
    if (module == QLatin1String("auhal"))
        return QStringLiteral("coreaudio (auhal)");
    return module;
}

// The order of the audio module menu: the modules most users want come first.
int modulePriority(const QString &module)
{
    if (module == QLatin1String("jack"))
        return 0;
    if (module == QLatin1String("pa_cb"))
        return 1;
    if (module == QLatin1String("auhal"))
        return 2;
    return 10;
}

// Selects the item with exactly this text; none: no current item.
void selectText(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Selects the installed family of that name. A family that is not installed leaves the box
// without a current item; its name still shows, and OK keeps it.
void selectFamily(QFontComboBox *box, const QString &family)
{
    selectText(box, family);
    if (box->currentIndex() < 0)
        box->setEditText(family);
}

// The whole-number text of a stored font size ("12" for 12.0 and 12.9).
QString sizeText(float size)
{
    return QString::number(static_cast<int>(size));
}

// A size box with no current item keeps the stored size: its empty text would become an
// unreadable 0-point font.
float storedSize(const QComboBox *box, float previous)
{
    return box->currentIndex() < 0 ? previous : box->currentText().toFloat();
}

// A font box with no current item (a family that is not installed) keeps the stored family.
QString storedFamily(const QFontComboBox *box, const QString &previous)
{
    return box->currentIndex() < 0 ? previous : box->itemText(box->currentIndex());
}

// Base-10 integer of a text; 0 for anything that is not one or does not fit in an int.
int integerOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

void setColorButton(QPushButton *button, const QColor &color)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(color);
    button->setIcon(QIcon(pixmap));
    button->setPalette(QPalette(color));
}

// "name  (identifier)", or the name alone for an empty identifier; "> " marks the current one.
QString audioEntry(const QString &name, const QString &identifier, const QString &current)
{
    const QString text =
        identifier.isEmpty() ? name : name + QStringLiteral("  (") + identifier + QLatin1Char(')');
    return identifier == current ? QStringLiteral("> ") + text : text;
}

QString midiEntry(const QString &name, const QString &identifier)
{
    return name + QStringLiteral(" (") + identifier + QLatin1Char(')');
}

} // namespace

bool backendSupportsSystemSamplerate(QString module)
{
    return module == QLatin1String("jack") || module == QLatin1String("auhal");
}

ConfigDialog::ConfigDialog(QWidget *parent, Options *options, ConfigLists *lists,
                           ConfigDialogServices services)
    : QDialog(parent)
    , m_options(options)
    , m_lists(lists)
    , m_catalog(services.catalog)
    , m_services(std::move(services))
{
    if (!m_catalog) {
        m_ownCatalog = std::make_unique<ConfigListsCatalog>(m_lists);
        m_catalog = m_ownCatalog.get();
    }
    setupUi(this);
    connect(csoundMidiCheckBox, &QCheckBox::toggled, this,
            &ConfigDialog::on_csoundMidiCheckBox_toggled);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        setMaximumSize(static_cast<int>(area.width() * 0.9), static_cast<int>(area.height() * 0.9));
    }
    fillModules();
    FileTypeComboBox->addItems(m_lists->fileTypeLongNames);
    FileFormatComboBox->addItems(m_lists->fileFormatNames);
    for (int i = 0; i < m_lists->languages.size() && i < m_lists->languageCodes.size(); ++i)
        languageComboBox->addItem(m_lists->languages.at(i), m_lists->languageCodes.at(i));
    fillInternalMidiPorts();
    loadRecord();
    connectButtons();
    for (QWidget *python :
         {static_cast<QWidget *>(pythonDirLineEdit), static_cast<QWidget *>(pythonDirToolButton),
          static_cast<QWidget *>(noPythonCheckBox)})
        python->setEnabled(false);
    noPythonCheckBox->setChecked(false);
}

ConfigDialog::~ConfigDialog() = default;

int ConfigDialog::currentTab() const
{
    return editorTabWidget->currentIndex();
}

void ConfigDialog::setCurrentTab(int index)
{
    // Only the first four tabs are remembered between openings; the others open on "General".
    if (static_cast<unsigned>(index) <= 3)
        editorTabWidget->setCurrentIndex(index);
}

QString ConfigDialog::defaultTemplateText()
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n"
                          "<CsInstruments>\n\nsr = 44100\nksmps = 64\nnchnls = 2\n"
                          "0dbfs = 1\n\n\n</CsInstruments>\n<CsScore>\n\n</CsScore>\n"
                          "</CsoundSynthesizer>");
}

void ConfigDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi(this);
    QDialog::changeEvent(event);
}

void ConfigDialog::fillModules()
{
    m_catalog->refreshModules();
    QStringList &modules = m_catalog->audioModules();
    if (modules.size() == 1) // only the "null" placeholder
        UserPrompt::warning(this, tr("No Audio Modules"),
                            tr("No real-time audio modules were found.\nMake sure OPCODE7DIR64 is "
                               "set properly in your systemor the configuration dialog."));
    std::stable_sort(modules.begin(), modules.end(), [](const QString &a, const QString &b) {
        return modulePriority(a) < modulePriority(b);
    });
    // The JACK client name matters only with a running JACK server.
    bool jackRunning = false;
    if (modules.contains(QLatin1String("jack")))
        jackRunning = m_catalog->isJackRunning();
    JackNameLineEdit->setEnabled(jackRunning);
    for (const QString &module : modules) {
        const QString shown = module == QLatin1String("jack") && !jackRunning
                                  ? QStringLiteral("jack (not running)")
                                  : moduleDisplayName(module);
        RtModuleComboBox->addItem(shown, module);
    }
    for (const QString &module : m_catalog->midiModules())
        RtMidiModuleComboBox->addItem(module, module);
}

void ConfigDialog::fillInternalMidiPorts()
{
    midiInterfaceComboBox->clear();
    midiOutInterfaceComboBox->clear();
    {
        std::unique_ptr<MidiBackend> backend =
            m_services.midiBackend ? m_services.midiBackend(m_options->rtMidiApi)
                                   : std::make_unique<RtMidiBackend>(m_options->rtMidiApi,
                                                                     "Tonelith Configuration", 100);
        const auto listPorts = [&backend](MidiBackend::Direction direction, QComboBox *box) {
            if (!backend || !backend->isAvailable(direction))
                return;
            const unsigned int count = backend->portCount(direction);
            for (unsigned int port = 0; port < count; ++port)
                box->addItem(QString::fromStdString(backend->portName(direction, port)),
                             static_cast<int>(port));
        };
        listPorts(MidiBackend::Input, midiInterfaceComboBox);
        listPorts(MidiBackend::Output, midiOutInterfaceComboBox);
    }
    midiInterfaceComboBox->addItem(tr("None", "No MIDI In interface"), noMidiPort);
    midiOutInterfaceComboBox->addItem(tr("None", "No MIDI Out interface"), noMidiPort);
    const auto selectPort = [](QComboBox *box, const QString &name, const char *direction) {
        const int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            box->setCurrentIndex(index);
            return;
        }
        qCDebug(lcPreferences).noquote() << name + QStringLiteral(" not found. Setting MIDI ")
                                                + QLatin1String(direction)
                                                + QStringLiteral(" to None");
        box->setCurrentIndex(box->findData(noMidiPort));
    };
    selectPort(midiInterfaceComboBox, m_options->midiInterfaceName, "In");
    selectPort(midiOutInterfaceComboBox, m_options->midiOutInterfaceName, "Out");
}

void ConfigDialog::loadRecord()
{
    Options &o = *m_options;
    // Fonts and sizes, line numbers, line ending, console colours, tabs, theme.
    selectFamily(fontComboBox, o.font);
    selectText(fontSizeComboBox, sizeText(o.fontsize));
    selectFamily(consoleFontComboBox, o.consolefont);
    selectText(consoleFontSizeComboBox, sizeText(o.consolefontsize));
    lineNumbersCheckBox->setChecked(o.showLineNumberArea);
    lineEndingComboBox->setCurrentIndex(o.lineEnding);
    setColorButton(consoleFontColorPushButton, o.consoleFontColor);
    setColorButton(consoleBgColorPushButton, o.consoleBgColor);
    tabWidthSpinBox->setValue(o.tabWidth);
    tabIndentCheckBox->setChecked(o.tabIndents);
    const QStringList themeKeys = {QStringLiteral("auto"), QStringLiteral("dark"),
                                   QStringLiteral("light"), QStringLiteral("light-classic")};
    for (int i = 0; i < themeKeys.size(); ++i)
        themeComboBox->setItemData(i, themeKeys.at(i));
    themeComboBox->setCurrentIndex(themeComboBox->findData(o.themeMode));

    // Editor and Widgets check boxes and spin boxes.
    wrapLinesCheckBox->setChecked(o.wrapLines);
    autoCompleteCheckBox->setChecked(o.autoComplete);
    autoCompleteDelaySpinBox->setValue(o.autoCompleteDelay);
    autoParameterModeCheckBox->setChecked(o.autoParameterMode);
    highlightScoreCheckBox->setChecked(o.highlightScore);
    tabShortcutActiveCheckBox->setChecked(o.tabShortcutActive);
    tabCloseButtonCheckBox->setChecked(o.tabShowCloseButton);
    toolbarCheckBox->setChecked(o.showToolbar);
    iconTextCheckBox->setChecked(o.iconText);
    lockToolbarCheckBox->setChecked(o.lockToolbar);
    toolbarIconSizeSpinBox->setValue(o.toolbarIconSize);
    for (QWidget *toolbarControl :
         {static_cast<QWidget *>(iconTextCheckBox), static_cast<QWidget *>(lockToolbarCheckBox),
          static_cast<QWidget *>(toolbarIconSizeSpinBox)})
        toolbarControl->setEnabled(o.showToolbar);
    autoplayCheckBox->setChecked(o.autoplay);
    askIfTemporaryCheckBox->setChecked(o.askIfTemporary);
    saveChangesCheckBox->setChecked(o.savechanges);
    autoJoinCheckBox->setChecked(o.autoJoin);
    menusDepthSpinBox->setValue(o.menuDepth);
    rememberFileCheckBox->setChecked(o.rememberfile);
    widgetsCheckBox->setChecked(o.enableWidgets);
    midiCcToCurrentPageOnlyCheckBox->setChecked(o.midiCcToActivePageOnly);
    saveWidgetsCheckBox->setChecked(o.savewidgets);
    showWidgetsOnRunCheckBox->setChecked(o.showWidgetsOnRun);
    showTooltipsCheckBox->setChecked(o.showTooltips);
    openPropertiesCheckBox->setChecked(o.openProperties);
    widgetsIndependentCheckBox->setChecked(o.widgetsIndependent);
    oldFormatCheckBox->setChecked(o.oldFormat);
    enableFLTKCheckBox->setChecked(o.enableFLTK);
    terminalFLTKCheckBox->setChecked(o.terminalFLTK);
    terminalFLTKCheckBox->setEnabled(o.enableFLTK);
    fontScalingSpinBox->setValue(o.fontScaling);
    fontOffsetSpinBox->setValue(o.fontOffset);
    graphUpdateRateSpinBox->setValue(o.graphUpdateRate);

    // Utilities, performance switches, console.
    (o.useAPI ? ApiRadioButton : ExternalRadioButton)->setChecked(true);
    noMessagesCheckBox->setChecked(o.noMessages);
    noBufferCheckBox->setChecked(o.noBuffer);
    noEventsCheckBox->setChecked(o.noEvents);
    noPythonCheckBox->setChecked(o.noPython);
    keyRepeatCheckBox->setChecked(o.keyRepeat);
    debugLiveEventsCheckBox->setChecked(o.debugLiveEvents);
    const int buffer = consoleBufferComboBox->findText(QString::number(o.consoleBufferSize),
                                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
    consoleBufferComboBox->setCurrentIndex(buffer >= 0 ? buffer
                                                       : consoleBufferComboBox->count() - 1);

    // Advanced.
    checkSyntaxBeforeRunCheckBox->setChecked(o.checkSyntaxBeforeRun);
    BufferSizeLineEdit->setText(QString::number(o.bufferSize));
    BufferSizeCheckBox->setChecked(o.bufferSizeActive);
    BufferSizeLineEdit->setEnabled(o.bufferSizeActive);
    HwBufferSizeLineEdit->setText(QString::number(o.HwBufferSize));
    HwBufferSizeCheckBox->setChecked(o.HwBufferSizeActive);
    HwBufferSizeLineEdit->setEnabled(o.HwBufferSizeActive);
    multicoreCheckBox->setChecked(o.multicore);
    numThreadsSpinBox->setValue(o.numThreads);
    AdditionalFlagsCheckBox->setChecked(o.additionalFlagsActive);
    AdditionalFlagsLineEdit->setText(o.additionalFlags);
    AdditionalFlagsLineEdit->setEnabled(o.additionalFlagsActive);

    // Offline rendering.
    FileUseOptionsCheckBox->setChecked(o.fileUseOptions);
    FileOverrideCheckBox->setChecked(o.fileOverrideOptions);
    FileTypeComboBox->setCurrentIndex(o.fileFileType);
    FileFormatComboBox->setCurrentIndex(o.fileSampleFormat);
    AskFilenameCheckBox->setChecked(o.fileAskFilename);
    FilePlayFinishedCheckBox->setChecked(o.filePlayFinished);
    InputFilenameCheckBox->setChecked(o.fileInputFilenameActive);
    InputFilenameLineEdit->setText(o.fileInputFilename);
    InputFilenameLineEdit->setEnabled(o.fileInputFilenameActive);
    OutputFilenameCheckBox->setChecked(o.fileOutputFilenameActive);
    OutputFilenameLineEdit->setText(o.fileOutputFilename);
    OutputFilenameLineEdit->setEnabled(o.fileOutputFilenameActive);

    // Real-time audio: the module before the rule that would overwrite the stored devices.
    RtUseOptionsCheckBox->setChecked(o.rtUseOptions);
    RtOverrideCheckBox->setChecked(o.rtOverrideOptions);
    const int module = RtModuleComboBox->findData(o.rtAudioModule);
    RtModuleComboBox->setCurrentIndex(module >= 0 ? module : 0);
    connect(RtModuleComboBox, &QComboBox::currentIndexChanged, this,
            &ConfigDialog::onRtModuleComboBoxChanged);
    RtInputLineEdit->setText(o.rtInputDevice);
    RtOutputLineEdit->setText(o.rtOutputDevice);
    if (o.useSystemSamplerate) {
        samplerateComboBox->setCurrentIndex(
            RtModuleComboBox->currentText() == QLatin1String("pulse") ? 0 : 1);
    } else if (o.overrideSamplerate != 0) {
        const int rate = samplerateComboBox->findText(QString::number(o.overrideSamplerate),
                                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
        samplerateComboBox->setCurrentIndex(rate >= 2 ? rate : 0);
    } else {
        samplerateComboBox->setCurrentIndex(0);
    }
    numChannelsCheckBox->setChecked(o.overrideNumChannels);
    numInputChannelsSpinBox->setValue(o.numInputChannels);
    numInputChannelsSpinBox->setRange(1, 64);
    numChannelsSpinBox->setValue(o.numChannels);
    numChannelsSpinBox->setRange(1, 64);

    realtimeCheckBox->setChecked(o.realtimeFlag);
    sampleAccurateCheckBox->setChecked(o.sampleAccurateFlag);
    // The limiter flag exists from Csound 6.16 on.
    const bool limiterAvailable = m_services.platform.csoundVersion >= 6160;
    limiterCheckBox->setEnabled(limiterAvailable);
    limiterSpinBox->setEnabled(limiterAvailable);
    if (limiterAvailable) {
        limiterCheckBox->setChecked(o.useLimiter);
        limiterSpinBox->setValue(o.limitValue);
    }
    JackNameLineEdit->setText(o.rtJackName);

    // Real-time MIDI.
    csoundMidiCheckBox->setChecked(o.useCsoundMidi);
    RtMidiModuleComboBox->setCurrentIndex(RtMidiModuleComboBox->findData(o.rtMidiModule));
    RtMidiInputLineEdit->setText(o.rtMidiInputDevice);
    RtMidiOutputLineEdit->setText(o.rtMidiOutputDevice);

    simultaneousCheckBox->setChecked(o.simultaneousRun);
    sampleFormatComboBox->setCurrentIndex(o.sampleFormat);
    debugPortSpinBox->setValue(o.debugPort);

    // Environment and external programs.
    CsdocdirLineEdit->setText(o.csdocdir);
    Opcode7dir64CheckBox->setChecked(o.opcode7dir64Active);
    Opcode7dir64LineEdit->setText(o.opcode7dir64);
    IncdirCheckBox->setChecked(o.incdirActive);
    IncdirLineEdit->setText(o.incdir);
    SadirCheckBox->setChecked(o.sadirActive);
    SadirLineEdit->setText(o.sadir);
    SsdirCheckBox->setChecked(o.ssdirActive);
    SsdirLineEdit->setText(o.ssdir);
    SfdirCheckBox->setChecked(o.sfdirActive);
    SfdirLineEdit->setText(o.sfdir);
    rawWaveCheckBox->setChecked(o.rawWaveActive);
    rawWaveLineEdit->setText(o.rawWave);
    favoriteLineEdit->setText(o.favoriteDir);
    examplePathlineEdit->setText(o.examplePath);
    pythonDirLineEdit->setText(o.pythonDir);
    pythonExecutableLineEdit->setText(o.pythonExecutable);
    csoundExecutableLineEdit->setText(o.csoundExecutable);
    logFileLineEdit->setText(o.logFile);
    sdkLineEdit->setText(o.sdkDir);
    templateLineEdit->setText(o.templateDir);
    TerminalLineEdit->setText(o.terminal);
    WaveEditorLineEdit->setText(o.waveeditor);
    WavePlayerLineEdit->setText(o.waveplayer);
    browserLineEdit->setText(o.browser);
    dotLineEdit->setText(o.dot);
    pdfViewerLineEdit->setText(o.pdfviewer);

    languageComboBox->setCurrentIndex(o.language);
    templateTextEdit->setPlainText(o.csdTemplate);
}

void ConfigDialog::connectButtons()
{
    const auto clicked = [this](QToolButton *button, void (ConfigDialog::*slot)()) {
        connect(button, &QToolButton::clicked, this, slot);
    };
    clicked(inputFilenameToolButton, &ConfigDialog::browseInputFilename);
    clicked(outputFilenameToolButton, &ConfigDialog::browseOutputFilename);
    clicked(csdocdirToolButton, &ConfigDialog::browseCsdocdir);
    clicked(opcode7dir64ToolButton, &ConfigDialog::browseOpcode7dir64);
    clicked(sadirToolButton, &ConfigDialog::browseSadir);
    clicked(ssdirToolButton, &ConfigDialog::browseSsdir);
    clicked(sfdirToolButton, &ConfigDialog::browseSfdir);
    clicked(incdirToolButton, &ConfigDialog::browseIncdir);
    clicked(rawWaveToolButton, &ConfigDialog::browseRawWaveDir);
    clicked(favoriteToolButton, &ConfigDialog::browseFavorite);
    clicked(examplePathToolButton, &ConfigDialog::browseExamplePath);
    clicked(pythonDirToolButton, &ConfigDialog::browsePythonDir);
    clicked(sdkToolButton, &ConfigDialog::browseSdkDir);
    clicked(templateToolButton, &ConfigDialog::browseTemplateDir);
    clicked(logFileToolButton, &ConfigDialog::browseLogFile);
    clicked(csoundExecutableToolButton, &ConfigDialog::browseCsoundExecutable);
    clicked(pythonExecutableToolButton, &ConfigDialog::browsePythonExecutable);
    clicked(terminalToolButton, &ConfigDialog::browseTerminal);
    clicked(browserToolButton, &ConfigDialog::browseBrowser);
    clicked(dotToolButton, &ConfigDialog::browseDot);
    clicked(waveEditorToolButton, &ConfigDialog::browseWaveEditor);
    clicked(wavePlayerToolButton, &ConfigDialog::browseWavePlayer);
    clicked(pdfViewerToolButton, &ConfigDialog::browsePdfViewer);
    const auto released = [this](QAbstractButton *button, void (ConfigDialog::*slot)()) {
        connect(button, &QAbstractButton::released, this, slot);
    };
    released(audioInputToolButton, &ConfigDialog::selectAudioInput);
    released(audioOutputToolButton, &ConfigDialog::selectAudioOutput);
    released(midiInputToolButton, &ConfigDialog::selectMidiInput);
    released(midiOutputToolButton, &ConfigDialog::selectMidiOutput);
    released(testAudioSetupButton, &ConfigDialog::testAudioSetup);
    released(consoleFontColorPushButton, &ConfigDialog::selectTextColor);
    released(consoleBgColorPushButton, &ConfigDialog::selectBgColor);
    released(clearTemplatePushButton, &ConfigDialog::clearTemplate);
    released(defaultTemplatePushButton, &ConfigDialog::defaultTemplate);
}

void ConfigDialog::accept()
{
    storeRecord();
    QDialog::accept();
}

void ConfigDialog::storeRecord()
{
    Options &o = *m_options;
    // General
    o.useAPI = ApiRadioButton->isChecked();
    o.language = languageComboBox->currentIndex();
    o.noMessages = noMessagesCheckBox->isChecked();
    o.noBuffer = noBufferCheckBox->isChecked();
    o.noEvents = noEventsCheckBox->isChecked();
    o.noPython = noPythonCheckBox->isChecked();
    o.sampleFormat = sampleFormatComboBox->currentIndex();
    o.themeMode = themeComboBox->currentData().toString();
    o.colorvariables = o.highlightingTheme != QLatin1String("none");
    o.consolefont = storedFamily(consoleFontComboBox, o.consolefont);
    o.consolefontsize = storedSize(consoleFontSizeComboBox, o.consolefontsize);
    o.consoleBufferSize = std::max(0, integerOf(consoleBufferComboBox->currentText()));
    o.keyRepeat = keyRepeatCheckBox->isChecked();
    o.debugLiveEvents = debugLiveEventsCheckBox->isChecked();
    o.simultaneousRun = simultaneousCheckBox->isChecked();
    o.debugPort = static_cast<quint16>(debugPortSpinBox->value());

    // Editor
    o.font = storedFamily(fontComboBox, o.font);
    o.fontsize = storedSize(fontSizeComboBox, o.fontsize);
    o.lineEnding = lineEndingComboBox->currentIndex();
    o.tabWidth = tabWidthSpinBox->value();
    o.tabIndents = tabIndentCheckBox->isChecked();
    o.wrapLines = wrapLinesCheckBox->isChecked();
    o.autoComplete = autoCompleteCheckBox->isChecked();
    o.autoCompleteDelay = autoCompleteDelaySpinBox->value();
    o.autoParameterMode = autoParameterModeCheckBox->isChecked();
    o.highlightScore = highlightScoreCheckBox->isChecked();
    o.showLineNumberArea = lineNumbersCheckBox->isChecked();
    o.tabShortcutActive = tabShortcutActiveCheckBox->isChecked();
    o.tabShowCloseButton = tabCloseButtonCheckBox->isChecked();
    o.showToolbar = toolbarCheckBox->isChecked();
    o.iconText = iconTextCheckBox->isChecked();
    o.lockToolbar = lockToolbarCheckBox->isChecked();
    o.toolbarIconSize = toolbarIconSizeSpinBox->value();
    o.autoplay = autoplayCheckBox->isChecked();
    o.askIfTemporary = askIfTemporaryCheckBox->isChecked();
    o.savechanges = saveChangesCheckBox->isChecked();
    o.autoJoin = autoJoinCheckBox->isChecked();
    o.menuDepth = menusDepthSpinBox->value();
    o.rememberfile = rememberFileCheckBox->isChecked();

    // Widgets
    o.enableWidgets = widgetsCheckBox->isChecked();
    o.midiCcToActivePageOnly = midiCcToCurrentPageOnlyCheckBox->isChecked();
    o.savewidgets = saveWidgetsCheckBox->isChecked();
    o.showWidgetsOnRun = showWidgetsOnRunCheckBox->isChecked();
    o.showTooltips = showTooltipsCheckBox->isChecked();
    o.openProperties = openPropertiesCheckBox->isChecked();
    o.widgetsIndependent = widgetsIndependentCheckBox->isChecked();
    o.oldFormat = oldFormatCheckBox->isChecked();
    o.enableFLTK = enableFLTKCheckBox->isChecked();
    o.terminalFLTK = terminalFLTKCheckBox->isChecked();
    o.fontScaling = fontScalingSpinBox->value();
    o.fontOffset = fontOffsetSpinBox->value();
    o.graphUpdateRate = graphUpdateRateSpinBox->value();

    // Advanced
    o.checkSyntaxBeforeRun = checkSyntaxBeforeRunCheckBox->isChecked();
    o.bufferSize = integerOf(BufferSizeLineEdit->text());
    o.bufferSizeActive = BufferSizeCheckBox->isChecked();
    o.HwBufferSize = integerOf(HwBufferSizeLineEdit->text());
    o.HwBufferSizeActive = HwBufferSizeCheckBox->isChecked();
    o.multicore = multicoreCheckBox->isChecked();
    o.numThreads = numThreadsSpinBox->value();
    o.sampleAccurateFlag = sampleAccurateCheckBox->isChecked();
    o.realtimeFlag = realtimeCheckBox->isChecked();
    o.useLimiter = limiterCheckBox->isChecked() && limiterCheckBox->isEnabled();
    o.limitValue = limiterSpinBox->value();
    o.additionalFlagsActive = AdditionalFlagsCheckBox->isChecked();
    o.additionalFlags = AdditionalFlagsLineEdit->text();
    o.rtJackName = JackNameLineEdit->text();

    // Run: real-time audio
    o.rtUseOptions = RtUseOptionsCheckBox->isChecked();
    o.rtOverrideOptions = RtOverrideCheckBox->isChecked();
    o.rtAudioModule = RtModuleComboBox->currentData().toString();
    o.rtInputDevice = RtInputLineEdit->text();
    o.rtOutputDevice = RtOutputLineEdit->text();
    const int rate = samplerateComboBox->currentIndex();
    o.useSystemSamplerate = rate == 1;
    o.overrideSamplerate = rate >= 2 ? integerOf(samplerateComboBox->currentText()) : 0;
    o.overrideNumChannels = numChannelsCheckBox->isChecked();
    o.numInputChannels = numInputChannelsSpinBox->value();
    o.numChannels = numChannelsSpinBox->value();

    // Run: MIDI
    o.useCsoundMidi = csoundMidiCheckBox->isChecked();
    o.rtMidiModule =
        RtMidiModuleComboBox->currentIndex() < 0 ? QString() : RtMidiModuleComboBox->currentText();
    o.rtMidiInputDevice = RtMidiInputLineEdit->text();
    o.rtMidiOutputDevice = RtMidiOutputLineEdit->text();
    o.midiInterface = midiInterfaceComboBox->currentData().toInt();
    o.midiInterfaceName = midiInterfaceComboBox->currentText();
    o.midiOutInterface = midiOutInterfaceComboBox->currentData().toInt();
    o.midiOutInterfaceName = midiOutInterfaceComboBox->currentText();

    // Run: offline rendering
    o.fileUseOptions = FileUseOptionsCheckBox->isChecked();
    o.fileOverrideOptions = FileOverrideCheckBox->isChecked();
    o.fileFileType = FileTypeComboBox->currentIndex();
    o.fileSampleFormat = FileFormatComboBox->currentIndex();
    o.fileAskFilename = AskFilenameCheckBox->isChecked();
    o.filePlayFinished = FilePlayFinishedCheckBox->isChecked();
    o.fileInputFilenameActive = InputFilenameCheckBox->isChecked();
    o.fileInputFilename = InputFilenameLineEdit->text();
    o.fileOutputFilenameActive = OutputFilenameCheckBox->isChecked();
    o.fileOutputFilename = OutputFilenameLineEdit->text();

    // Environment
    o.csdocdir = CsdocdirLineEdit->text();
    o.opcode7dir64Active = Opcode7dir64CheckBox->isChecked();
    o.opcode7dir64 = Opcode7dir64LineEdit->text();
    o.incdirActive = IncdirCheckBox->isChecked();
    o.incdir = IncdirLineEdit->text();
    o.sadirActive = SadirCheckBox->isChecked();
    o.sadir = SadirLineEdit->text();
    o.ssdirActive = SsdirCheckBox->isChecked();
    o.ssdir = SsdirLineEdit->text();
    o.sfdirActive = SfdirCheckBox->isChecked();
    o.sfdir = SfdirLineEdit->text();
    o.rawWaveActive = rawWaveCheckBox->isChecked();
    o.rawWave = rawWaveLineEdit->text();
    o.favoriteDir = favoriteLineEdit->text();
    o.examplePath = examplePathlineEdit->text();
    o.pythonDir = pythonDirLineEdit->text();
    o.pythonExecutable = pythonExecutableLineEdit->text();
    o.csoundExecutable = csoundExecutableLineEdit->text();
    o.logFile = logFileLineEdit->text();
    o.sdkDir = sdkLineEdit->text();
    o.templateDir = templateLineEdit->text();

    // External and template
    o.terminal = TerminalLineEdit->text();
    o.waveeditor = WaveEditorLineEdit->text();
    o.waveplayer = WavePlayerLineEdit->text();
    o.browser = browserLineEdit->text();
    o.dot = dotLineEdit->text();
    o.pdfviewer = pdfViewerLineEdit->text();
    o.csdTemplate = templateTextEdit->toPlainText();
}

void ConfigDialog::onRtModuleComboBoxChanged(int index)
{
    Q_UNUSED(index)
    const QString module = RtModuleComboBox->currentText();
    QString input = QStringLiteral("adc");
    QString output = QStringLiteral("dac");
    if (module == QLatin1String("null")) {
        input.clear();
        output.clear();
    } else if (module == QLatin1String("pulse")) {
        // PulseAudio has no system rate to take over.
        if (m_options->useSystemSamplerate || samplerateComboBox->currentIndex() == 1) {
            samplerateComboBox->setCurrentIndex(0);
            m_options->useSystemSamplerate = false;
            m_options->overrideSamplerate = 0;
        }
    } else if (module.startsWith(QLatin1String("portaudio"))
               && m_services.platform.productType == QLatin1String("osx")) {
        qCDebug(lcPreferences) << "Set audio input to none for portaudio on MacOS";
        input.clear();
    }
    RtInputLineEdit->setText(input);
    RtOutputLineEdit->setText(output);
}

void ConfigDialog::chooseDevice(QWidget *button, QLineEdit *edit,
                                const QList<QPair<QString, QString>> &devices, bool audio)
{
    QStringList entries;
    for (const auto &device : devices)
        entries << (audio ? audioEntry(device.first, device.second, edit->text())
                          : midiEntry(device.first, device.second));
    const int chosen = Chooser::menuEntry(button, entries);
    if (chosen >= 0 && chosen < devices.size())
        edit->setText(devices.at(chosen).second);
}

void ConfigDialog::selectAudioInput()
{
    const QString module = RtModuleComboBox->currentData().toString();
    const bool jack = RtModuleComboBox->currentText() == QLatin1String("jack");
    QList<QPair<QString, QString>> devices = {{tr("No Input"), QString()}};
    if (jack)
        devices << qMakePair(tr("Do Not Autoconnect"), QStringLiteral("adc:null"))
                << qMakePair(QStringLiteral("adc"), QStringLiteral("adc"));
    else
        devices << qMakePair(tr("Default"), QStringLiteral("adc"));
    devices << m_catalog->audioInputDevices(module);
    chooseDevice(audioInputToolButton, RtInputLineEdit, devices, true);
}

void ConfigDialog::selectAudioOutput()
{
    const QString module = RtModuleComboBox->currentData().toString();
    const bool jack = RtModuleComboBox->currentText() == QLatin1String("jack");
    QList<QPair<QString, QString>> devices;
    if (jack)
        devices << qMakePair(tr("System Outputs"), QStringLiteral("dac:system:playback_"))
                << qMakePair(tr("Do Not Autoconnect"), QStringLiteral("dac:null"))
                << qMakePair(QStringLiteral("dac"), QStringLiteral("dac"));
    else
        devices << qMakePair(tr("Default"), QStringLiteral("dac"));
    devices << m_catalog->audioOutputDevices(module);
    devices << qMakePair(tr("No Output"), QString());
    chooseDevice(audioOutputToolButton, RtOutputLineEdit, devices, true);
}

void ConfigDialog::selectMidiInput()
{
    const QString module = RtMidiModuleComboBox->currentText();
    QHash<QString, QString> mapping = m_catalog->midiInputDevices(module);
    // The devices in name order, then the fixed entries, each name once.
    QList<QPair<QString, QString>> fixed;
    if (module == QLatin1String("jack"))
        fixed << qMakePair(QStringLiteral("jack"), QStringLiteral("jack"));
    if (module == QLatin1String("portmidi"))
        fixed << qMakePair(QStringLiteral("all"), QStringLiteral("a"));
    fixed << qMakePair(QStringLiteral("Disabled"), QString());
    for (const auto &entry : fixed)
        mapping.remove(entry.first);
    QStringList names = mapping.keys();
    names.sort();
    QList<QPair<QString, QString>> devices;
    for (const QString &name : std::as_const(names))
        devices << qMakePair(name, mapping.value(name));
    chooseDevice(midiInputToolButton, RtMidiInputLineEdit, devices + fixed, false);
}

void ConfigDialog::selectMidiOutput()
{
    const QString module = RtMidiModuleComboBox->currentText();
    QList<QPair<QString, QString>> devices;
    if (module == QLatin1String("jack"))
        devices << qMakePair(QStringLiteral("jack"), QStringLiteral("jack"));
    devices << m_catalog->midiOutputDevices(module);
    devices << qMakePair(QStringLiteral("Disabled"), QString());
    chooseDevice(midiOutputToolButton, RtMidiOutputLineEdit, devices, false);
}

void ConfigDialog::on_csoundMidiCheckBox_toggled(bool checked)
{
    midiInterfaceComboBox->setEnabled(!checked);
    midiOutInterfaceComboBox->setEnabled(!checked);
    if (checked) {
        qCDebug(lcPreferences) << Q_FUNC_INFO << " closing internal rtmidi now.";
        emit disableInternalRtMidi();
    }
}

void ConfigDialog::checkRtMidiModule(QString module)
{
    if (module == QLatin1String("jack")) {
        qCDebug(lcPreferences) << "checkRtMidiModule:"
                               << "Setting dummy input and output for jack midi";
        RtMidiInputLineEdit->setText(QStringLiteral("dummy"));
        RtMidiOutputLineEdit->setText(QStringLiteral("dummy"));
    }
}

void ConfigDialog::testAudioSetup()
{
    accept();
}

void ConfigDialog::browseFile(QString &path)
{
    const QString chosen = UserPrompt::getOpenFileName(this, tr("Select File"), path, QString());
    if (!chosen.isEmpty())
        path = chosen;
}

void ConfigDialog::browseSaveFile(QString &path)
{
    const QString chosen = UserPrompt::getSaveFileName(this, tr("Select File"), path, QString());
    if (!chosen.isEmpty())
        path = chosen;
}

void ConfigDialog::browseDir(QString &path)
{
    const QString chosen = UserPrompt::getExistingDirectory(this, tr("Select Directory"), path);
    if (!chosen.isEmpty())
        path = chosen;
}

void ConfigDialog::pickInto(void (ConfigDialog::*picker)(QString &), QString &path, QLineEdit *edit)
{
    (this->*picker)(path);
    edit->setText(path); // also after a cancelled picker: typed text gives way to the record
}

// clang-format off
void ConfigDialog::browseInputFilename() { pickInto(&ConfigDialog::browseSaveFile, m_options->fileInputFilename, InputFilenameLineEdit); }
void ConfigDialog::browseOutputFilename() { pickInto(&ConfigDialog::browseSaveFile, m_options->fileOutputFilename, OutputFilenameLineEdit); }
void ConfigDialog::browseCsdocdir() { pickInto(&ConfigDialog::browseDir, m_options->csdocdir, CsdocdirLineEdit); }
void ConfigDialog::browseOpcode7dir64() { pickInto(&ConfigDialog::browseDir, m_options->opcode7dir64, Opcode7dir64LineEdit); }
void ConfigDialog::browseSadir() { pickInto(&ConfigDialog::browseDir, m_options->sadir, SadirLineEdit); }
void ConfigDialog::browseSsdir() { pickInto(&ConfigDialog::browseDir, m_options->ssdir, SsdirLineEdit); }
void ConfigDialog::browseSfdir() { pickInto(&ConfigDialog::browseDir, m_options->sfdir, SfdirLineEdit); }
void ConfigDialog::browseIncdir() { pickInto(&ConfigDialog::browseDir, m_options->incdir, IncdirLineEdit); }
void ConfigDialog::browseRawWaveDir() { pickInto(&ConfigDialog::browseDir, m_options->rawWave, rawWaveLineEdit); }
void ConfigDialog::browseFavorite() { pickInto(&ConfigDialog::browseDir, m_options->favoriteDir, favoriteLineEdit); }
void ConfigDialog::browseExamplePath() { pickInto(&ConfigDialog::browseDir, m_options->examplePath, examplePathlineEdit); }
void ConfigDialog::browsePythonDir() { pickInto(&ConfigDialog::browseDir, m_options->pythonDir, pythonDirLineEdit); }
void ConfigDialog::browseSdkDir() { pickInto(&ConfigDialog::browseDir, m_options->sdkDir, sdkLineEdit); }
void ConfigDialog::browseTemplateDir() { pickInto(&ConfigDialog::browseDir, m_options->templateDir, templateLineEdit); }
void ConfigDialog::browseLogFile() { pickInto(&ConfigDialog::browseSaveFile, m_options->logFile, logFileLineEdit); }
void ConfigDialog::browseCsoundExecutable() { pickInto(&ConfigDialog::browseFile, m_options->csoundExecutable, csoundExecutableLineEdit); }
void ConfigDialog::browsePythonExecutable() { pickInto(&ConfigDialog::browseFile, m_options->pythonExecutable, pythonExecutableLineEdit); }
void ConfigDialog::browseTerminal() { pickInto(&ConfigDialog::browseFile, m_options->terminal, TerminalLineEdit); }
void ConfigDialog::browseBrowser() { pickInto(&ConfigDialog::browseFile, m_options->browser, browserLineEdit); }
void ConfigDialog::browseDot() { pickInto(&ConfigDialog::browseFile, m_options->dot, dotLineEdit); }
void ConfigDialog::browseWaveEditor() { pickInto(&ConfigDialog::browseFile, m_options->waveeditor, WaveEditorLineEdit); }
void ConfigDialog::browseWavePlayer() { pickInto(&ConfigDialog::browseFile, m_options->waveplayer, WavePlayerLineEdit); }
void ConfigDialog::browsePdfViewer() { pickInto(&ConfigDialog::browseFile, m_options->pdfviewer, pdfViewerLineEdit); }
// clang-format on

void ConfigDialog::pickColor(QColor &color, QPushButton *button)
{
    const QColor chosen = Chooser::color(this, color);
    if (!chosen.isValid())
        return;
    color = chosen;
    if (button)
        setColorButton(button, chosen);
}

void ConfigDialog::selectTextColor()
{
    pickColor(m_options->consoleFontColor, consoleFontColorPushButton);
}

void ConfigDialog::selectBgColor()
{
    pickColor(m_options->consoleBgColor, consoleBgColorPushButton);
}

void ConfigDialog::selectEditorBgColor()
{
    pickColor(m_options->editorBgColor, nullptr);
}

void ConfigDialog::clearTemplate()
{
    templateTextEdit->clear();
}

void ConfigDialog::defaultTemplate()
{
    templateTextEdit->setPlainText(defaultTemplateText());
}

void ConfigDialog::warnOpcodeDir(bool on)
{
    if (on)
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Please note that OPCODEDIR and OPCODEDIR64 will overwrite current "
                               "settings so you will need to restart Tonelith to return to "
                               "default."));
}

void ConfigDialog::recommendEnvironmentSettings()
{
    QDir base(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0));
    base.cdUp();
    const auto recommend =
        [&base](QLineEdit *edit, QCheckBox *box, const char *variable, const QString &folder,
                const QString &prefix) {
            if (!edit->text().isEmpty())
                return;
            const QString value = qEnvironmentVariable(variable);
            if (!value.isEmpty()) {
                qCDebug(lcPreferences).noquote()
                    << "recommendEnvironmentSettings:"
                    << QStringLiteral("$%1 is already set to ").arg(QLatin1String(variable))
                           + value;
                edit->setText(value);
                box->setChecked(false);
                return;
            }
            const QString path = base.absoluteFilePath(folder);
            QDir().mkpath(path);
            edit->setText(prefix + path);
            box->setChecked(true);
        };
    recommend(Opcode7dir64LineEdit, Opcode7dir64CheckBox, "OPCODE7DIR64",
              QStringLiteral("csound6/plugins64"),
              QStringLiteral("/usr/local/lib/csound/plugins64-6.0:"));
    recommend(IncdirLineEdit, IncdirCheckBox, "INCDIR", QStringLiteral("csound6/udos"), QString());
}
