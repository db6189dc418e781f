/*
 * Carries the settings record (Options) into the form's controls and back. The constructor builds
 * the form, fills the choice boxes from the catalog, the lists and the MIDI backend, and only then
 * loads the record, because loading selects entries that must already stand in the boxes. Loading
 * and storing both walk SettingRows::all() and find a row's control by its object name; a few keys
 * get their own branch, the rest are copied by the type of control. Most values reach the record
 * in accept(), but the browse buttons, the colour pickers and a change to the pulse module write
 * to it at once.
 */
#include "configdialog.h"

#include "preferences/chooser.h"
#include "preferences/devicecatalog.h"
#include "preferences/preferenceslogging.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/csoundcompat.h"
#include "engine/midibackend.h"
#include "engine/options.h"
#include "engine/rtmidibackend.h"
#include "engine/settingrows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// Item data of the "None" entry in both port boxes. Real ports carry their index, counted from 0,
// so findData with this number leads to "None", and storing writes it as the port number.
constexpr int noMidiPort = 9999;

// Shown names of the audio modules that Csound names briefly.
QString moduleDisplayName(const QString &module)
{
    // The shown text is also read back: onRtModuleComboBoxChanged knows both PortAudio modules by
    // the prefix "portaudio", so a new wording here changes which default devices it sets. The
    // brief name travels beside it as item data.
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
    // Modules without a rank of their own share this value, so the stable sort in fillModules
    // leaves them in the catalog's order.
    return 10;
}

// Selects the item with exactly this text; none: no current item.
void selectText(QComboBox *box, const QString &text)
{
    // findText answers -1 when nothing matches, and setCurrentIndex(-1) clears the selection. Case
    // counts: "arial" does not select "Arial".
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

// The rows of the program's own MIDI ports, loaded by name with the port lists.
bool isPortRow(const QString &key)
{
    return key == QLatin1String("midiInterface") || key == QLatin1String("midiInterfaceName")
           || key == QLatin1String("midiOutInterface")
           || key == QLatin1String("midiOutInterfaceName");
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
    // The item's own text is read, not currentText(), so something typed into the edit field
    // without selecting an item is not taken for a family.
    return box->currentIndex() < 0 ? previous : box->itemText(box->currentIndex());
}

// Base-10 integer of a text; 0 for anything that is not one or does not fit in an int.
int integerOf(const QString &text)
{
    // For example "256" gives 256, while "", "12.5" and "3000000000" (too large for an int) give
    // 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Shows the colour twice, as a filled 64 by 64 icon and as the button's palette, because some
// widget styles draw buttons without regard to the palette.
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
    // With name "Default", identifier "adc" and current "adc" the result is "> Default  (adc)". An
    // empty identifier equals an empty field, so the "No Input" entry gets the mark when no device
    // is set.
    const QString text =
        identifier.isEmpty() ? name : name + QStringLiteral("  (") + identifier + QLatin1Char(')');
    return identifier == current ? QStringLiteral("> ") + text : text;
}

// Unlike audioEntry, this keeps the brackets for an empty identifier and marks nothing: "Disabled"
// shows as "Disabled ()".
QString midiEntry(const QString &name, const QString &identifier)
{
    return name + QStringLiteral(" (") + identifier + QLatin1Char(')');
}

} // namespace

// Expects the module's brief name, the item data of the module box. A shown name such as
// "coreaudio (auhal)" gives false.
bool backendSupportsSystemSamplerate(QString module)
{
    return module == QLatin1String("jack") || module == QLatin1String("auhal");
}

