#include "configlists.h"

#include "csoundcompat.h"
#include "engine/enginelogging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace {

// Csound's device records hold fixed 128-byte fields that need not end in a NUL.
QString deviceField(const char *field)
{
    return QString::fromLocal8Bit(field, static_cast<int>(qstrnlen(field, 128)));
}

// The device count may grow between the two questions (a device plugged in meanwhile); the
// library then fills more records than it announced, so the buffer keeps a margin and the
// changed count is refused afterwards.
constexpr int deviceMargin = 16;

void discardQueryMessage(CSOUND *, int, const char *, va_list) {}

// An instance made only to ask something (modules, devices): it says nothing on the terminal,
// not even when it is destroyed.
CSOUND *createQueryInstance()
{
    CSOUND *csound = createCsound(nullptr);
    if (csound)
        csoundSetMessageCallback(csound, &discardQueryMessage);
    return csound;
}

// Message callback of runCsoundInternally's instance: collects every message into the
// QString given as host data.
void collectMessage(CSOUND *csound, int attributes, const char *format, va_list args)
{
    Q_UNUSED(attributes)
    auto *messages = static_cast<QString *>(csoundGetHostData(csound));
    if (!messages || !format)
        return;
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    QByteArray text(length + 1, '\0');
    std::vsnprintf(text.data(), static_cast<std::size_t>(length) + 1, format, args);
    text.resize(length);
    messages->append(QString::fromLocal8Bit(text));
}

} // namespace

ConfigLists::ConfigLists()
{
    // clang-format off
    // The types and sample formats are those Csound 6.18 writes (with libsndfile 1.2): each
    // pair of fileTypeFormats writes a file of its type, every other pair Csound refuses,
    // after it has emptied the file it was to write. A type keeps its place in the tables
    // (the settings store the place): NIST Sphere, once named "nis", which Csound does not
    // know, is "nist"; OGG Vorbis came last.
    static const char *const typeNames[] = {
        "wav", "aiff", "au", "avr", "caf", "flac", "htk", "ircam", "mat4", "mat5",
        "nist", "paf", "pvf", "raw", "sd2", "sds", "svx", "voc", "w64", "wavex", "ogg"};
    static const char *const typeExtensions[] = {
        "*.wav", "*.aif;*.aiff", "*.au", "*.avr", "*.caf", "*.flac", "*.htk;*.*",
        "*.ircam;*.*", "*.mat4;*.*", "*.mat5;*.*", "*.sph;*.nist;*.*", "*.paf;*.*", "*.pvf",
        "*.raw;*.*", "*.sd2;*.*", "*.sds;*.*", "*.svx;*.*", "*.voc;*.*", "*.w64;*.wav",
        "*.wav;*.wavex", "*.ogg;*.oga"};
    static const char *const typeLongNames[] = {
        QT_TRANSLATE_NOOP("ConfigLists", "WAVE"), QT_TRANSLATE_NOOP("ConfigLists", "AIFF"),
        QT_TRANSLATE_NOOP("ConfigLists", "au"), QT_TRANSLATE_NOOP("ConfigLists", "avr"),
        QT_TRANSLATE_NOOP("ConfigLists", "CAF"), QT_TRANSLATE_NOOP("ConfigLists", "FLAC"),
        QT_TRANSLATE_NOOP("ConfigLists", "htk"), QT_TRANSLATE_NOOP("ConfigLists", "ircam"),
        QT_TRANSLATE_NOOP("ConfigLists", "mat4"), QT_TRANSLATE_NOOP("ConfigLists", "mat5"),
        QT_TRANSLATE_NOOP("ConfigLists", "NIST Sphere"), QT_TRANSLATE_NOOP("ConfigLists", "paf"),
        QT_TRANSLATE_NOOP("ConfigLists", "pvf"),
        QT_TRANSLATE_NOOP("ConfigLists", "Raw (Headerless)"),
        QT_TRANSLATE_NOOP("ConfigLists", "Sound Designer II"),
        QT_TRANSLATE_NOOP("ConfigLists", "sds"), QT_TRANSLATE_NOOP("ConfigLists", "svx"),
        QT_TRANSLATE_NOOP("ConfigLists", "voc"), QT_TRANSLATE_NOOP("ConfigLists", "WAVE (w64)"),
        QT_TRANSLATE_NOOP("ConfigLists", "WAVE (wavex)"),
        QT_TRANSLATE_NOOP("ConfigLists", "OGG Vorbis")};
    static const char *const formatFlags[] = {"24bit", "short", "uchar", "schar",
                                              "float", "long",  "vorbis"};
    static const char *const formatNames[] = {
        QT_TRANSLATE_NOOP("ConfigLists", "24 Bit"),
        QT_TRANSLATE_NOOP("ConfigLists", "16 Bit (short)"),
        QT_TRANSLATE_NOOP("ConfigLists", "unsigned 8-bit"),
        QT_TRANSLATE_NOOP("ConfigLists", "signed 8-bit"),
        QT_TRANSLATE_NOOP("ConfigLists", "32 bit float"),
        QT_TRANSLATE_NOOP("ConfigLists", "long (32-bit)"),
        QT_TRANSLATE_NOOP("ConfigLists", "Vorbis")};
    // The formats of each type, as places in formatFlags: 24bit 0, short 1, uchar 2,
    // schar 3, float 4, long 5, vorbis 6.
    static const std::initializer_list<int> typeFormats[] = {
        {0, 1, 2, 4, 5},    {0, 1, 2, 3, 4, 5}, {0, 1, 3, 4, 5}, {1, 2, 3}, {0, 1, 3, 4, 5},
        {0, 1, 3},          {1},                {1, 4, 5},       {1, 4, 5}, {1, 2, 4, 5},
        {0, 1, 3, 5},       {0, 1, 3},          {1, 3, 5},       {0, 1, 2, 3, 4, 5},
        {0, 1, 3, 5},       {0, 1, 3},          {1, 3},          {1, 2},    {0, 1, 2, 4, 5},
        {0, 1, 2, 4, 5},    {6}};
    static const char *const languageNames[] = {
        QT_TRANSLATE_NOOP("ConfigLists", "English"), QT_TRANSLATE_NOOP("ConfigLists", "Spanish"),
        QT_TRANSLATE_NOOP("ConfigLists", "German"), QT_TRANSLATE_NOOP("ConfigLists", "French"),
        QT_TRANSLATE_NOOP("ConfigLists", "Portuguese"),
        QT_TRANSLATE_NOOP("ConfigLists", "Italian"), QT_TRANSLATE_NOOP("ConfigLists", "Turkish"),
        QT_TRANSLATE_NOOP("ConfigLists", "Finnish"), QT_TRANSLATE_NOOP("ConfigLists", "Russian"),
        QT_TRANSLATE_NOOP("ConfigLists", "Korean"), QT_TRANSLATE_NOOP("ConfigLists", "Persian")};
    static const char *const codes[] = {"en", "es", "de", "fr", "pt", "it", "tr", "fi", "ru",
                                        "kr", "fa"};
    // clang-format on

    for (const char *name : typeNames)
        fileTypeNames << QLatin1String(name);
    for (const char *extension : typeExtensions)
        fileTypeExtensions << QLatin1String(extension);
    for (const char *name : typeLongNames)
        fileTypeLongNames << QCoreApplication::translate("ConfigLists", name);
    for (const char *flag : formatFlags)
        fileFormatFlags << QLatin1String(flag);
    for (const char *name : formatNames)
        fileFormatNames << QCoreApplication::translate("ConfigLists", name);
    for (const std::initializer_list<int> &formats : typeFormats)
        fileTypeFormats << QList<int>(formats);

    refreshModules();

    for (const char *name : languageNames)
        languages << QCoreApplication::translate("ConfigLists", name);
    for (const char *code : codes)
        languageCodes << QLatin1String(code);
}

