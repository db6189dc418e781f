/*
 * Turns one record of run settings into the flags and the argument vector that Csound takes.
 * generateCmdLineFlagsList builds the list from the fields and filters it through
 * withoutUnusableNumbers; generateFlagArguments encodes the result, and generateCmdLine puts the
 * program name before it and the file names after it. Flags that set a buffer size can be split
 * off there and given to Csound later by setDeferredBufferFlags, when the document's own numbers
 * can be counted too. The order of flags matters, since a buffer is judged with the numbers set
 * before it. Refused flags are reported through the optional leftOut list.
 */
#include "csoundoptions.h"

#include "base/filenames.h"
#include "configlists.h"
#include "csoundcompat.h"
#include "engine/csoundargumentcheck.h"
#include "engine/enginelogging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>

namespace {

// Looks an index up in one of the format tables. An index outside the table (a damaged setting)
// falls back to the first entry, so nothing is read outside it; an empty table gives "".
QString tableEntry(const QStringList &table, int index, const char *what)
{
    if (index >= 0 && index < table.size())
        return table.at(index);
    qCDebug(lcEngine) << "CsoundOptions::generateCmdLineFlagsList:" << what << "index" << index
                      << "is outside its table; using the first entry";
    return table.isEmpty() ? QString() : table.first();
}

bool isShortFlag(const QString &flag)
{
    // The size test comes first so that at(1) exists: a lone "-" is no short flag. "-b" and
    // "-b1024" both pass, while "--realtime" and "-+rtaudio=..." are ruled out by their second
    // character.
    return flag.size() >= 2 && flag.startsWith(QLatin1Char('-')) && flag.at(1) != QLatin1Char('-')
           && flag.at(1) != QLatin1Char('+');
}

// Leaves out of flags every number Csound cannot use (a buffer size that overflows, a rate
// below 1, thousands of channels or threads: Csound would divide by zero, crash or hang), and
// every flag that makes an audio buffer larger than Csound can count with the numbers the
// flags before it set (Csound's own where they set none), each with a line in leftOut. A
// short flag whose value is the next entry ("-b" "99999999", as the further flags may hold
// them) is checked as Csound reads it, joined.
QStringList withoutUnusableNumbers(const QStringList &flags, QStringList *leftOut)
{
    using Check = CsoundArgumentCheck;
    QStringList kept;
    // Lives across the whole loop, so each flag is judged with what the earlier ones set;
    // reordering the list can change which flag is refused.
    Check::BufferNumbers numbers;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        QString flag = flags.at(i);
        QByteArray read = flag.simplified().toLocal8Bit();
        qsizetype taken = 1;
        // Csound takes a short flag's value from the next entry when the flag holds none.
        if (isShortFlag(flag) && i + 1 < flags.size()
            && !flags.at(i + 1).startsWith(QLatin1Char('-'))
            && !Check::accepts(read, nullptr, Check::Origin::RunOptions)
            && Check::boundsRefusal(read).isEmpty()) {
            const QByteArray joined = (flag + flags.at(i + 1)).simplified().toLocal8Bit();
            // The pair is joined only if the joined text means something: either it is accepted,
            // or it is refused for its number. Otherwise the next entry is left to be checked on
            // its own turn.
            if (Check::accepts(joined, nullptr, Check::Origin::RunOptions)
                || !Check::boundsRefusal(joined).isEmpty()) {
                read = joined;
                // The blank is for the message only, giving "-b 99999999"; the check uses the
                // joined "-b99999999".
                flag += QLatin1Char(' ') + flags.at(i + 1);
                taken = 2;
            }
        }
        QString refusal = Check::boundsRefusal(read);
        // Runs only when the bounds hold, so a number refused above never enters the running
        // numbers.
        if (refusal.isEmpty())
            refusal = Check::bufferRefusal(read, &numbers);
        if (refusal.isEmpty()) {
            // Copies the original entries, so a flag and its separate value stay two entries and
            // are kept or dropped together.
            kept << flags.mid(i, taken);
        } else {
            qCDebug(lcEngine) << "CsoundOptions: left out" << flag << refusal;
            if (leftOut)
                *leftOut << CsoundOptions::leftOutLine(flag, refusal);
        }
        // The loop adds one itself; a pair adds one more here, so its value is not examined again
        // as a flag.
        i += taken - 1;
    }
    return kept;
}

} // namespace