// The options and the lists are used without a null test from here on, so both must be given and
// must stay alive as long as the dialog can be accepted.
ConfigDialog::ConfigDialog(QWidget *parent, Options *options, ConfigLists *lists,
                           ConfigDialogServices services)
    : QDialog(parent)
    , m_options(options)
    , m_lists(lists)
    , m_catalog(services.catalog)
    , m_services(std::move(services))
{
    // Without a catalog from the caller the dialog builds one over its lists. m_ownCatalog keeps
    // it alive, and m_catalog is the pointer the other methods use in either case.
    if (!m_catalog) {
        m_ownCatalog = std::make_unique<ConfigListsCatalog>(m_lists);
        m_catalog = m_ownCatalog.get();
    }
    setupUi(this); // connects on_csoundMidiCheckBox_toggled by its name
    // setupUi has just written the form's designed captions, so the variable's name has to be set
    // after it. changeEvent repeats the same pair of steps.
    nameLinkedVariables();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The dialog may grow to nine tenths of the primary screen: on 1920 by 1080 that is 1728
        // by 972. With no screen the size stays unlimited here.
        setMaximumSize(static_cast<int>(area.width() * 0.9), static_cast<int>(area.height() * 0.9));
    }
    // From here to fillInternalMidiPorts the boxes get their entries. loadRecord selects by item
    // data or text and would find nothing in an empty box.
    fillModules();
    FileTypeComboBox->addItems(m_lists->fileTypeLongNames);
    // Both conditions keep at() in range when the two lists differ in length; a name without a
    // code is left out. The code goes in as item data, where markMissingTranslations reads it.
    for (int i = 0; i < m_lists->languages.size() && i < m_lists->languageCodes.size(); ++i)
        languageComboBox->addItem(m_lists->languages.at(i), m_lists->languageCodes.at(i));
    markMissingTranslations();
    fillInternalMidiPorts();
    loadRecord();
    connectButtons();
    // This follows loadRecord so that neither a loaded value nor a toggled signal fired by loading
    // changes these states again.
    for (QWidget *python :
         {static_cast<QWidget *>(pythonDirLineEdit), static_cast<QWidget *>(pythonDirToolButton),
          static_cast<QWidget *>(noPythonCheckBox)})
        python->setEnabled(false);
    noPythonCheckBox->setChecked(false);
}

ConfigDialog::~ConfigDialog() = default;

void ConfigDialog::markMissingTranslations()
{
    // A language whose translation is not built cannot be chosen (a stored one stays as it is,
    // and takes effect once its translation exists); the note says so when none is.
    auto *model = qobject_cast<QStandardItemModel *>(languageComboBox->model());
    bool anyTranslation = false;
    for (int i = 0; i < languageComboBox->count(); ++i) {
        const QString code = languageComboBox->itemData(i).toString();
        if (code == QLatin1String("en"))
            continue; // the program's own texts
        // The code "de", for instance, is looked up as the resource
        // ":/translations/tonelith_de.qm" inside the program itself, not on the disk.
        const bool built = QFile::exists(QStringLiteral(":/translations/tonelith_") + code
                                         + QStringLiteral(".qm"));
        anyTranslation = anyTranslation || built;
        // Only a standard item model lets single entries be disabled. With another model the
        // entries stay selectable, and the note below is still worked out correctly.
        if (QStandardItem *item = model ? model->item(i) : nullptr)
            item->setEnabled(built);
    }
    languageNoteLabel->setVisible(!anyTranslation);
}

int ConfigDialog::currentTab() const
{
    return editorTabWidget->currentIndex();
}

// The cast lets one comparison refuse negative indexes too: -1 becomes 4294967295, which is above
// 3, and the current tab stays.
void ConfigDialog::setCurrentTab(int index)
{
    // Only the first four tabs are remembered between openings; the others open on "General".
    if (static_cast<unsigned>(index) <= 3)
        editorTabWidget->setCurrentIndex(index);
}

QString ConfigDialog::defaultTemplateText()
{
    return SettingRows::defaultTemplate();
}

void ConfigDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi rewrites the form's captions, the plugin folder's check box among them, so
        // the variable's name must be put back afterwards.
        retranslateUi(this);
        nameLinkedVariables();
    }
    QDialog::changeEvent(event);
}

void ConfigDialog::nameLinkedVariables()
{
    // The plugin folder's variable is the one the linked library reads (and the program sets).
    Opcode7dir64CheckBox->setText(QLatin1String(csoundPluginDirVariable));
}