int ConfigLists::writableFormat(int type, int format) const
{
    if (type < 0 || type >= fileTypeFormats.size())
        type = 0;
    const QList<int> &formats = fileTypeFormats.at(type);
    if (formats.isEmpty() || formats.contains(format))
        return format;
    return formats.first();
}

QString ConfigLists::fileTypeSuffix(int type) const
{
    // The first pattern of the type without its "*"; "*.*" names none.
    const QString first =
        fileTypeExtensions.value(type, QStringLiteral("*.wav")).section(QLatin1Char(';'), 0, 0);
    return first == QLatin1String("*.*") ? QString() : first.mid(1);
}

QString ConfigLists::defaultOutputName(int type) const
{
    // The names the csound program gives a render of each type when no output is named: a
    // render without a name writes what the same render of the csound program writes. Where
    // it names no suffix (HTK, IRCAM, ...) the name is "test" alone; W64 and WAVEX are "wav".
    // clang-format off
    static const char *const names[] = {
        "test.wav", "test.aif", "test.au", "test.avr", "test.caf", "test.flac", "test", "test",
        "test", "test", "test.sph", "test.paf", "test", "test", "test.sd2", "test", "test.svx",
        "test.voc", "test.wav", "test.wav", "test.ogg"};
    // clang-format on
    static_assert(std::size(names) == 21, "one name per file type");
    if (type < 0 || type >= int(std::size(names)))
        type = 0;
    return QLatin1String(names[type]);
}