CsoundOptions::ArgumentVector::ArgumentVector(std::vector<QByteArray> arguments)
    : m_arguments(std::move(arguments))
{
    // The pointers are taken from m_arguments after the move, never from the parameter. The
    // strings must not be changed afterwards, as that could reallocate a buffer and leave a
    // pointer dangling.
    m_pointers.reserve(m_arguments.size() + 1);
    for (const QByteArray &argument : m_arguments)
        m_pointers.push_back(argument.constData());
    m_pointers.push_back(nullptr);
}

// Strings not listed here start empty, among them both module names. An empty module name is not
// "none", but it gives flags only if the module list contains it.
CsoundOptions::CsoundOptions(ConfigLists *configLists)
    : rt(true)
    , enableFLTK(true)
    , bufferSize(1024)
    , bufferSizeActive(false)
    , HwBufferSize(2048)
    , HwBufferSizeActive(false)
    , dither(false)
    , sampleAccurateFlag(false)
    , realtimeFlag(false)
    , newParser(false)
    , multicore(false)
    , numThreads(1)
    , additionalFlagsActive(false)
    , fileUseOptions(false)
    , fileOverrideOptions(false)
    , fileAskFilename(false)
    , filePlayFinished(false)
    , fileFileType(0)
    , fileSampleFormat(0)
    , fileInputFilenameActive(false)
    , fileOutputFilenameActive(false)
    , sampleFormat(0)
    , rtUseOptions(true)
    , rtOverrideOptions(false)
    , rtInputDevice(QStringLiteral("adc"))
    , rtOutputDevice(QStringLiteral("dac"))
    , rtJackName(QStringLiteral("*"))
    , rtMidiInputDevice(QStringLiteral("0"))
    , rtMidiOutputDevice(QStringLiteral("0"))
    , useSystemSamplerate(false)
    , syntaxCheckOnly(false)
    , checkSyntaxBeforeRun(false)
    , overrideSamplerate(0)
    , overrideNumChannels(false)
    , numChannels(2)
    , numInputChannels(2)
    , useLimiter(csoundGetVersion() >= 6160)
    , limitValue(1.0)
    , useCsoundMidi(false)
    , simultaneousRun(true)
    , opcode7dir64Active(false)
    , sadirActive(false)
    , ssdirActive(false)
    , sfdirActive(false)
    , incdirActive(false)
    , rawWaveActive(false)
    , jackNameSize(16)
    , configLists(configLists)
{}