// Fills the audio and MIDI module boxes. The entries are appended without clearing the boxes
// first, so this must run once per dialog, after setupUi and before loadRecord.
void ConfigDialog::fillModules()
{
    m_catalog->refreshModules();
    // This is a reference to the catalog's own list, so the sort below reorders the catalog as
    // well, not just the menu.
    QStringList &modules = m_catalog->audioModules();
    if (modules.size() == 1) // only the "null" placeholder
        UserPrompt::warning(
            this, tr("Tonelith"),
            tr("No real-time audio modules were found.\nMake sure %1 is "
               "set properly in your system or the configuration dialog (Environment).")
                .arg(QLatin1String(csoundPluginDirVariable)));
    // Stability matters because most ranks are equal: "null", "pa_bl", "pa_cb", "jack" becomes
    // "jack", "pa_cb", "null", "pa_bl".
    std::stable_sort(modules.begin(), modules.end(), [](const QString &a, const QString &b) {
        return modulePriority(a) < modulePriority(b);
    });
    // The JACK client name matters only with a running JACK server.
    bool jackRunning = false;
    // The server is looked for only when Csound offers the jack module at all; otherwise it counts
    // as not running.
    if (modules.contains(QLatin1String("jack")))
        jackRunning = m_catalog->isJackRunning();
    JackNameLineEdit->setEnabled(jackRunning);
    for (const QString &module : modules) {
        // The changed text has effects elsewhere: the methods that compare the box's text with
        // "jack" match only when the server was running at this point. The item data stays "jack"
        // in both cases, so loading and storing are not affected.
        const QString shown = module == QLatin1String("jack") && !jackRunning
                                  ? QStringLiteral("jack (not running)")
                                  : moduleDisplayName(module);
        RtModuleComboBox->addItem(shown, module);
    }
    // Text and data are the same name here. Loading searches the data and storing reads the text,
    // so the two must stay equal.
    for (const QString &module : m_catalog->midiModules())
        RtMidiModuleComboBox->addItem(module, module);
}

// Lists the ports of the program's own MIDI input and output and selects the stored ones by name.
// A port's number may change when devices are plugged in or removed, so the stored number is not
// used for the selection.
void ConfigDialog::fillInternalMidiPorts()
{
    midiInterfaceComboBox->clear();
    midiOutInterfaceComboBox->clear();
    {
        // The caller's factory takes precedence over RtMidi. The backend lives only inside this
        // block: it serves to list the ports and is destroyed before anything is selected.
        std::unique_ptr<MidiBackend> backend =
            m_services.midiBackend ? m_services.midiBackend(m_options->rtMidiApi)
                                   : std::make_unique<RtMidiBackend>(m_options->rtMidiApi,
                                                                     "Tonelith Configuration", 100);
        const auto listPorts = [&backend](MidiBackend::Direction direction, QComboBox *box) {
            // A factory that returns null, or a direction the backend cannot serve, adds no ports,
            // which leaves "None" as the box's only entry.
            if (!backend || !backend->isAvailable(direction))
                return;
            // The port's index becomes the item data, which storeControl later writes as the port
            // number.
            const unsigned int count = backend->portCount(direction);
            for (unsigned int port = 0; port < count; ++port)
                box->addItem(QString::fromStdString(backend->portName(direction, port)),
                             static_cast<int>(port));
        };
        listPorts(MidiBackend::Input, midiInterfaceComboBox);
        listPorts(MidiBackend::Output, midiOutInterfaceComboBox);
    }
    // "None" is added whatever the backend answered, so selectPort can rely on finding it.
    midiInterfaceComboBox->addItem(tr("None", "No MIDI In interface"), noMidiPort);
    midiOutInterfaceComboBox->addItem(tr("None", "No MIDI Out interface"), noMidiPort);
    const auto selectPort = [](QComboBox *box, const QString &name, const char *direction) {
        // When two ports have the same name, the first one listed is selected.
        const int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            box->setCurrentIndex(index);
            return;
        }
        qCDebug(lcPreferences).noquote() << name + QStringLiteral(" not found. Setting MIDI ")
                                                + QLatin1String(direction)
                                                + QStringLiteral(" to None");
        // Looked up by its data, because the text of "None" is translated.
        box->setCurrentIndex(box->findData(noMidiPort));
    };
    selectPort(midiInterfaceComboBox, m_options->midiInterfaceName, "In");
    selectPort(midiOutInterfaceComboBox, m_options->midiOutInterfaceName, "Out");
}

