/*
 * Builds the table that ties each stored setting to a member of Options, and converts values
 * between the two. buildRows() lists the rows through small helpers that each fill in a
 * SettingRow; all() keeps that list for the rest of the run, and find() and applyDefaults() walk
 * it. A stored variant enters through read(), which asks parse() for a value of the member's type
 * and hands either that or the default to setValue(); stored() goes the other way. The kind of
 * member pointer held in `field` picks the type at each step. A row's Store mark is only recorded
 * here; obeying it is up to the callers.
 */
#include "settingrows.h"

#include "csoundcompat.h"

#include "base/logging.h"

#include <QStringList>

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

// The store reader's repairs, apart from the engine's own lines: a user chasing a setting that
// does not stick turns on just these, and the tests read them without a run's lines.
TONELITH_LOGGING_CATEGORY(lcSettings, "tonelith.engine.settings")

namespace {

// The first part of a setting's path. path() puts the slash after it, so none ends in one: "GUI"
// and "language" give "GUI/language". Changing a text here changes the path of each row in that
// group, and values saved under the old path are no longer found. Rows keep the bare pointer, so a
// group or key has to be a literal or another text that lives as long as the table.
constexpr char gui[] = "GUI";
constexpr char editor[] = "Options/Editor";
constexpr char run[] = "Options/Run";
constexpr char environment[] = "Options/Environment";
constexpr char external[] = "Options/External";

// T is deduced from both the member pointer and the default, so the two must agree exactly or the
// call does not compile. That is why the table writes 12.0f for a float field and quint16(0) for
// the port.
template <typename T>
SettingRow row(const char *group, const char *key, T Options::*field, const T &defaultValue,
               const char *widget = nullptr)
{
    SettingRow r;
    r.group = group;
    r.key = key;
    // The assignment selects the variant's alternative from the pointer's type, and parse(),
    // value() and setValue() later follow that choice. A member of a type that SettingField does
    // not list fails to compile here.
    r.field = field;
    // The variant holds exactly T, so setValue() takes the default back out without a conversion.
    r.defaultValue = QVariant::fromValue(defaultValue);
    r.widget = widget;
    return r;
}

// The run options live in the base record; their rows name them through Options.
template <typename T>
SettingRow row(const char *group, const char *key, T CsoundOptions::*field, const T &defaultValue,
               const char *widget = nullptr)
{
    // A pointer to a base member converts to one of the derived class, but template deduction does
    // not apply that conversion, so it is spelled out. The result is a member of Options, which
    // makes this call pick the overload above and not itself.
    return row(group, key, static_cast<T Options::*>(field), defaultValue, widget);
}

// Field is deduced as a whole, so members of Options and of CsoundOptions both fit, and the
// matching row() overload is chosen inside. Numeric settings have to be made here: with row()
// alone the range would stay 0 to 0, and parse() would refuse any value but 0.
template <typename Field, typename T>
SettingRow number(const char *group, const char *key, Field field, T defaultValue, double minimum,
                  double maximum, const char *widget = nullptr)
{
    SettingRow r = row(group, key, field, defaultValue, widget);
    // The default is not compared with these bounds, here or in read(), so a row's author has to
    // keep it inside them. For a whole-number field the bounds must also fit the field's type,
    // because parse() casts after checking nothing but them.
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// Record stands for either class, as the member's type requires. The default is read as Latin-1,
// one character per byte, so a literal with other characters would come out garbled; such a
// default has to go through row() as a QString, as the document template does.
template <typename Record>
SettingRow text(const char *group, const char *key, QString Record::*field,
                const char *defaultValue, const char *widget = nullptr)
{
    return row(group, key, field, QString::fromLatin1(defaultValue), widget);
}

// Takes the row by value and returns the changed copy, so it can wrap a number(), text() or row()
// call within the table's list.
SettingRow storedAs(SettingRow r, SettingRow::Store store)
{
    r.store = store;
    return r;
}

// Makes parse() refuse an empty text, so that read() puts the default in its place: an empty
// "rtAudioModule" becomes "pa_cb". Text rows without this mark keep an empty text as the user's
// own value.
SettingRow notEmpty(SettingRow r)
{
    r.text = SettingRow::Text::NotEmpty;
    return r;
}

// To add a setting, add its member to the options record and one row here. Keys must differ across
// groups as well, since find() compares the key alone and returns the first match. Defaults are
// settled when this runs: useLimiter starts as false if csoundGetVersion() reports 6150, and as
// true for 6160 or 6180.
std::vector<SettingRow> buildRows()
{
    using O = Options;
    using Store = SettingRow::Store;
    // Used as both the default and the upper bound of the two port rows, so that "none" itself
    // passes the range check. A stored 10000 is refused and becomes 9999 again.
    const int noPort = 9999;
    // In the order the preferences dialog loads its controls (the enable rules of the form
    // follow that order); then the rows no control shows.
    // clang-format off
    std::vector<SettingRow> rows = {
        text(editor, "font", &O::font, "Menlo", "fontComboBox"),
        number(editor, "fontsize", &O::fontsize, 12.0f, 1, 400, "fontSizeComboBox"),
        text(editor, "consolefont", &O::consolefont, "Menlo", "consoleFontComboBox"),
        number(editor, "consolefontsize", &O::consolefontsize, 10.0f, 1, 400, "consoleFontSizeComboBox"),
        row(editor, "showLineNumberArea", &O::showLineNumberArea, true, "lineNumbersCheckBox"),
        number(editor, "lineEnding", &O::lineEnding, 0, 0, 1, "lineEndingComboBox"),
        row(editor, "consoleFontColor", &O::consoleFontColor, QColor(Qt::black), "consoleFontColorPushButton"),
        row(editor, "consoleBgColor", &O::consoleBgColor, QColor(Qt::white), "consoleBgColorPushButton"),
        number(editor, "tabWidth", &O::tabWidth, 24, 1, 1000, "tabWidthSpinBox"),
        row(editor, "tabIndents", &O::tabIndents, false, "tabIndentCheckBox"),
        text(gui, "themeMode", &O::themeMode, "auto", "themeComboBox"),

        row(editor, "wrapLines", &O::wrapLines, true, "wrapLinesCheckBox"),
        row(editor, "autoComplete", &O::autoComplete, true, "autoCompleteCheckBox"),
        number(editor, "autoCompleteDelay", &O::autoCompleteDelay, 150, 0, 10000, "autoCompleteDelaySpinBox"),
        row(editor, "autoParameterMode", &O::autoParameterMode, true, "autoParameterModeCheckBox"),
        row(editor, "highlightScore", &O::highlightScore, false, "highlightScoreCheckBox"),
        row(editor, "tabShortcutActive", &O::tabShortcutActive, true, "tabShortcutActiveCheckBox"),
        row(editor, "tabShowCloseButton", &O::tabShowCloseButton, true, "tabCloseButtonCheckBox"),
        row(editor, "showToolbar", &O::showToolbar, true, "toolbarCheckBox"),
        row(editor, "iconText", &O::iconText, false, "iconTextCheckBox"),
        row(editor, "lockToolbar", &O::lockToolbar, true, "lockToolbarCheckBox"),
        number(editor, "toolbarIconSize", &O::toolbarIconSize, 20, 8, 256, "toolbarIconSizeSpinBox"),
        row(editor, "autoplay", &O::autoplay, false, "autoplayCheckBox"),
        row(editor, "askIfTemporary", &O::askIfTemporary, false, "askIfTemporaryCheckBox"),
        row(editor, "savechanges", &O::savechanges, true, "saveChangesCheckBox"),
        row(editor, "autoJoin", &O::autoJoin, true, "autoJoinCheckBox"),
        number(editor, "menuDepth", &O::menuDepth, 3, 0, 99, "menusDepthSpinBox"),
        row(editor, "rememberfile", &O::rememberfile, true, "rememberFileCheckBox"),
        row(editor, "enableWidgets", &O::enableWidgets, true, "widgetsCheckBox"),
        row(editor, "midiCcToActivePageOnly", &O::midiCcToActivePageOnly, false, "midiCcToCurrentPageOnlyCheckBox"),
        row(editor, "savewidgets", &O::savewidgets, true, "saveWidgetsCheckBox"),
        row(editor, "showWidgetsOnRun", &O::showWidgetsOnRun, true, "showWidgetsOnRunCheckBox"),
        row(editor, "showTooltips", &O::showTooltips, true, "showTooltipsCheckBox"),
        row(editor, "openProperties", &O::openProperties, true, "openPropertiesCheckBox"),
        row(editor, "widgetsIndependent", &O::widgetsIndependent, false, "widgetsIndependentCheckBox"),
        row(editor, "oldFormat", &O::oldFormat, false, "oldFormatCheckBox"),
        row(editor, "enableFLTK", &O::enableFLTK, true, "enableFLTKCheckBox"),
        row(editor, "terminalFLTK", &O::terminalFLTK, true, "terminalFLTKCheckBox"),
        number(editor, "fontScaling", &O::fontScaling, 1.0, 0.01, 100, "fontScalingSpinBox"),
        number(editor, "fontOffset", &O::fontOffset, 0.0, -100, 100, "fontOffsetSpinBox"),
        number(editor, "graphUpdateRate", &O::graphUpdateRate, 30, 1, 200, "graphUpdateRateSpinBox"),

        row(run, "useAPI", &O::useAPI, true, "ApiRadioButton"),
        row(run, "noMessages", &O::noMessages, false, "noMessagesCheckBox"),
        row(run, "noBuffer", &O::noBuffer, false, "noBufferCheckBox"),
        row(run, "noEvents", &O::noEvents, false, "noEventsCheckBox"),
        row(run, "noPython", &O::noPython, false, "noPythonCheckBox"),
        row(run, "keyRepeat", &O::keyRepeat, false, "keyRepeatCheckBox"),
        row(run, "debugLiveEvents", &O::debugLiveEvents, false, "debugLiveEventsCheckBox"),
        // 0: no limit.
        number(run, "consoleBufferSize", &O::consoleBufferSize, 1024, 0, 1 << 24, "consoleBufferComboBox"),

        row(run, "checkSyntaxBeforeRun", &O::checkSyntaxBeforeRun, false, "checkSyntaxBeforeRunCheckBox"),
        number(run, "bufferSize", &O::bufferSize, 1024, 1, 1 << 20, "BufferSizeLineEdit"),
        row(run, "bufferSizeActive", &O::bufferSizeActive, false, "BufferSizeCheckBox"),
        number(run, "HwBufferSize", &O::HwBufferSize, 1024, 1, 1 << 20, "HwBufferSizeLineEdit"),
        row(run, "HwBufferSizeActive", &O::HwBufferSizeActive, false, "HwBufferSizeCheckBox"),
        row(run, "multicore", &O::multicore, false, "multicoreCheckBox"),
        number(run, "numThreads", &O::numThreads, 1, 1, 256, "numThreadsSpinBox"),
        row(run, "additionalFlagsActive", &O::additionalFlagsActive, false, "AdditionalFlagsCheckBox"),
        text(run, "additionalFlags", &O::additionalFlags, "", "AdditionalFlagsLineEdit"),

        row(run, "fileUseOptions", &O::fileUseOptions, true, "FileUseOptionsCheckBox"),
        row(run, "fileOverrideOptions", &O::fileOverrideOptions, false, "FileOverrideCheckBox"),
        // Indexes into ConfigLists' file types and sample formats.
        number(run, "fileFileType", &O::fileFileType, 0, 0, 20, "FileTypeComboBox"),
        number(run, "fileSampleFormat", &O::fileSampleFormat, 1, 0, 6, "FileFormatComboBox"),
        row(run, "fileAskFilename", &O::fileAskFilename, false, "AskFilenameCheckBox"),
        row(run, "filePlayFinished", &O::filePlayFinished, false, "FilePlayFinishedCheckBox"),
        row(run, "fileInputFilenameActive", &O::fileInputFilenameActive, false, "InputFilenameCheckBox"),
        text(run, "fileInputFilename", &O::fileInputFilename, "", "InputFilenameLineEdit"),
        row(run, "fileOutputFilenameActive", &O::fileOutputFilenameActive, false, "OutputFilenameCheckBox"),
        text(run, "fileOutputFilename", &O::fileOutputFilename, "", "OutputFilenameLineEdit"),

        row(run, "rtUseOptions", &O::rtUseOptions, true, "RtUseOptionsCheckBox"),
        row(run, "rtOverrideOptions", &O::rtOverrideOptions, false, "RtOverrideCheckBox"),
        notEmpty(text(run, "rtAudioModule", &O::rtAudioModule, "pa_cb", "RtModuleComboBox")),
        text(run, "rtInputDevice", &O::rtInputDevice, "adc", "RtInputLineEdit"),
        text(run, "rtOutputDevice", &O::rtOutputDevice, "dac", "RtOutputLineEdit"),
        // One box shows both: "System", or a listed rate (0: the orchestra's).
        row(run, "useSystemSamplerate", &O::useSystemSamplerate, false, "samplerateComboBox"),
        number(run, "overrideSamplerate", &O::overrideSamplerate, 0, 0, 768000, "samplerateComboBox"),
        row(run, "overrideNumChannels", &O::overrideNumChannels, false, "numChannelsCheckBox"),
        number(run, "numInputChannels", &O::numInputChannels, 2, 0, 256, "numInputChannelsSpinBox"),
        number(run, "numChannels", &O::numChannels, 2, 1, 256, "numChannelsSpinBox"),

        row(run, "realtimeFlag", &O::realtimeFlag, false, "realtimeCheckBox"),
        row(run, "sampleAccurateFlag", &O::sampleAccurateFlag, false, "sampleAccurateCheckBox"),
        // The limiter flag exists from Csound 6.16 on.
        row(run, "useLimiter", &O::useLimiter, csoundGetVersion() >= 6160, "limiterCheckBox"),
        number(run, "limitValue", &O::limitValue, 1.0, 0, 1, "limiterSpinBox"),
        text(run, "rtJackName", &O::rtJackName, "", "JackNameLineEdit"),

        row(run, "useCsoundMidi", &O::useCsoundMidi, false, "csoundMidiCheckBox"),
        notEmpty(text(run, "rtMidiModule", &O::rtMidiModule, "portmidi", "RtMidiModuleComboBox")),
        text(run, "rtMidiInputDevice", &O::rtMidiInputDevice, "0", "RtMidiInputLineEdit"),
        text(run, "rtMidiOutputDevice", &O::rtMidiOutputDevice, "", "RtMidiOutputLineEdit"),
        // The program's own ports: found by name, 9999 for none.
        number(run, "midiInterface", &O::midiInterface, noPort, 0, noPort, "midiInterfaceComboBox"),
        text(run, "midiInterfaceName", &O::midiInterfaceName, "None", "midiInterfaceComboBox"),
        number(run, "midiOutInterface", &O::midiOutInterface, noPort, 0, noPort, "midiOutInterfaceComboBox"),
        text(run, "midiOutInterfaceName", &O::midiOutInterfaceName, "None", "midiOutInterfaceComboBox"),

        row(run, "simultaneousRun", &O::simultaneousRun, false, "simultaneousCheckBox"),
        number(run, "sampleFormat", &O::sampleFormat, 0, 0, 2, "sampleFormatComboBox"),
        // Remote debugging of HTML pages stays off unless the user names a port.
        number(editor, "debugPort", &O::debugPort, quint16(0), 0, 65535, "debugPortSpinBox"),

        text(environment, "csdocdir", &O::csdocdir, "/usr/share/doc/csound-doc/html", "CsdocdirLineEdit"),
        row(environment, "opcode7dir64Active", &O::opcode7dir64Active, false, "Opcode7dir64CheckBox"),
        text(environment, "opcode7dir64", &O::opcode7dir64, "", "Opcode7dir64LineEdit"),
        row(environment, "incdirActive", &O::incdirActive, false, "IncdirCheckBox"),
        text(environment, "incdir", &O::incdir, "", "IncdirLineEdit"),
        row(environment, "sadirActive", &O::sadirActive, false, "SadirCheckBox"),
        text(environment, "sadir", &O::sadir, "", "SadirLineEdit"),
        row(environment, "ssdirActive", &O::ssdirActive, false, "SsdirCheckBox"),
        text(environment, "ssdir", &O::ssdir, "", "SsdirLineEdit"),
        row(environment, "sfdirActive", &O::sfdirActive, false, "SfdirCheckBox"),
        text(environment, "sfdir", &O::sfdir, "", "SfdirLineEdit"),
        row(environment, "rawWaveActive", &O::rawWaveActive, false, "rawWaveCheckBox"),
        text(environment, "rawWave", &O::rawWave, "", "rawWaveLineEdit"),
        text(environment, "favoriteDir", &O::favoriteDir, "", "favoriteLineEdit"),
        text(environment, "examplePath", &O::examplePath, "", "examplePathlineEdit"),
        text(environment, "pythonDir", &O::pythonDir, "", "pythonDirLineEdit"),
        text(environment, "pythonExecutable", &O::pythonExecutable, "python3", "pythonExecutableLineEdit"),
        text(environment, "csoundExecutable", &O::csoundExecutable, "csound", "csoundExecutableLineEdit"),
        text(environment, "logFile", &O::logFile, "", "logFileLineEdit"),
        text(environment, "sdkDir", &O::sdkDir, "", "sdkLineEdit"),
        text(environment, "templateDir", &O::templateDir, "", "templateLineEdit"),
        // Paths of outside programs: the desktop's own default where a path is empty.
        text(external, "terminal", &O::terminal, "x-terminal-emulator", "TerminalLineEdit"),
        text(external, "waveeditor", &O::waveeditor, "", "WaveEditorLineEdit"),
        text(external, "waveplayer", &O::waveplayer, "", "WavePlayerLineEdit"),
        text(external, "browser", &O::browser, "", "browserLineEdit"),
        text(external, "dot", &O::dot, "/usr/bin/dot", "dotLineEdit"),
        text(external, "pdfviewer", &O::pdfviewer, "", "pdfViewerLineEdit"),

        // The language is stored as its code, by the main window.
        storedAs(number(gui, "language", &O::language, 0, 0, 63, "languageComboBox"), Store::None),
        row("Options/Template", "csdTemplate", &O::csdTemplate, SettingRows::defaultTemplate(), "templateTextEdit"),

        // No control shows these.
        text(gui, "theme", &O::theme, "breeze"),
        storedAs(row(editor, "colorvariables", &O::colorvariables, true), Store::WriteOnly),
        storedAs(text(editor, "highlightingTheme", &O::highlightingTheme, "light"), Store::WriteOnly),
        row(run, "dither", &O::dither, false),
        row(run, "newParser", &O::newParser, false),
        text(environment, "defaultCsd", &O::defaultCsd, ""),
        row(environment, "defaultCsdActive", &O::defaultCsdActive, false),
        text(environment, "opcodexmldir", &O::opcodexmldir, ""),
        row(environment, "opcodexmldirActive", &O::opcodexmldirActive, false),
        // Csound's encoder for embedded files: a path the preferences do not show.
        text("Options/Tools", "base64Encoder", &O::base64Encoder, "/usr/bin/csb64enc"),
    };
    // clang-format on
    // Read, never written: the MIDI library's API, by name.
    SettingRow api = storedAs(number(run, "rtMidiApi", &O::rtMidiApi, 0, 0, 4), Store::ReadOnly);
    // With this mark parse() goes by name and does not consult the row's range. An unknown name
    // gives 0, which counts as a valid value, so read() returns true for it and logs nothing.
    api.text = SettingRow::Text::MidiApiName;
    rows.push_back(api);
    return rows;
}

// The finite number a stored value holds, if any: for a whole-number field only a whole
// number, written in decimal. Nothing here casts a value that may not fit.
std::optional<double> storedNumber(const QVariant &stored, bool whole)
{
    // Stays false unless a conversion below reports success, so a failed one ends in the refusal
    // after the switch.
    bool ok = false;
    double value = 0;
    // The accepted types are listed instead of asking whether the variant converts: a bool would
    // convert to 1, for instance, and pass as a number.
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // A double holds whole numbers exactly up to 2 to the power 53. Larger 64-bit values may
        // round, but they lie far outside any range in the table, so the caller still refuses
        // them.
        value = stored.toDouble(&ok);
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        // Refused even when the fraction is zero: a stored double of 20.0 does not fill an int
        // field.
        if (whole)
            return std::nullopt;
        value = stored.toDouble(&ok);
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Blanks around the number are allowed, so " 20 " reads as 20.
        const QString text = stored.toString().trimmed();
        // Base 10 is fixed, so "0x14" fails for a whole field, as do "20.0", an empty text and
        // digits beyond 64 bits; each leaves ok false. A floating-point field takes "12.5" and
        // "1e1" too.
        value = whole ? double(text.toLongLong(&ok, 10)) : text.toDouble(&ok);
        break;
    }
    default:
        return std::nullopt;
    }
    // NaN has to be stopped here. It compares false with both bounds, so the range test in
    // parse(), which looks for values below or above, would let it through.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// For example "Options/Run/bufferSize". find() expects the key alone, not this path.
QString SettingRow::path() const
{
    return QLatin1String(group) + QLatin1Char('/') + QLatin1String(key);
}

// Bool is not counted, although C++ calls it arithmetic. A new numeric type added to SettingField
// must be added here by hand, whereas parse() picks it up through its type traits.
bool SettingRow::isNumber() const
{
    return std::holds_alternative<int Options::*>(field)
           || std::holds_alternative<quint16 Options::*>(field)
           || std::holds_alternative<float Options::*>(field)
           || std::holds_alternative<double Options::*>(field);
}

QVariant SettingRow::value(const Options &options) const
{
    // The lambda is compiled once for each type in SettingField, and the one matching the row's
    // pointer runs. The variant gets a copy of the member, so later changes to the record do not
    // reach it.
    return std::visit([&options](auto member) { return QVariant::fromValue(options.*member); },
                      field);
}

// Does no checking: neither the range nor the row's Text rule is applied. A value that comes from
// the store belongs in read(), which parses it first.
void SettingRow::setValue(Options &options, const QVariant &value) const
{
    std::visit(
        [&options, &value](auto member) {
            using T = std::remove_reference_t<decltype(options.*member)>;
            // When the variant cannot be converted, value() returns a default-made T, so the field
            // silently becomes 0, false or empty.
            options.*member = value.value<T>();
        },
        field);
}

QVariant SettingRow::parse(const QVariant &stored) const
{
    // Needed most by the text fields: an invalid variant would turn into an empty string there,
    // which is a valid value for a Plain row, and "font" would end up empty instead of "Menlo".
    if (!stored.isValid())
        return {};
    // The return type is stated because the branches return different types, which the lambda
    // could not deduce. Only the branch for the row's own type is compiled into each instance.
    return std::visit(
        [this, &stored](auto member) -> QVariant {
            using T = std::remove_reference_t<decltype(std::declval<Options &>().*member)>;
            // Must come before the arithmetic branch, which would also match bool and then test it
            // against the row's unset range of 0 to 0.
            if constexpr (std::is_same_v<T, bool>) {
                if (stored.typeId() == QMetaType::Bool)
                    return stored;
                // The comparison is exact, so "True", "1" and "yes" are refused and lead to the
                // default, as does a stored integer 1.
                const QString word = stored.toString();
                if (word == QLatin1String("true") || word == QLatin1String("false"))
                    return QVariant(word == QLatin1String("true"));
                return {};
            } else if constexpr (std::is_arithmetic_v<T>) {
                // Tested ahead of storedNumber(), which would refuse a name such as "UNIX_JACK"
                // for not being a number.
                if (text == Text::MidiApiName)
                    return QVariant::fromValue(
                        T(SettingRows::rtMidiApiFromName(stored.toString())));
                // A value outside the range is refused, not moved to the nearest bound. For
                // menuDepth, with its range of 0 to 99, a stored "99" gives 99, while "100" and
                // "3.5" both give an invalid variant, and read() then sets 3.
                const std::optional<double> number = storedNumber(stored, std::is_integral_v<T>);
                // Inside the range the conversion to the field's type is exact or rounds.
                if (!number || *number < minimum || *number > maximum)
                    return {};
                // Converting a double that does not fit an integer type is undefined behaviour, so
                // the cast may only follow the range test. The result has the field's own type,
                // for example quint16 for the port.
                return QVariant::fromValue(static_cast<T>(*number));
            } else if constexpr (std::is_same_v<T, QColor>) {
                // A text that names no colour converts to an invalid QColor, which is returned as
                // an invalid variant so that read() uses the default.
                const QColor colour = stored.value<QColor>();
                return colour.isValid() ? QVariant(colour) : QVariant();
            } else {
                // The text is taken as it is, without trimming. An emptied "rtInputDevice"
                // therefore stays empty and does not go back to "adc", and a module name made of
                // blanks does not count as empty.
                const QString value = stored.value<QString>();
                if (text == Text::NotEmpty && value.isEmpty())
                    return {};
                return value;
            }
        },
        field);
}

// Sets the field in either case, so its earlier content does not matter. The result is false
// whenever the default was used, including for an empty module name, which is not logged.
bool SettingRow::read(Options &options, const QVariant &stored) const
{
    const QVariant value = parse(stored);
    // Tests whether there is a value, not what it is: a parsed false, 0 or empty text is still a
    // valid variant and must reach the field.
    if (value.isValid()) {
        setValue(options, value);
        return true;
    }
    // An empty module name has always meant the default: not worth a line.
    if (text != Text::NotEmpty)
        qCDebug(lcSettings) << "SettingRow::read:" << path() << "holds" << stored
                            << "which is not a valid value: using the default" << defaultValue;
    // The default bypasses parse(), so a text default holding "" is set as it stands.
    setValue(options, defaultValue);
    return false;
}

// For most rows parse() can read back what this returns. The MIDI API row is the exception: its
// number 3 would be looked up as the name "3" and come back as 0, so that row has to remain
// ReadOnly.
QVariant SettingRow::stored(const Options &options) const
{
    // The port is stored as a plain number, as the store reads it back.
    if (const auto *port = std::get_if<quint16 Options::*>(&field))
        return QVariant(static_cast<int>(options.**port));
    return value(options);
}

namespace SettingRows {

const std::vector<SettingRow> &all()
{
    // Built on the first call; C++ lets one thread do it while others wait. The list is const and
    // never changes afterwards, so pointers and references to its rows hold for the rest of the
    // run. Nothing that buildRows() calls may come back to all(): entering it again during this
    // initialisation is undefined behaviour.
    static const std::vector<SettingRow> rows = buildRows();
    return rows;
}

// Searches the rows in order and compares letter case, so "fontSize" does not find "fontsize". The
// pointer leads into the shared table and is not the caller's to delete.
const SettingRow *find(const QString &key)
{
    for (const SettingRow &row : all()) {
        if (key == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

// Covers all rows whatever their Store mark, including those the store never reads. Members
// without a row keep what they had.
void applyDefaults(Options &options)
{
    for (const SettingRow &row : all())
        row.setValue(options, row.defaultValue);
}

// buildRows() calls this for the default of "csdTemplate" while the table is still being made, so
// it must not use all() or find().
QString defaultTemplate()
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n"
                          "<CsInstruments>\n\nsr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\n\n\n"
                          "</CsInstruments>\n<CsScore>\n\n</CsScore>\n</CsoundSynthesizer>");
}

int rtMidiApiFromName(const QString &name)
{
    // The order carries the meaning: a name's position plus one is RtMidi's number for that API,
    // so a name may not be moved or inserted in between. "unix_jack" is raised to "UNIX_JACK",
    // found at index 2 and returned as 3. Blanks are not trimmed, so a name with one at its end is
    // unknown.
    static const QStringList names = {QStringLiteral("MACOSX_CORE"), QStringLiteral("LINUX_ALSA"),
                                      QStringLiteral("UNIX_JACK"), QStringLiteral("WINDOWS_MM")};
    return static_cast<int>(names.indexOf(name.toUpper())) + 1; // -1 + 1: unknown is 0
}

} // namespace SettingRows