QStringList CsoundOptions::generateCmdLineFlagsList(QStringList *leftOut) const
{
    static const QRegularExpression whiteSpace(QStringLiteral("[\\s]"));
    // A named object, because the two references below may bind to it and must stay valid until
    // the function returns. Without configLists, no module is found and no module or device flag
    // is written.
    const QStringList noList;
    const QStringList &audioModules = configLists ? configLists->rtAudioNames : noList;
    const QStringList &midiModules = configLists ? configLists->rtMidiNames : noList;

    QStringList list;
    if (bufferSizeActive)
        list << QStringLiteral("-b") + QString::number(bufferSize);
    if (HwBufferSizeActive)
        list << QStringLiteral("-B") + QString::number(HwBufferSize);
    if (additionalFlagsActive && !additionalFlags.trimmed().isEmpty()) {
        // Splits at every white space character and skips the empty pieces, so "-m0  -d" gives
        // "-m0" and "-d". Quotes have no effect: a value with a blank in it becomes two entries.
        const QStringList pieces = additionalFlags.split(whiteSpace, Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            list << piece;
            qCDebug(lcEngine) << "CsoundOptions::generateCmdLineFlagsList:" << additionalFlags;
        }
    }
    if (dither)
        list << QStringLiteral("-Z");
    if (multicore)
        list << QStringLiteral("-j") + QString::number(numThreads);
    if (realtimeFlag)
        list << QStringLiteral("--realtime");
    if (sampleAccurateFlag)
        list << QStringLiteral("--sample-accurate");
    if (syntaxCheckOnly)
        list << QStringLiteral("--syntax-check-only");

    // Both switches must be on; if either is off, the else branch writes the format and file flags
    // instead.
    if (rt && rtUseOptions) {
        if (rtOverrideOptions)
            list << QStringLiteral("-+ignore_csopts=1");
        // The device flags and the JACK name depend on this test too, so an unlisted module drops
        // them all.
        if (rtAudioModule != QLatin1String("none") && audioModules.contains(rtAudioModule)) {
            list << QStringLiteral("-+rtaudio=") + rtAudioModule;
            if (!rtInputDevice.isEmpty())
                list << QStringLiteral("-i") + rtInputDevice;
            list << (rtOutputDevice.isEmpty() ? QStringLiteral("-odac")
                                              : QStringLiteral("-o") + rtOutputDevice);
            if (!rtJackName.isEmpty() && rtAudioModule == QLatin1String("jack")) {
                QString jackName = rtJackName;
                if (jackName.contains(QLatin1Char('*'))) {
                    // Without a slash lastIndexOf gives -1, so mid(0) takes the whole name. With
                    // "*", "/tmp/my song.csd" becomes "my_song.csd"; a name without "*" keeps its
                    // blanks.
                    const QString baseName =
                        fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
                    jackName.replace(QLatin1Char('*'), baseName);
                    jackName.replace(QLatin1Char(' '), QLatin1Char('_'));
                }
                // Cuts after the replacement, so the document's name counts towards the limit.
                // With 16, "a_very_long_name.csd" becomes "a_very_long_name". A negative
                // jackNameSize means no limit.
                if (jackNameSize >= 0 && jackName.size() > jackNameSize)
                    jackName.truncate(jackNameSize);
                list << QStringLiteral("-+jack_client=") + jackName;
            }
        }
        if (useCsoundMidi && rtMidiModule != QLatin1String("none")
            && midiModules.contains(rtMidiModule)) {
            list << QStringLiteral("-+rtmidi=") + rtMidiModule;
            if (!rtMidiInputDevice.isEmpty())
                list << QStringLiteral("-M") + rtMidiInputDevice;
            if (!rtMidiOutputDevice.isEmpty())
                list << QStringLiteral("-Q") + rtMidiOutputDevice;
        }
        // The system's rate wins over overrideSamplerate, so at most one of the two flags is
        // written from the fields.
        if (useSystemSamplerate)
            list << QStringLiteral("--use-system-sr");
        else if (overrideSamplerate >= 1)
            list << QStringLiteral("--sample-rate=") + QString::number(overrideSamplerate);
        if (overrideNumChannels) {
            if (numChannels >= 1)
                list << QStringLiteral("--nchnls=") + QString::number(numChannels);
            else
                qCDebug(lcEngine).noquote()
                    << QStringLiteral("Setting nchnls, but numChannels is invalid: %1")
                           .arg(numChannels);
            // Zero is valid here, unlike for the outputs: a run may have no input channels. Each
            // count is tested alone, so one bad value does not suppress the other flag.
            if (numInputChannels >= 0) {
                qCDebug(lcEngine) << "CsoundOptions::generateCmdLineFlagsList: nchnls_i"
                                  << numInputChannels;
                list << QStringLiteral("--nchnls_i=") + QString::number(numInputChannels);
            } else {
                qCDebug(lcEngine).noquote()
                    << QStringLiteral("Setting nchnls_i, but numInputChannels is invalid: %1")
                           .arg(numInputChannels);
            }
        }
        if (useLimiter)
            list << QStringLiteral("--limiter=") + QString::number(limitValue, 'g', 6);
        if (csoundGetVersion() >= 6170)
            list << QStringLiteral("--print_version");
    } else {
        const QStringList noTable;
        const QString type = tableEntry(configLists ? configLists->fileTypeNames : noTable,
                                        fileFileType, "fileFileType");
        // Only a pair Csound writes: it empties the file before it refuses the others.
        const QString format =
            tableEntry(configLists ? configLists->fileFormatFlags : noTable,
                       configLists ? configLists->writableFormat(fileFileType, fileSampleFormat)
                                   : fileSampleFormat,
                       "fileSampleFormat");
        // Without configLists both tables are empty and both strings are "", so no format flag is
        // written.
        if (!type.isEmpty() && !format.isEmpty())
            list << QStringLiteral("--format=") + type + QLatin1Char(':') + format;
        if (fileInputFilenameActive)
            list << QStringLiteral("-i") + fileInputFilename;
        // When the name is to be asked for, fileOutputFilename must already hold the answer by the
        // time the list is built.
        if (fileOutputFilenameActive || fileAskFilename)
            list << QStringLiteral("-o") + fileOutputFilename;
    }
    list << QStringLiteral("--env:CSNOSTOP=yes");
    // Filters last, over the complete list, so numbers from the fields and from the further flags
    // are counted together in their final order.
    list = withoutUnusableNumbers(list, leftOut);
    qCDebug(lcEngine) << ">>>>> Csound options: " << list;
    return list;
}