void ConfigDialog::loadRecord()
{
    // The keys are attached by position, so the form's theme entries must stand in exactly this
    // order. It has to happen before the rows are loaded, as the themeMode row is found by this
    // data.
    const QStringList themeKeys = {QStringLiteral("auto"), QStringLiteral("dark"),
                                   QStringLiteral("light"), QStringLiteral("light-classic")};
    for (int i = 0; i < themeKeys.size(); ++i)
        themeComboBox->setItemData(i, themeKeys.at(i));
    // Row by row, in the rows' order: a check box set to a new state fires its toggled signal,
    // so the form's enable rules act on the loaded values in that order.
    for (const SettingRow &row : SettingRows::all()) {
        // Such a row is a setting that this form does not show; storeRecord passes over it too.
        if (!row.widget)
            continue;
        QWidget *control = findChild<QWidget *>(QLatin1String(row.widget));
        // A row naming a control the form lacks is reported and skipped, and the remaining rows
        // still load.
        if (!control) {
            qWarning() << "ConfigDialog::loadRecord: no control" << row.widget << "for" << row.key;
            continue;
        }
        loadControl(row, control);
    }
    // Explicit states set after the check boxes win over the enable rules.
    const Options &o = *m_options;
    // A check box whose stored state equals its initial one emits no toggled signal, so the enable
    // rules may not have run for it. Setting the states from the record covers that case as well.
    for (QWidget *toolbarControl :
         {static_cast<QWidget *>(iconTextCheckBox), static_cast<QWidget *>(lockToolbarCheckBox),
          static_cast<QWidget *>(toolbarIconSizeSpinBox)})
        toolbarControl->setEnabled(o.showToolbar);
    terminalFLTKCheckBox->setEnabled(o.enableFLTK);
    BufferSizeLineEdit->setEnabled(o.bufferSizeActive);
    HwBufferSizeLineEdit->setEnabled(o.HwBufferSizeActive);
    AdditionalFlagsLineEdit->setEnabled(o.additionalFlagsActive);
    InputFilenameLineEdit->setEnabled(o.fileInputFilenameActive);
    OutputFilenameLineEdit->setEnabled(o.fileOutputFilenameActive);
    // setRange pulls a value outside the range to its nearer end, so a stored 0 shows as 1 and is
    // stored as 1 on OK.
    numInputChannelsSpinBox->setRange(1, 64);
    numChannelsSpinBox->setRange(1, 64);
    // The module is loaded: from now on choosing one gives its default devices.
    connect(RtModuleComboBox, &QComboBox::currentIndexChanged, this,
            &ConfigDialog::onRtModuleComboBoxChanged);
    // Another file type offers its own sample formats, the one chosen kept where it can be.
    connect(FileTypeComboBox, &QComboBox::currentIndexChanged, this,
            [this](int type) { fillFileFormats(type, FileFormatComboBox->currentData().toInt()); });
}

// Rebuilds the sample format box for one file type and selects the wanted format, or the one
// writableFormat gives in its place. It serves both the loading of the record and every later
// change of the file type.
void ConfigDialog::fillFileFormats(int type, int format)
{
    // Only the formats Csound writes in the type: it empties the file before it refuses one.
    const int shown = m_lists->writableFormat(type, format);
    // Clearing and refilling would otherwise report several passing selections, among them "no
    // entry", to whatever listens to the box.
    const QSignalBlocker blocker(FileFormatComboBox);
    FileFormatComboBox->clear();
    for (const int offered : m_lists->fileTypeFormats.value(type))
        FileFormatComboBox->addItem(m_lists->fileFormatNames.value(offered), offered);
    // If the type offers no formats, the box stays empty and without a current entry; storeControl
    // then leaves the stored format alone.
    FileFormatComboBox->setCurrentIndex(FileFormatComboBox->findData(shown));
}

