#include "app/settingstable.h"

#include "engine/csoundcompat.h"
#include "engine/options.h"

#include <QColor>
#include <QStringList>

#include <type_traits>

namespace {

/// An entry bound to one field: the stored value converts to the field's type (a Float is
/// read with toDouble, the debug port as an unsigned 16-bit number).
template <typename T, typename Record>
SettingEntry bind(const char *group, const char *key, T Record::*field, QVariant defaultValue)
{
    SettingEntry entry;
    entry.group = QString::fromLatin1(group);
    entry.key = QString::fromLatin1(key);
    entry.defaultValue = std::move(defaultValue);
    entry.read = [field](Options *options, const QVariant &value) {
        if constexpr (std::is_same_v<T, float>)
            options->*field = static_cast<float>(value.toDouble());
        else if constexpr (std::is_same_v<T, quint16>)
            options->*field = static_cast<quint16>(value.toUInt());
        else if constexpr (std::is_same_v<T, double>)
            options->*field = value.toDouble();
        else if constexpr (std::is_same_v<T, int>)
            options->*field = value.toInt();
        else if constexpr (std::is_same_v<T, bool>)
            options->*field = value.toBool();
        else
            options->*field = value.value<T>();
    };
    entry.write = [field](const Options *options) {
        if constexpr (std::is_same_v<T, quint16>)
            return QVariant(static_cast<int>(options->*field));
        else
            return QVariant::fromValue(options->*field);
    };
    return entry;
}

/// A key written but never read back.
template <typename T, typename Record>
SettingEntry writeOnly(const char *group, const char *key, T Record::*field)
{
    SettingEntry entry = bind(group, key, field, QVariant());
    entry.read = nullptr;
    return entry;
}

/// A text whose stored empty value also means the default.
SettingEntry textNotEmpty(const char *group, const char *key, QString Options::*field,
                          const QString &fallback)
{
    SettingEntry entry = bind(group, key, field, fallback);
    entry.read = [field, fallback](Options *options, const QVariant &value) {
        const QString text = value.toString();
        options->*field = text.isEmpty() ? fallback : text;
    };
    return entry;
}

std::vector<SettingEntry> buildTable()
{
    const char *editor = "Options/Editor";
    const char *run = "Options/Run";
    const char *environment = "Options/Environment";
    const char *external = "Options/External";
    const QString none;
    // Paths of outside programs: the desktop's own default where a path is empty.
    std::vector<SettingEntry> table = {
        bind("GUI", "theme", &Options::theme, QStringLiteral("breeze")),
        bind("GUI", "themeMode", &Options::themeMode, QStringLiteral("auto")),

        bind(editor, "font", &Options::font, QStringLiteral("Menlo")),
        bind(editor, "fontsize", &Options::fontsize, QVariant(12.0f)),
        bind(editor, "showLineNumberArea", &Options::showLineNumberArea, true),
        bind(editor, "lineEnding", &Options::lineEnding, 0),
        bind(editor, "consolefont", &Options::consolefont, QStringLiteral("Menlo")),
        bind(editor, "consolefontsize", &Options::consolefontsize, QVariant(10.0f)),
        bind(editor, "consoleFontColor", &Options::consoleFontColor, QColor(Qt::black)),
        bind(editor, "consoleBgColor", &Options::consoleBgColor, QColor(Qt::white)),
        bind(editor, "tabWidth", &Options::tabWidth, 24),
        bind(editor, "tabIndents", &Options::tabIndents, false),
        writeOnly(editor, "colorvariables", &Options::colorvariables),
        writeOnly(editor, "highlightingTheme", &Options::highlightingTheme),
        bind(editor, "autoplay", &Options::autoplay, false),
        bind(editor, "autoJoin", &Options::autoJoin, true),
        bind(editor, "menuDepth", &Options::menuDepth, 3),
        bind(editor, "savechanges", &Options::savechanges, true),
        bind(editor, "askIfTemporary", &Options::askIfTemporary, false),
        bind(editor, "rememberfile", &Options::rememberfile, true),
        bind(editor, "savewidgets", &Options::savewidgets, true),
        bind(editor, "midiCcToActivePageOnly", &Options::midiCcToActivePageOnly, false),
        bind(editor, "widgetsIndependent", &Options::widgetsIndependent, false),
        bind(editor, "iconText", &Options::iconText, false),
        bind(editor, "showToolbar", &Options::showToolbar, true),
        bind(editor, "lockToolbar", &Options::lockToolbar, true),
        bind(editor, "toolbarIconSize", &Options::toolbarIconSize, 20),
        bind(editor, "wrapLines", &Options::wrapLines, true),
        bind(editor, "autoComplete", &Options::autoComplete, true),
        bind(editor, "autoCompleteDelay", &Options::autoCompleteDelay, 150),
        bind(editor, "autoParameterMode", &Options::autoParameterMode, true),
        bind(editor, "enableWidgets", &Options::enableWidgets, true),
        bind(editor, "showWidgetsOnRun", &Options::showWidgetsOnRun, true),
        bind(editor, "graphUpdateRate", &Options::graphUpdateRate, 30),
        bind(editor, "showTooltips", &Options::showTooltips, true),
        bind(editor, "enableFLTK", &Options::enableFLTK, true),
        bind(editor, "terminalFLTK", &Options::terminalFLTK, true),
        bind(editor, "oldFormat", &Options::oldFormat, false),
        bind(editor, "openProperties", &Options::openProperties, true),
        bind(editor, "fontOffset", &Options::fontOffset, 0.0),
        bind(editor, "fontScaling", &Options::fontScaling, 1.0),
        // Remote debugging of HTML pages stays off unless the user names a port.
        bind(editor, "debugPort", &Options::debugPort, 0),
        bind(editor, "tabShortcutActive", &Options::tabShortcutActive, true),
        bind(editor, "tabShowCloseButton", &Options::tabShowCloseButton, true),
        bind(editor, "highlightScore", &Options::highlightScore, false),

        bind(run, "useAPI", &Options::useAPI, true),
        bind(run, "keyRepeat", &Options::keyRepeat, false),
        bind(run, "debugLiveEvents", &Options::debugLiveEvents, false),
        bind(run, "consoleBufferSize", &Options::consoleBufferSize, 1024),
        bind(run, "midiInterface", &Options::midiInterface, 9999),
        bind(run, "midiInterfaceName", &Options::midiInterfaceName, QStringLiteral("None")),
        bind(run, "midiOutInterface", &Options::midiOutInterface, 9999),
        bind(run, "midiOutInterfaceName", &Options::midiOutInterfaceName, QStringLiteral("None")),
        bind(run, "noBuffer", &Options::noBuffer, false),
        bind(run, "noPython", &Options::noPython, false),
        bind(run, "noMessages", &Options::noMessages, false),
        bind(run, "noEvents", &Options::noEvents, false),
        bind(run, "bufferSize", &Options::bufferSize, 1024),
        bind(run, "bufferSizeActive", &Options::bufferSizeActive, false),
        bind(run, "HwBufferSize", &Options::HwBufferSize, 1024),
        bind(run, "HwBufferSizeActive", &Options::HwBufferSizeActive, false),
        bind(run, "dither", &Options::dither, false),
        bind(run, "realtimeFlag", &Options::realtimeFlag, false),
        bind(run, "sampleAccurateFlag", &Options::sampleAccurateFlag, false),
        bind(run, "newParser", &Options::newParser, false),
        bind(run, "multicore", &Options::multicore, false),
        bind(run, "numThreads", &Options::numThreads, 1),
        bind(run, "useSystemSamplerate", &Options::useSystemSamplerate, false),
        bind(run, "overrideSamplerate", &Options::overrideSamplerate, 0),
        bind(run, "overrideNumChannels", &Options::overrideNumChannels, false),
        bind(run, "numChannels", &Options::numChannels, 2),
        bind(run, "numInputChannels", &Options::numInputChannels, 2),
        bind(run, "useLimiter", &Options::useLimiter, csoundGetVersion() > 6159),
        bind(run, "limitValue", &Options::limitValue, 1.0),
        bind(run, "additionalFlags", &Options::additionalFlags, none),
        bind(run, "additionalFlagsActive", &Options::additionalFlagsActive, false),
        bind(run, "fileUseOptions", &Options::fileUseOptions, true),
        bind(run, "fileOverrideOptions", &Options::fileOverrideOptions, false),
        bind(run, "fileAskFilename", &Options::fileAskFilename, false),
        bind(run, "filePlayFinished", &Options::filePlayFinished, false),
        bind(run, "fileFileType", &Options::fileFileType, 0),
        bind(run, "fileSampleFormat", &Options::fileSampleFormat, 1),
        bind(run, "fileInputFilenameActive", &Options::fileInputFilenameActive, false),
        bind(run, "fileInputFilename", &Options::fileInputFilename, none),
        bind(run, "fileOutputFilenameActive", &Options::fileOutputFilenameActive, false),
        bind(run, "fileOutputFilename", &Options::fileOutputFilename, none),
        bind(run, "rtUseOptions", &Options::rtUseOptions, true),
        bind(run, "rtOverrideOptions", &Options::rtOverrideOptions, false),
        textNotEmpty(run, "rtAudioModule", &Options::rtAudioModule, QStringLiteral("pa_cb")),
        bind(run, "rtInputDevice", &Options::rtInputDevice, QStringLiteral("adc")),
        bind(run, "rtOutputDevice", &Options::rtOutputDevice, QStringLiteral("dac")),
        bind(run, "rtJackName", &Options::rtJackName, none),
        textNotEmpty(run, "rtMidiModule", &Options::rtMidiModule, QStringLiteral("portmidi")),
        bind(run, "rtMidiInputDevice", &Options::rtMidiInputDevice, QStringLiteral("0")),
        bind(run, "rtMidiOutputDevice", &Options::rtMidiOutputDevice, none),
        bind(run, "useCsoundMidi", &Options::useCsoundMidi, false),
        bind(run, "simultaneousRun", &Options::simultaneousRun, false),
        bind(run, "sampleFormat", &Options::sampleFormat, 0),
        bind(run, "checkSyntaxBeforeRun", &Options::checkSyntaxBeforeRun, false),

        bind(environment, "csdocdir", &Options::csdocdir,
             QStringLiteral("/usr/share/doc/csound-doc/html")),
        bind(environment, "opcode7dir64", &Options::opcode7dir64, none),
        bind(environment, "opcode7dir64Active", &Options::opcode7dir64Active, false),
        bind(environment, "sadir", &Options::sadir, none),
        bind(environment, "sadirActive", &Options::sadirActive, false),
        bind(environment, "ssdir", &Options::ssdir, none),
        bind(environment, "ssdirActive", &Options::ssdirActive, false),
        bind(environment, "sfdir", &Options::sfdir, none),
        bind(environment, "sfdirActive", &Options::sfdirActive, false),
        bind(environment, "incdir", &Options::incdir, none),
        bind(environment, "incdirActive", &Options::incdirActive, false),
        bind(environment, "rawWave", &Options::rawWave, none),
        bind(environment, "rawWaveActive", &Options::rawWaveActive, false),
        bind(environment, "defaultCsd", &Options::defaultCsd, none),
        bind(environment, "defaultCsdActive", &Options::defaultCsdActive, false),
        bind(environment, "favoriteDir", &Options::favoriteDir, none),
        bind(environment, "examplePath", &Options::examplePath, none),
        bind(environment, "pythonDir", &Options::pythonDir, none),
        bind(environment, "pythonExecutable", &Options::pythonExecutable,
             QStringLiteral("python3")),
        bind(environment, "csoundExecutable", &Options::csoundExecutable, QStringLiteral("csound")),
        bind(environment, "logFile", &Options::logFile, none),
        bind(environment, "sdkDir", &Options::sdkDir, none),
        bind(environment, "templateDir", &Options::templateDir, none),
        bind(environment, "opcodexmldir", &Options::opcodexmldir, none),
        bind(environment, "opcodexmldirActive", &Options::opcodexmldirActive, false),

        bind(external, "terminal", &Options::terminal, QStringLiteral("x-terminal-emulator")),
        bind(external, "browser", &Options::browser, none),
        bind(external, "dot", &Options::dot, QStringLiteral("/usr/bin/dot")),
        bind(external, "waveeditor", &Options::waveeditor, none),
        bind(external, "waveplayer", &Options::waveplayer, none),
        bind(external, "pdfviewer", &Options::pdfviewer, none),

        bind("Options/Template", "csdTemplate", &Options::csdTemplate,
             SettingsTable::defaultTemplate()),
        // Csound's encoder for embedded files: a path the preferences do not show.
        bind("Options/Tools", "base64Encoder", &Options::base64Encoder,
             QStringLiteral("/usr/bin/csb64enc")),
    };
    // Read, never written: the MIDI library's API, by name.
    SettingEntry api;
    api.group = QString::fromLatin1(run);
    api.key = QStringLiteral("rtMidiApi");
    api.defaultValue = QStringLiteral("UNSPECIFIED");
    api.read = [](Options *options, const QVariant &value) {
        options->rtMidiApi = SettingsTable::rtMidiApiFromName(value.toString());
    };
    table.push_back(std::move(api));
    return table;
}

} // namespace