QString CsoundOptions::generateCmdLineFlags() const
{
    return generateCmdLineFlagsList().join(QLatin1Char(' '));
}

CsoundOptions::ArgumentVector
CsoundOptions::generateCmdLine(QStringList *leftOut, std::vector<QByteArray> *bufferFlags) const
{
    const std::vector<QByteArray> flags = generateFlagArguments(leftOut);
    std::vector<QByteArray> arguments;
    // Three more places: "csound" and up to two file names.
    arguments.reserve(flags.size() + 3);
    arguments.push_back(QByteArrayLiteral("csound"));
    for (const QByteArray &flag : flags) {
        // Without bufferFlags the buffer flags stay in their place among the others.
        if (bufferFlags && CsoundArgumentCheck::setsBufferSize(flag))
            bufferFlags->push_back(flag);
        else
            arguments.push_back(flag);
    }
    arguments.push_back(encodeFileName(runFileName1));
    if (!runFileName2.isEmpty())
        arguments.push_back(encodeFileName(runFileName2));
    return ArgumentVector(std::move(arguments));
}

std::vector<QByteArray> CsoundOptions::generateFlagArguments(QStringList *leftOut) const
{
    const QStringList flags = generateCmdLineFlagsList(leftOut);
    std::vector<QByteArray> arguments;
    arguments.reserve(static_cast<std::size_t>(flags.size()));
    // The same conversion withoutUnusableNumbers applies before its checks, so a single-entry flag
    // reaches Csound in the form that was checked.
    for (const QString &flag : flags)
        arguments.push_back(flag.simplified().toLocal8Bit());
    return arguments;
}

void CsoundOptions::setDeferredBufferFlags(CSOUND *csound,
                                           const std::vector<QByteArray> &bufferFlags,
                                           QStringList *leftOut)
{
    // The document's <CsOptions> and header are read by now; they run as the csound program
    // runs them, uncounted, but these flags are the program's own.
    CsoundArgumentCheck::BufferNumbers numbers = CsoundArgumentCheck::numbersInForce(csound);
    for (const QByteArray &flag : bufferFlags) {
        // The numbers start from those in force in csound and are passed on from flag to flag, so
        // the deferred flags must keep their order.
        const QString refusal = CsoundArgumentCheck::bufferRefusal(flag, &numbers);
        if (refusal.isEmpty()) {
            (void)csoundSetOption(csound, flag.constData()); // checked: Csound takes it
            continue;
        }
        qCDebug(lcEngine) << "CsoundOptions: left out" << flag << refusal;
        if (leftOut)
            *leftOut << leftOutLine(QString::fromLocal8Bit(flag), refusal);
    }
}

QString CsoundOptions::leftOutLine(const QString &flag, const QString &reason)
{
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside
    // the user's flag stays as typed. Chained calls would replace it with the reason.
    return QCoreApplication::translate("CsoundOptions",
                                       "The run options' flag \"%1\" is left out: %2")
        .arg(flag, reason);
}

void CsoundOptions::setJackNameSize(int size)
{
    // Used when the flags are next built; a list already generated keeps its name.
    jackNameSize = size;
}