// Shows one row in its control. The casts in the key branches are unchecked, so a row with one of
// these keys must name a control of the expected class. Some branches read other controls, which
// makes the order of the rows matter: the audio module has to come before the system sample rate,
// and the file type before the sample format.
void ConfigDialog::loadControl(const SettingRow &row, QWidget *control)
{
    const Options &o = *m_options;
    const QString key = QLatin1String(row.key);
    // The controls that show more than a plain copy.
    if (key == QLatin1String("font") || key == QLatin1String("consolefont")) {
        // The rows for the editor's and the console's font differ only in their field, which
        // row.value picks.
        selectFamily(static_cast<QFontComboBox *>(control), row.value(o).toString());
    } else if (key == QLatin1String("fontsize") || key == QLatin1String("consolefontsize")) {
        selectText(static_cast<QComboBox *>(control), sizeText(row.value(o).toFloat()));
    } else if (key == QLatin1String("themeMode")) {
        themeComboBox->setCurrentIndex(themeComboBox->findData(o.themeMode));
    } else if (key == QLatin1String("useAPI")) {
        (o.useAPI ? ApiRadioButton : ExternalRadioButton)->setChecked(true);
    } else if (key == QLatin1String("consoleBufferSize")) {
        // A size that is not among the entries selects the last entry.
        const int buffer = consoleBufferComboBox->findText(
            QString::number(o.consoleBufferSize), Qt::MatchExactly | Qt::MatchCaseSensitive);
        consoleBufferComboBox->setCurrentIndex(buffer >= 0 ? buffer
                                                           : consoleBufferComboBox->count() - 1);
    } else if (key == QLatin1String("rtAudioModule")) {
        // Searched by the brief name in the item data, since the shown name may differ. A stored
        // module that is no longer offered falls back to the first entry, the one ranked highest
        // by modulePriority.
        const int module = RtModuleComboBox->findData(o.rtAudioModule);
        RtModuleComboBox->setCurrentIndex(module >= 0 ? module : 0);
    } else if (key == QLatin1String("useSystemSamplerate")) {
        // One box stands for two fields: entry 0 means neither, entry 1 the system rate, and
        // entries from 2 on are fixed rates. With pulse the system rate falls back to entry 0.
        if (o.useSystemSamplerate) {
            samplerateComboBox->setCurrentIndex(
                RtModuleComboBox->currentText() == QLatin1String("pulse") ? 0 : 1);
        } else if (o.overrideSamplerate != 0) {
            const int rate = samplerateComboBox->findText(
                QString::number(o.overrideSamplerate), Qt::MatchExactly | Qt::MatchCaseSensitive);
            // The comparison with 2 refuses a missing rate (-1) and a match among the two special
            // entries alike. A stored 48000 is selected if "48000" stands at index 2 or later.
            samplerateComboBox->setCurrentIndex(rate >= 2 ? rate : 0);
        } else {
            samplerateComboBox->setCurrentIndex(0);
        }
    } else if (key == QLatin1String("useLimiter") || key == QLatin1String("limitValue")) {
        // The limiter flag exists from Csound 6.16 on.
        const bool limiterAvailable = m_services.platform.csoundVersion >= 6160;
        // With an older Csound both limiter controls are greyed and keep the form's own values.
        // storeControl reads the greyed check box as off.
        control->setEnabled(limiterAvailable);
        if (limiterAvailable)
            loadPlain(row, control);
    } else if (key == QLatin1String("fileSampleFormat")) {
        // Reads the type from the box, not from the record, so the file type must already be
        // selected.
        fillFileFormats(FileTypeComboBox->currentIndex(), o.fileSampleFormat);
    } else if (key == QLatin1String("rtMidiModule")) {
        // A stored module that is not offered leaves the box without a current entry, and
        // storeControl then writes an empty name.
        RtMidiModuleComboBox->setCurrentIndex(RtMidiModuleComboBox->findData(o.rtMidiModule));
    } else if (key == QLatin1String("overrideSamplerate") || isPortRow(key)) {
        // Loaded with the system rate, and with the port lists (by name).
    } else {
        loadPlain(row, control);
    }
}

void ConfigDialog::loadPlain(const SettingRow &row, QWidget *control)
{
    // The control's class decides how the value is shown. Colour buttons are QAbstractButtons too,
    // but not checkable, so they fail the first test and reach the QPushButton branch near the
    // end. Making such a button checkable would send its colour into setChecked instead.
    const QVariant value = row.value(*m_options);
    if (auto *box = qobject_cast<QAbstractButton *>(control); box && box->isCheckable())
        box->setChecked(value.toBool());
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value.toInt());
    else if (auto *real = qobject_cast<QDoubleSpinBox *>(control))
        real->setValue(value.toDouble());
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value.toString()); // a number shows in decimal
    else if (auto *text = qobject_cast<QPlainTextEdit *>(control))
        text->setPlainText(value.toString());
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentIndex(value.toInt());
    else if (auto *button = qobject_cast<QPushButton *>(control))
        setColorButton(button, value.value<QColor>());
    else
        qWarning() << "ConfigDialog::loadPlain: cannot show" << row.key << "in" << control;
}