namespace SettingsTable {

const std::vector<SettingEntry> &entries()
{
    static const std::vector<SettingEntry> table = buildTable();
    return table;
}

QString path(const SettingEntry &entry)
{
    return entry.group + QLatin1Char('/') + entry.key;
}

void applyDefaults(Options *options)
{
    for (const SettingEntry &entry : entries()) {
        if (entry.read)
            entry.read(options, entry.defaultValue);
    }
}

QStringList resetGroups()
{
    return {QStringLiteral("Options/Editor"), QStringLiteral("Options/Run"),
            QStringLiteral("Options/Environment"), QStringLiteral("Options/External"),
            QStringLiteral("Options/Tools")};
}

QString defaultTemplate()
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n"
                          "<CsInstruments>\n\nsr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\n\n\n"
                          "</CsInstruments>\n<CsScore>\n\n</CsScore>\n</CsoundSynthesizer>");
}

int rtMidiApiFromName(const QString &name)
{
    static const QStringList names = {QStringLiteral("MACOSX_CORE"), QStringLiteral("LINUX_ALSA"),
                                      QStringLiteral("UNIX_JACK"), QStringLiteral("WINDOWS_MM")};
    return static_cast<int>(names.indexOf(name.toUpper())) + 1; // -1 + 1: unknown is 0
}

} // namespace SettingsTable