QString ConfigLists::dialogPatterns(const QString &extensions)
{
    return extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

void ConfigLists::refreshModules()
{
    rtMidiNames.clear();
    rtAudioNames.clear();
    CSOUND *csound = createQueryInstance();
    if (!csound) {
        qCDebug(lcEngine) << "ConfigLists::refreshModules: could not create a Csound instance";
    }
    const auto appendModules = [csound](QStringList &names, const char *wantedType) {
        if (!csound)
            return;
        char *name = nullptr;
        char *type = nullptr;
        for (int number = 0; csoundGetModule(csound, number, &name, &type) == CSOUND_SUCCESS;
             ++number) {
            if (name && type && qstrcmp(type, wantedType) == 0)
                names << QString::fromLatin1(name);
        }
    };
    appendModules(rtAudioNames, "audio");
    rtAudioNames << QStringLiteral("null");
    appendModules(rtMidiNames, "midi");
    if (rtAudioNames.contains(QLatin1String("jack")))
        rtMidiNames << QStringLiteral("jack");
    rtMidiNames << QStringLiteral("virtual") << QStringLiteral("none");
    if (csound)
        csoundDestroy(csound);
}

QHash<QString, QString> ConfigLists::getMidiInputDevices(QString module)
{
    QHash<QString, QString> devices;
    const QList<QPair<QString, QString>> list = midiDevices(module, false);
    for (const QPair<QString, QString> &device : list)
        devices.insert(device.first, device.second);
    qCDebug(lcEngine) << "Devices found: " << devices;
    return devices;
}

QList<QPair<QString, QString>> ConfigLists::getMidiOutputDevices(QString module)
{
    return midiDevices(module, true);
}

QList<QPair<QString, QString>> ConfigLists::midiDevices(const QString &module, bool isOutput)
{
    QList<QPair<QString, QString>> devices;
    CSOUND *csound = createQueryInstance();
    if (!csound)
        return devices;
    const bool isJack = module == QLatin1String("jack");
    if (isJack) {
        csoundSetOption(csound, "-+rtaudio=jack");
        csoundSetOption(csound, "-+rtmidi=jack");
    }
    csoundSetMIDIModule(csound, module.toLatin1().constData());
    const int count = csoundGetMIDIDevList(csound, nullptr, isOutput ? 1 : 0);
    if (count > 0) {
        std::vector<CS_MIDIDEVICE> records(static_cast<std::size_t>(count) + deviceMargin);
        const int secondCount = csoundGetMIDIDevList(csound, records.data(), isOutput ? 1 : 0);
        if (secondCount != count) {
            qCDebug(lcEngine) << "Device number changed";
        } else {
            for (int i = 0; i < count; ++i) {
                const CS_MIDIDEVICE &record = records[static_cast<std::size_t>(i)];
                const QString name = deviceField(record.device_name);
                if (!isOutput)
                    qCDebug(lcEngine) << "Device " << i << name;
                if (isJack)
                    devices.append({name, name});
                else
                    devices.append(
                        {QStringLiteral("%1 (%2)").arg(name, deviceField(record.interface_name)),
                         deviceField(record.device_id)});
            }
        }
    }
    csoundDestroy(csound);
    return devices;
}

QList<QPair<QString, QString>> ConfigLists::getAudioInputDevices(QString module)
{
    return audioDevices(module, false);
}

QList<QPair<QString, QString>> ConfigLists::getAudioOutputDevices(QString module)
{
    return audioDevices(module, true);
}

QList<QPair<QString, QString>> ConfigLists::audioDevices(const QString &module, bool isOutput)
{
    QList<QPair<QString, QString>> devices;
    CSOUND *csound = createQueryInstance();
    if (!csound)
        return devices;
    csoundSetRTAudioModule(csound, module.toLatin1().constData());
    const int count = csoundGetAudioDevList(csound, nullptr, isOutput ? 1 : 0);
    if (count > 0) {
        std::vector<CS_AUDIODEVICE> records(static_cast<std::size_t>(count) + deviceMargin);
        const int secondCount = csoundGetAudioDevList(csound, records.data(), isOutput ? 1 : 0);
        if (secondCount != count) {
            qCDebug(lcEngine) << "Device number changed";
        } else {
            for (int i = 0; i < count; ++i) {
                const CS_AUDIODEVICE &record = records[static_cast<std::size_t>(i)];
                devices.append({deviceField(record.device_name), deviceField(record.device_id)});
            }
        }
    }
    csoundDestroy(csound);
    return devices;
}

bool ConfigLists::isJackRunning()
{
    return !getAudioOutputDevices(QStringLiteral("jack")).isEmpty();
}

QStringList ConfigLists::runCsoundInternally(QStringList flags)
{
    // The vector is sized from the flags, so any number of them fits.
    std::vector<QByteArray> arguments;
    arguments.reserve(static_cast<std::size_t>(flags.size()) + 1);
    arguments.push_back(QByteArrayLiteral("csound"));
    for (const QString &flag : flags)
        arguments.push_back(flag.toLatin1());
    std::vector<const char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);

    messages.clear();
    CSOUND *csound = createCsound(&messages);
    if (!csound)
        return QStringList();
    csoundSetMessageCallback(csound, collectMessage);
    const int result = csoundCompile(csound, static_cast<int>(arguments.size()), argv.data());
    if (result != CSOUND_SUCCESS) {
        qCDebug(lcEngine) << "Error compiling.";
        qCDebug(lcEngine) << messages;
    } else {
        while (csoundPerformKsmps(csound) == 0) {
        }
    }
    csoundDestroy(csound);
    return messages.split(QLatin1Char('\n'));
}