void ConfigDialog::connectButtons()
{
    // The slot is a member pointer, so a browse method that is renamed or takes parameters fails
    // at compile time, not at run time.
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
    // This helper takes the common base class because it joins tool buttons and push buttons
    // alike.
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

// The record is stored before the base class closes the dialog and emits accepted(), so whoever
// reacts to that signal already reads the new values.
void ConfigDialog::accept()
{
    storeRecord();
    QDialog::accept();
}

void ConfigDialog::storeRecord()
{
    for (const SettingRow &row : SettingRows::all()) {
        if (!row.widget)
            continue;
        // A missing control leaves its field as it was. No message is needed, as loadRecord has
        // reported it when the dialog was built.
        if (QWidget *control = findChild<QWidget *>(QLatin1String(row.widget)))
            storeControl(row, control);
    }
    Options &o = *m_options;
    // Derived from the theme and not from a control: "none" gives false, any other name true. It
    // follows the loop so that it sees the theme as finally stored.
    o.colorvariables = o.highlightingTheme != QLatin1String("none");
}

// The counterpart of loadControl: keys with a special display first, then a copy by control type.
// A change to how a key is shown there usually needs the matching change here, or the value will
// not survive opening the dialog and pressing OK.
void ConfigDialog::storeControl(const SettingRow &row, QWidget *control)
{
    Options &o = *m_options;
    const QString key = QLatin1String(row.key);
    if (key == QLatin1String("font") || key == QLatin1String("consolefont")) {
        row.setValue(o,
                     storedFamily(static_cast<QFontComboBox *>(control), row.value(o).toString()));
    } else if (key == QLatin1String("fontsize") || key == QLatin1String("consolefontsize")) {
        row.setValue(o, storedSize(static_cast<QComboBox *>(control), row.value(o).toFloat()));
    } else if (key == QLatin1String("themeMode")) {
        // The key comes from the item data that loadRecord attached, so the visible, translatable
        // text plays no part.
        o.themeMode = themeComboBox->currentData().toString();
    } else if (key == QLatin1String("consoleBufferSize")) {
        // A negative number becomes 0, as does any entry whose text is not a whole number.
        o.consoleBufferSize = std::max(0, integerOf(consoleBufferComboBox->currentText()));
    } else if (key == QLatin1String("rtAudioModule")) {
        // The item data holds the brief name: "portaudio (callback)" on screen is stored as
        // "pa_cb".
        o.rtAudioModule = RtModuleComboBox->currentData().toString();
    } else if (key == QLatin1String("useSystemSamplerate")) {
        // Entry 0 stores false and 0, entry 1 true and 0, and a later entry showing "48000" stores
        // false and 48000. Both fields are written together, so they cannot both be in force.
        const int rate = samplerateComboBox->currentIndex();
        o.useSystemSamplerate = rate == 1;
        o.overrideSamplerate = rate >= 2 ? integerOf(samplerateComboBox->currentText()) : 0;
    } else if (key == QLatin1String("useLimiter")) {
        // A greyed box counts as off even when it is checked, so the limiter is not stored as on
        // for a Csound that lacks the flag.
        o.useLimiter = limiterCheckBox->isChecked() && limiterCheckBox->isEnabled();
    } else if (key == QLatin1String("fileSampleFormat")) {
        // An empty box belongs to a file type without formats; the earlier choice is kept.
        if (FileFormatComboBox->currentIndex() >= 0)
            o.fileSampleFormat = FileFormatComboBox->currentData().toInt();
    } else if (key == QLatin1String("rtMidiModule")) {
        o.rtMidiModule = RtMidiModuleComboBox->currentIndex() < 0
                             ? QString()
                             : RtMidiModuleComboBox->currentText();
    } else if (isPortRow(key)) {
        // The port's index (9999: none) and its name.
        const auto *ports = static_cast<QComboBox *>(control);
        // The number rows take the port's index from the item data and the name rows take the
        // shown text. On the next opening only the name decides the selection.
        row.setValue(o, row.isNumber() ? ports->currentData() : QVariant(ports->currentText()));
    } else if (key == QLatin1String("overrideSamplerate") || qobject_cast<QPushButton *>(control)) {
        // Stored with the system rate; the colour pickers store at once.
    } else if (auto *box = qobject_cast<QAbstractButton *>(control)) {
        // The colour buttons must have been caught by the branch before this one. Here their
        // isChecked() would overwrite the stored colour with false.
        row.setValue(o, box->isChecked());
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        row.setValue(o, spin->value());
    } else if (auto *real = qobject_cast<QDoubleSpinBox *>(control)) {
        row.setValue(o, real->value());
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // A number that is not one, or does not fit, is stored as 0.
        row.setValue(o,
                     row.isNumber() ? QVariant(integerOf(edit->text())) : QVariant(edit->text()));
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(control)) {
        row.setValue(o, text->toPlainText());
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // The bare index is stored, so entries of such a box cannot be reordered in the form
        // without changing what stored settings mean.
        row.setValue(o, combo->currentIndex());
    }
}

// Overwrites both device fields, typed text included, with the defaults of the newly chosen
// module: "adc" and "dac", or nothing at all for "null". It must be connected only after the
// record is loaded, or the stored devices would be lost while the dialog opens. The shown text is
// compared here, not the brief name.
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
            // The system rate may be set in the record or merely chosen in the box, so both are
            // reset. The record changes at once, without waiting for OK.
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

// Offers the devices, pairs of name and identifier, in a menu and puts the chosen identifier into
// the field. The menu has one entry per device in the same order, so its answer is directly an
// index into the list.
void ConfigDialog::chooseDevice(QWidget *button, QLineEdit *edit,
                                const QList<QPair<QString, QString>> &devices, bool audio)
{
    QStringList entries;
    for (const auto &device : devices)
        entries << (audio ? audioEntry(device.first, device.second, edit->text())
                          : midiEntry(device.first, device.second));
    const int chosen = Chooser::menuEntry(button, entries);
    // This drops the -1 of a closed menu and any index outside the list; the field then keeps its
    // text.
    if (chosen >= 0 && chosen < devices.size())
        edit->setText(devices.at(chosen).second);
}

void ConfigDialog::selectAudioInput()
{
    // Two readings of one box: the brief name goes to the catalog, while the shown text tells
    // whether jack was running. With "jack (not running)" the menu offers "Default" in place of
    // the jack entries.
    const QString module = RtModuleComboBox->currentData().toString();
    const bool jack = RtModuleComboBox->currentText() == QLatin1String("jack");
    QList<QPair<QString, QString>> devices = {{tr("No Input"), QString()}};
    if (jack)
        devices << qMakePair(tr("Do Not Autoconnect"), QStringLiteral("adc:null"))
                << qMakePair(QStringLiteral("adc"), QStringLiteral("adc"));
    else
        devices << qMakePair(tr("Default"), QStringLiteral("adc"));
    // The catalog's devices follow the fixed entries, so the fixed ones keep their place at the
    // top however many devices there are.
    devices << m_catalog->audioInputDevices(module);
    chooseDevice(audioInputToolButton, RtInputLineEdit, devices, true);
}

void ConfigDialog::selectAudioOutput()
{
    // As for the input, the data names the module for the catalog and the text tells a running
    // jack from a stopped one.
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
    // The entry with the empty identifier stands last here, while the input menu opens with it.
    devices << qMakePair(tr("No Output"), QString());
    chooseDevice(audioOutputToolButton, RtOutputLineEdit, devices, true);
}

void ConfigDialog::selectMidiInput()
{
    const QString module = RtMidiModuleComboBox->currentText();
    // A copy of its own, so the removals below leave the catalog's answer untouched.
    QHash<QString, QString> mapping = m_catalog->midiInputDevices(module);
    // The devices in name order, then the fixed entries, each name once.
    QList<QPair<QString, QString>> fixed;
    if (module == QLatin1String("jack"))
        fixed << qMakePair(QStringLiteral("jack"), QStringLiteral("jack"));
    if (module == QLatin1String("portmidi"))
        fixed << qMakePair(QStringLiteral("all"), QStringLiteral("a"));
    fixed << qMakePair(QStringLiteral("Disabled"), QString());
    // A device with the name of a fixed entry gives way to it. With portmidi and the devices
    // "Keys" (1), "all" (a) and "Drum" (0), the menu reads "Drum (0)", "Keys (1)", "all (a)",
    // "Disabled ()".
    for (const auto &entry : fixed)
        mapping.remove(entry.first);
    // A hash has no dependable order, so the names are sorted to give the same menu each time.
    QStringList names = mapping.keys();
    names.sort();
    QList<QPair<QString, QString>> devices;
    for (const QString &name : std::as_const(names))
        devices << qMakePair(name, mapping.value(name));
    chooseDevice(midiInputToolButton, RtMidiInputLineEdit, devices + fixed, false);
}

// The catalog delivers the outputs as a list, so its order is kept and nothing is sorted or
// removed, in contrast to the inputs.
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

// Greys the program's own port boxes while Csound handles MIDI itself. It also runs during
// loadRecord when the stored state differs from the form's, and nothing else there sets the state
// of these two boxes. The signal goes out only on switching on; switching off just enables the
// boxes again.
void ConfigDialog::on_csoundMidiCheckBox_toggled(bool checked)
{
    midiInterfaceComboBox->setEnabled(!checked);
    midiOutInterfaceComboBox->setEnabled(!checked);
    if (checked) {
        qCDebug(lcPreferences) << Q_FUNC_INFO << " closing internal rtmidi now.";
        emit disableInternalRtMidi();
    }
}

// Replaces both MIDI device fields for exactly "jack"; with any other module they keep their text.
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
    // Takes the same path as OK: the record is stored and the dialog closes as accepted.
    accept();
}

// The path is both the place where the picker starts and the result. An empty answer means the
// picker was cancelled and leaves it as it was. browseSaveFile and browseDir follow the same rule.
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

// Runs one of the three pickers on a field of the record and shows the result. As the path is a
// reference into m_options, a choice is stored at once, and the picker starts from the stored
// path, not from what is typed in the edit field.
void ConfigDialog::pickInto(void (ConfigDialog::*picker)(QString &), QString &path, QLineEdit *edit)
{
    (this->*picker)(path);
    edit->setText(path); // also after a cancelled picker: typed text gives way to the record
}

// clang-format off
void ConfigDialog::browseInputFilename() { pickInto(&ConfigDialog::browseSaveFile, m_options->fileInputFilename, InputFilenameLineEdit); }
// The save picker accepts the name of a file that does not exist yet, which an open picker would
// refuse. The log file uses it too.
void ConfigDialog::browseOutputFilename() { pickInto(&ConfigDialog::browseSaveFile, m_options->fileOutputFilename, OutputFilenameLineEdit); }
void ConfigDialog::browseCsdocdir() { pickInto(&ConfigDialog::browseDir, m_options->csdocdir, CsdocdirLineEdit); }
// The chosen folder replaces the whole field, even a list of folders like the one
// recommendEnvironmentSettings writes.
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
// From here on the fields name programs, which must already exist, so the open picker is used.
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
    // The dialog starts at the present colour, and an invalid answer means it was cancelled.
    const QColor chosen = Chooser::color(this, color);
    if (!chosen.isValid())
        return;
    // This is the only place where the dialog writes a colour: storeControl passes over push
    // buttons.
    color = chosen;
    // selectEditorBgColor passes null, as it has no button to repaint.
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
    // Only the text field is emptied here; the record is not touched.
    templateTextEdit->clear();
}

void ConfigDialog::defaultTemplate()
{
    templateTextEdit->setPlainText(defaultTemplateText());
}

void ConfigDialog::warnOpcodeDir(bool on)
{
    // Switching the option off again gives no message.
    if (on)
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Please note that OPCODEDIR and OPCODEDIR64 will overwrite current "
                               "settings so you will need to restart Tonelith to return to "
                               "default."));
}

// Proposes values for the plugin and include folders, but only where the field is still empty. A
// variable already set in the environment is preferred; failing that, a folder is created and
// proposed.
void ConfigDialog::recommendEnvironmentSettings()
{
    QDir base(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0));
    // Steps from the program's own data folder to its parent, so that the csound6 folders stand
    // beside it. A data folder of /data/Tonelith leads to /data/csound6/udos. cdUp leaves the path
    // unchanged if the parent does not exist.
    base.cdUp();
    const auto recommend = [&base](QLineEdit *edit, QCheckBox *box, const char *variable,
                                   const QString &folder, const QString &prefix) {
        if (!edit->text().isEmpty())
            return;
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            qCDebug(lcPreferences).noquote()
                << "recommendEnvironmentSettings:"
                << QStringLiteral("$%1 is already set to ").arg(QLatin1String(variable)) + value;
            edit->setText(value);
            // The value is already in the environment, so the box is unchecked; it is checked
            // below only for a newly proposed folder.
            box->setChecked(false);
            return;
        }
        const QString path = base.absoluteFilePath(folder);
        // mkpath also creates missing parent folders and accepts a folder that is already there.
        // It gets the bare path: the prefix is for the field only.
        QDir().mkpath(path);
        // For the plugin folder the prefix ends in a colon, giving a list such as
        // "/usr/local/lib/csound/plugins64-6.0:/data/csound6/plugins64". INCDIR has an empty
        // prefix and gets the single path.
        edit->setText(prefix + path);
        box->setChecked(true);
    };
    recommend(Opcode7dir64LineEdit, Opcode7dir64CheckBox, csoundPluginDirVariable,
              QStringLiteral("csound6/plugins64"),
              QStringLiteral("/usr/local/lib/csound/plugins64-6.0:"));
    recommend(IncdirLineEdit, IncdirCheckBox, "INCDIR", QStringLiteral("csound6/udos"), QString());
}
