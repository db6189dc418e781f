#include "engine/csoundargumentcheck.h"

#include "base/clampedint.h"
#include "engine/csoundcompat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

// The rules below follow how Csound 6.18 reads one csoundSetOption argument: a short flag is
// a run of letters after '-', where a letter that takes a value takes the rest of the
// argument (a file or device name, a rate) or a number read with sscanf, after which the
// letters go on; "--" starts a long option, "-+" a configuration variable. Csound jumps to
// its exit point when a value is missing, a long name is unknown, a value cannot be read,
// for "-o stdin" and "-i stdout", and for some information requests. Whatever these rules
// cannot tell apart from such a case is refused: a refusal costs a page one option, an
// acceptance that is wrong would end the program.

namespace {

QString reasonText(const char *text)
{
    return QCoreApplication::translate("CsoundArgumentCheck", text);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters that are a whole flag on their own, without a value.
bool isPlainLetter(char c)
{
    return c != '\0' && std::strchr("CInAJWhcau8s3lfvdgGRNTDK", c) != nullptr;
}

// The length of the integer sscanf's "%d" reads at from (a sign and digits); 0 for none.
int integerLength(const QByteArray &text, int from)
{
    int end = from;
    if (end < text.size() && (text.at(end) == '-' || text.at(end) == '+'))
        ++end;
    const int digits = end;
    while (end < text.size() && isDigit(text.at(end)))
        ++end;
    return end > digits ? end - from : 0;
}

// The length of the tempo "-t" reads at from: digits with a decimal point among them, no
// sign (a negative tempo ends the program); 0 for none. sscanf's "%lg" would go on with an
// exponent or a hexadecimal number, and fail or read more than this on "1e" or "0x": the
// number may not be followed by such a letter.
int tempoLength(const QByteArray &text, int from)
{
    int end = from;
    int digits = 0;
    while (end < text.size() && isDigit(text.at(end))) {
        ++end;
        ++digits;
    }
    if (end < text.size() && text.at(end) == '.') {
        ++end;
        while (end < text.size() && isDigit(text.at(end))) {
            ++end;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (end < text.size() && std::strchr("eExX", text.at(end)) != nullptr)
        return 0;
    return end - from;
}

// The numbers Csound reads for buffer sizes, channel counts, rates and threads. Outside these
// bounds it divides by a size that wrapped to 0, overflows the size of a buffer, takes the
// audio device's own rate (none without a device: its compile crashes), makes a sample rate
// below 1 or a buffer of gigabytes, or starts threads without end.
enum class Number {
    SoftwareBuffer, // -b, --iobufsamps
    HardwareBuffer, // -B, --hardwarebufsamps
    Ksmps,          // --ksmps
    Rate,           // -r, -k, --sample-rate, --control-rate
    OutputChannels, // --nchnls
    InputChannels,  // --nchnls_i
    Threads,        // -j, --num-threads
};

// Why value is not a number of kind Csound can use, for the flag shown; empty when it is.
QString numberRefusal(Number kind, double value, const QString &shown)
{
    using Check = CsoundArgumentCheck;
    // `text` names the flag (%1) and the highest value (%2).
    const auto within = [&](double lowest, int highest, const char *text) {
        if (value >= lowest && value <= highest)
            return QString();
        return reasonText(text).arg(shown).arg(highest);
    };
    switch (kind) {
    case Number::SoftwareBuffer:
    case Number::HardwareBuffer:
        if ((value >= 1 && value <= Check::maxBufferFrames)
            || (value <= -1 && value >= -Check::maxBufferPeriods))
            return QString();
        return reasonText("%1 takes 1 to %2 sample frames, or -1 to -%3 (that many control "
                          "periods)")
            .arg(shown)
            .arg(Check::maxBufferFrames)
            .arg(Check::maxBufferPeriods);
    case Number::Ksmps:
        return within(1, Check::maxKsmps, "%1 takes 1 to %2 samples");
    case Number::Rate:
        return within(1, Check::maxSampleRate,
                      "%1 takes a rate of 1 to %2 (a plain decimal number)");
    case Number::OutputChannels:
        return within(1, Check::maxChannels, "%1 takes 1 to %2 channels");
    case Number::InputChannels:
        return within(0, Check::maxChannels, "%1 takes 0 to %2 channels");
    case Number::Threads:
        return within(1, Check::maxThreads, "%1 takes 1 to %2 threads");
    }
    return QString();
}

// The value of an integer (a sign and digits, nothing else); false for anything else. A
// number too long for any bound reads as out of every bound.
bool readInteger(const QByteArray &text, double *value)
{
    if (integerLength(text, 0) != text.size())
        return false;
    const int digits = text.at(0) == '-' || text.at(0) == '+' ? text.size() - 1 : text.size();
    if (digits > 12) {
        *value = text.at(0) == '-' ? -1e12 : 1e12;
        return true;
    }
    bool ok = false;
    *value = static_cast<double>(text.toLongLong(&ok));
    return ok;
}

// The value of a plain decimal number (digits with at most one decimal point among them: no
// sign, exponent, hexadecimal, infinity or NaN, as atof would also read); false for anything
// else.
bool readDecimal(const QByteArray &text, double *value)
{
    constexpr int longest = 32;
    if (text.isEmpty() || text.size() > longest || tempoLength(text, 0) != text.size())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

// Keeps a number Csound can use in numbers, where it sizes the audio buffers.
void keepBufferNumber(Number kind, int value, CsoundArgumentCheck::BufferNumbers *numbers)
{
    switch (kind) {
    case Number::SoftwareBuffer:
        numbers->softwareBuffer = value;
        break;
    case Number::HardwareBuffer:
        numbers->hardwareBuffer = value;
        break;
    case Number::Ksmps:
        numbers->ksmps = value;
        break;
    case Number::OutputChannels:
        numbers->outputChannels = value;
        break;
    case Number::InputChannels:
        numbers->inputChannels = value; // 0: Csound takes as many as the output has
        break;
    case Number::Rate:    // a control rate sets ksmps only with --ksmps, which wins
    case Number::Threads: // no buffer
        break;
    }
}

// Checks the value of a numeric flag (the text after the letter or the '='); empty when
// Csound can use it. *bound (when given) becomes true for a refusal; numbers (when given)
// keeps a number that sizes the buffers.
QString checkNumber(Number kind, const QByteArray &text, const QString &shown, bool *bound,
                    CsoundArgumentCheck::BufferNumbers *numbers)
{
    double value = 0;
    const bool read = kind == Number::Rate ? readDecimal(text, &value) : readInteger(text, &value);
    QString refusal = read ? numberRefusal(kind, value, shown)
                           : reasonText("%1 needs a number, written plainly").arg(shown);
    if (bound && !refusal.isEmpty())
        *bound = true;
    if (numbers && refusal.isEmpty())
        keepBufferNumber(kind, static_cast<int>(value), numbers); // within its bounds
    return refusal;
}

// A real-time input as Csound's audio input reads it: "adc" or "devaudio", alone, with a
// device name after ':' or with a device number. Anything else is a sound file, or with a
// leading '|' a program whose output is read.
bool isRealTimeInput(const QByteArray &name)
{
    QByteArray device;
    if (name.startsWith("adc"))
        device = name.mid(3);
    else if (name.startsWith("devaudio"))
        device = name.mid(8);
    else
        return false;
    if (device.isEmpty() || device.startsWith(':'))
        return true;
    for (const char c : device) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// Checks a sound output's name; empty when Csound may take it.
QString checkOutput(const QByteArray &name, CsoundArgumentCheck::Origin origin)
{
    if (name == "stdin")
        return reasonText("the sound output cannot be stdin");
    if (origin == CsoundArgumentCheck::Origin::Page && name.contains('|'))
        return reasonText("an output name that holds '|' runs a program (a pipe, or the file "
                          "plugin of ALSA's device names)");
    return QString();
}

// Checks a sound input's name; empty when Csound may take it.
QString checkInput(const QByteArray &name, CsoundArgumentCheck::Origin origin)
{
    if (name == "stdout")
        return reasonText("the sound input cannot be stdout");
    if (origin == CsoundArgumentCheck::Origin::Page && !isRealTimeInput(name))
        return reasonText("a page may take only real-time input (-iadc): this one reads a file or "
                          "runs a program");
    if (origin == CsoundArgumentCheck::Origin::Page && name.contains('|'))
        return reasonText("an input device name that holds '|' runs a program (the file plugin "
                          "of ALSA's device names)");
    return QString();
}

// Checks a MIDI device's name; empty when Csound may take it.
QString checkMidiDevice(const QByteArray &name, CsoundArgumentCheck::Origin origin)
{
    if (origin == CsoundArgumentCheck::Origin::Page && name.contains('|'))
        return reasonText("a device name that holds '|' may run a program");
    return QString();
}

enum class LongMatch {
    Exact,  // the whole name
    Value,  // the name (ending in '=' or ':') and a value after it, not empty
    Prefix, // anything that starts with the name, as Csound matches it
};

enum class LongScope {
    Everyone,   // any origin may set it
    RunOptions, // the user's run options may set it, a page may not
    Nobody,     // Csound acts on it while it reads it, or jumps to its exit point
};

struct LongOption
{
    const char *name; // without the leading "--"
    LongMatch match;
    LongScope scope;
    const char *why; // for a scope other than Everyone: why it is refused
};

// The long options Csound 6.18 reads. Those that only change what the run does are set by
// anyone; those that make the run read a file, load a library, run a program or talk to the
// network only by the user's run options; information requests, utilities, options files and
// the log file by nobody.
const LongOption longOptions[] = {
    // clang-format off
    {"omacro:", LongMatch::Value, LongScope::Everyone, nullptr},
    {"smacro:", LongMatch::Value, LongScope::Everyone, nullptr},
    {"format=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"aiff", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"au", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"iobufsamps=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"hardwarebufsamps=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"orc", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"cscore", LongMatch::Exact, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "Csound's start then runs the score through "
                                              "Cscore on the calling thread, without end")},
    {"nodisplays", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"displays", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"defer-gen1", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"midifile=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it reads a MIDI file")},
    {"midioutfile=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"asciidisplay", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"postscriptdisplay", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"noheader", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"heartbeat=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"input=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"i-only", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"ircam", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"ogg", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"mpeg", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"control-rate=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"ksmps=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"nopeaks", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"score-in=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it reads score lines from a file or a program")},
    {"messagelevel=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"messageolevel=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-amps=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-range=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-warnings=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-raw=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-dB=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-colours=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"m-benchmarks=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"csd-line-nums=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"midi-device=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"nosound", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"notify", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"output=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"print_version", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"logfile=", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it sends Csound's messages to a log file")},
    {"sample-rate=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"rewrite", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"tempo=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"keep-sorted-score=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"keep-sorted-score", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"simple-sorted-score=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"simple-sorted-score", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"expression-opt", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"no-expression-opt", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"env:", LongMatch::Value, LongScope::Everyone, nullptr},
    {"strset", LongMatch::Value, LongScope::Everyone, nullptr},
    {"terminate-on-midi", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"utility=", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it runs a utility program")},
    {"verbose", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"extract-score=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it reads an extract file")},
    {"wave", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"list-opcodes", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it prints the list of opcodes")},
    {"dither", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"dither-uniform", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"dither-triangular", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"midi-key=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"midi-key-cps=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"midi-key-oct=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"midi-key-pch=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"midi-velocity=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"midi-velocity-amp=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"opcode-dir=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it loads the code of every library in a folder")},
    {"opcode-lib=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it loads the code of a library")},
    {"default-paths", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"no-default-paths", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"num-threads=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"syntax-check-only", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"version", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it prints Csound's version")},
    {"help", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it prints Csound's usage")},
    {"sample-accurate", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"realtime", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"nchnls=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"0dbfs=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"nchnls_i=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"sinesize=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"new-parser", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"old-parser", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"sco-parser", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"daemon", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"port=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it listens on the network for code to run")},
    {"udp-echo", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"udp-console=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it sends Csound's messages to a network address")},
    {"udp-mirror-console=", LongMatch::Value, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it sends Csound's messages to a network address")},
    {"fftlib=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"vbr-quality=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"devices", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it lists the audio devices")},
    {"midi-devices", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it lists the MIDI devices")},
    {"get-system-sr", LongMatch::Prefix, LongScope::Nobody,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "it opens the audio output for its sample rate")},
    {"use-system-sr", LongMatch::Exact, LongScope::RunOptions,
     QT_TRANSLATE_NOOP("CsoundArgumentCheck", "the rate comes from the audio device, and without "
                                              "one Csound's compile crashes")},
    {"default-ksmps=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"aft-zero", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"limiter=", LongMatch::Value, LongScope::Everyone, nullptr},
    {"limiter", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"vbr", LongMatch::Exact, LongScope::Everyone, nullptr},
    // Read before the long options on Linux, and ignored there.
    {"sched", LongMatch::Exact, LongScope::Everyone, nullptr},
    {"sched=", LongMatch::Value, LongScope::Everyone, nullptr},
    // clang-format on
};

const LongOption *findLongOption(const QByteArray &option)
{
    for (const LongOption &known : longOptions) {
        const bool found =
            known.match == LongMatch::Exact ? option == known.name : option.startsWith(known.name);
        if (found)
            return &known;
    }
    return nullptr;
}

// Why a long option is not set from origin; empty when it may be.
QString scopeRefusal(const LongOption &known, CsoundArgumentCheck::Origin origin)
{
    if (known.scope == LongScope::Nobody
        || (known.scope == LongScope::RunOptions && origin == CsoundArgumentCheck::Origin::Page))
        return QCoreApplication::translate("CsoundArgumentCheck", known.why);
    return QString();
}

// The long option a letter stands for, where Csound refuses or limits both alike.
const char *longNameOf(char letter)
{
    switch (letter) {
    case 'z':
        return "list-opcodes";
    case 'U':
        return "utility=";
    case 'O':
        return "logfile=";
    case 'L':
        return "score-in=";
    case 'F':
        return "midifile=";
    case 'x':
        return "extract-score=";
    case 'C':
        return "cscore";
    default:
        return nullptr;
    }
}

// Checks --format's value: file types and sample formats joined by ':'.
bool isOutputFormat(const QByteArray &value)
{
    static const char *const names[] = {
        "wav",   "aiff",  "au",    "raw",    "paf",  "svx",   "nist",  "voc",   "ircam",
        "w64",   "mat4",  "mat5",  "pvf",    "xi",   "htk",   "sds",   "avr",   "wavex",
        "sd2",   "mpeg",  "flac",  "caf",    "wve",  "ogg",   "mpc2k", "rf64",  "alaw",
        "schar", "uchar", "float", "double", "long", "short", "ulaw",  "24bit", "vorbis"};
    for (const QByteArray &token : value.split(':')) {
        bool known = false;
        for (const char *name : names)
            known = known || token == name;
        if (!known)
            return false;
    }
    return true;
}

// Checks --env's value, NAME=VALUE or NAME+=VALUE, as Csound's environment takes it.
bool isEnvironmentSetting(const QByteArray &value)
{
    const int equals = value.indexOf('=');
    if (equals < 1)
        return false;
    QByteArray name = value.left(equals);
    if (name.endsWith('+'))
        name.chop(1);
    if (name.isEmpty() || isDigit(name.at(0)))
        return false;
    for (const char c : name) {
        if (!isAsciiLetter(c) && !isDigit(c) && c != '_')
            return false;
    }
    return true;
}

// Checks --strset's value, N=VALUE. Csound grows its table of strings to the index: a large
// one asks for gigabytes, and Csound ends the program when it cannot have them.
bool isStringSetting(const QByteArray &value)
{
    constexpr int largestIndex = 65535;
    int index = 0;
    int at = 0;
    while (at < value.size() && isDigit(value.at(at))) {
        index = index * 10 + (value.at(at) - '0');
        if (index > largestIndex)
            return false;
        ++at;
    }
    return at > 0 && at < value.size() && value.at(at) == '=';
}

// Checks a long option (after "--"); empty when it may be set.
QString checkLongOption(const QByteArray &option, CsoundArgumentCheck::Origin origin, bool *bound,
                        CsoundArgumentCheck::BufferNumbers *numbers)
{
    const LongOption *known = findLongOption(option);
    if (!known) {
        const int equals = option.indexOf('=');
        return reasonText("Csound knows no option --%1")
            .arg(QString::fromLocal8Bit(equals < 0 ? option : option.left(equals)));
    }
    const QString refusal = scopeRefusal(*known, origin);
    if (!refusal.isEmpty())
        return refusal;
    if (known->match != LongMatch::Value)
        return QString();
    const QByteArray name(known->name);
    const QByteArray value = option.mid(name.size());
    if (value.isEmpty())
        return reasonText("--%1 needs a value").arg(QString::fromLatin1(name));
    if (name == "format=" && !isOutputFormat(value))
        return reasonText("Csound knows no output format \"%1\"")
            .arg(QString::fromLocal8Bit(value));
    if (name == "env:" && !isEnvironmentSetting(value))
        return reasonText("--env: needs NAME=VALUE or NAME+=VALUE, the name of letters, digits and "
                          "underscores");
    if (name == "strset" && !isStringSetting(value))
        return reasonText("--strset needs N=VALUE, N at most 65535");
    if (name == "output=")
        return checkOutput(value, origin);
    if (name == "input=")
        return checkInput(value, origin);
    if (name == "midi-device=")
        return checkMidiDevice(value, origin);
    static const struct
    {
        const char *name;
        Number kind;
    } numericOptions[] = {
        {"iobufsamps=", Number::SoftwareBuffer},
        {"hardwarebufsamps=", Number::HardwareBuffer},
        {"ksmps=", Number::Ksmps},
        {"sample-rate=", Number::Rate},
        {"control-rate=", Number::Rate},
        {"nchnls=", Number::OutputChannels},
        {"nchnls_i=", Number::InputChannels},
        {"num-threads=", Number::Threads},
    };
    for (const auto &number : numericOptions) {
        if (name == number.name)
            return checkNumber(number.kind, value, QStringLiteral("--") + QLatin1String(name),
                               bound, numbers);
    }
    return QString();
}

// Checks a configuration variable, "-+NAME=VALUE" or "-+NAME" for a boolean; empty when it may
// be set. Csound warns about an unknown name or a value it cannot take, and goes on, except for
// "-+no-NAME" with a NAME it does not know: there it jumps to its exit point.
QString checkVariable(const QByteArray &flag, CsoundArgumentCheck::Origin origin)
{
    const QByteArray setting = flag.mid(2);
    const int equals = setting.indexOf('=');
    const QByteArray name = equals < 0 ? setting : setting.left(equals);
    if (name.isEmpty())
        return reasonText("-+ needs the name of a configuration variable");
    if (equals < 0 && name.startsWith("no-"))
        return reasonText("Csound ends the program for a -+no- name it does not know: write -+%1=0")
            .arg(QString::fromLocal8Bit(name.mid(3)));
    if (origin == CsoundArgumentCheck::Origin::Page && name == "rtmidi") {
        // Csound's ALSA module picks its MIDI module by the first eight letters, in any case.
        const QByteArray module = setting.mid(equals + 1);
        QByteArray folded;
        for (int i = 0; i < module.size() && i < 8; ++i)
            folded.append(static_cast<char>(module.at(i) | 0x20));
        if (folded == "devfile")
            return reasonText("its MIDI module reads and writes the files that -M and -Q name");
    }
    return QString();
}

// Checks a run of short flags ("-dm0"); empty when they may be set.
QString checkShortFlags(const QByteArray &flag, CsoundArgumentCheck::Origin origin, bool *bound,
                        CsoundArgumentCheck::BufferNumbers *numbers)
{
    int at = 1;
    while (at < flag.size()) {
        const char letter = flag.at(at++);
        const QString shown = QString::fromLatin1(&letter, 1);
        if (const char *longName = longNameOf(letter)) {
            const QString refusal = scopeRefusal(*findLongOption(longName), origin);
            if (!refusal.isEmpty())
                return refusal;
        }
        if (isPlainLetter(letter))
            continue;
        switch (letter) {
        case 'b':
        case 'B':
        case 'm':
        case 'j': {
            const int length = integerLength(flag, at);
            if (length == 0)
                return reasonText("-%1 needs a number").arg(shown);
            if (letter != 'm') {
                const Number kind = letter == 'j'   ? Number::Threads
                                    : letter == 'b' ? Number::SoftwareBuffer
                                                    : Number::HardwareBuffer;
                const QString refusal = checkNumber(kind, flag.mid(at, length),
                                                    QLatin1Char('-') + shown, bound, numbers);
                if (!refusal.isEmpty())
                    return refusal;
            }
            at += length;
            continue;
        }
        case 't': {
            const int length = tempoLength(flag, at);
            if (length == 0)
                return reasonText("-t needs a tempo, a number not below 0");
            at += length;
            continue;
        }
        case 'H':
            while (at < flag.size() && isDigit(flag.at(at)))
                ++at;
            continue;
        case 'Z':
            if (at < flag.size() && isDigit(flag.at(at)))
                ++at;
            continue;
        case '+':
        case '-':
            return reasonText("-%1 may only begin a flag").arg(shown);
        case '@':
            return reasonText("it reads more options from a file");
        default:
            break;
        }
        // The letters that take the rest of the argument as their value.
        if (letter == '\0' || std::strchr("ioMQrkLFx", letter) == nullptr)
            return reasonText("Csound knows no option -%1").arg(shown);
        const QByteArray rest = flag.mid(at);
        if (rest.isEmpty())
            return reasonText("-%1 needs a value").arg(shown);
        if (letter == 'o')
            return checkOutput(rest, origin);
        if (letter == 'i')
            return checkInput(rest, origin);
        if (letter == 'M' || letter == 'Q')
            return checkMidiDevice(rest, origin);
        if (letter == 'r' || letter == 'k')
            return checkNumber(Number::Rate, rest, QLatin1Char('-') + shown, bound, numbers);
        return QString();
    }
    return QString();
}

// Why flag is refused for origin; empty when it may be set. *bound (when given) becomes true
// when the reason is a number outside its bounds; numbers (when given) keeps the numbers the
// flag sets that size the audio buffers, as far as it is read.
QString refusalReason(const QByteArray &flag, CsoundArgumentCheck::Origin origin,
                      bool *bound = nullptr, CsoundArgumentCheck::BufferNumbers *numbers = nullptr)
{
    if (flag.size() > CsoundArgumentCheck::maxFlagBytes)
        return reasonText("it is longer than any option of Csound's (%1 bytes at most)")
            .arg(CsoundArgumentCheck::maxFlagBytes);
    for (const char c : flag) {
        if ((c >= 0 && c < ' ') || c == 0x7f)
            return reasonText("it holds a control character");
    }
    if (!flag.startsWith('-'))
        return reasonText("it is not an option: Csound would take a word as the name of a file to "
                          "read");
    if (flag.size() < 2)
        return reasonText("it is not an option");
    if (flag.startsWith("--"))
        return checkLongOption(flag.mid(2), origin, bound, numbers);
    if (flag.startsWith("-+"))
        return checkVariable(flag, origin);
    return checkShortFlags(flag, origin, bound, numbers);
}

bool isShortFlag(const QByteArray &argument)
{
    return argument.size() >= 2 && argument.startsWith('-') && argument.at(1) != '-'
           && argument.at(1) != '+';
}

} // namespace

bool CsoundArgumentCheck::accepts(const QByteArray &flag, QString *reason, Origin origin)
{
    const QString refusal = refusalReason(flag, origin);
    if (reason)
        *reason = refusal;
    return refusal.isEmpty();
}

QString CsoundArgumentCheck::boundsRefusal(const QByteArray &flag)
{
    bool bound = false;
    const QString refusal = refusalReason(flag, Origin::RunOptions, &bound);
    return bound ? refusal : QString();
}

QString CsoundArgumentCheck::bufferRefusal(const QByteArray &flag, BufferNumbers *numbers)
{
    BufferNumbers after = *numbers;
    if (!refusalReason(flag, Origin::RunOptions, nullptr, &after).isEmpty())
        return QString(); // refused for another reason: it sets nothing
    // A flag that changes none of these numbers leaves the buffers as they are.
    if (after.softwareBuffer == numbers->softwareBuffer
        && after.hardwareBuffer == numbers->hardwareBuffer && after.ksmps == numbers->ksmps
        && after.outputChannels == numbers->outputChannels
        && after.inputChannels == numbers->inputChannels)
        return QString();
    QString refusal = bufferRefusal(after);
    if (refusal.isEmpty())
        *numbers = after;
    return refusal;
}

bool CsoundArgumentCheck::setsBufferSize(const QByteArray &flag)
{
    // No flag within the bounds sets a size of 0 (Csound's own).
    BufferNumbers probe;
    if (!refusalReason(flag, Origin::RunOptions, nullptr, &probe).isEmpty())
        return false;
    return probe.softwareBuffer != 0 || probe.hardwareBuffer != 0;
}

CsoundArgumentCheck::BufferNumbers CsoundArgumentCheck::numbersInForce(CSOUND *csound)
{
    // The flags' numbers wait in the parameters until a compile reads the orchestra header,
    // which they override; one set after that compile changes nothing any more.
    CSOUND_PARAMS parameters = {};
    csoundGetParams(csound, &parameters);
    BufferNumbers numbers;
    numbers.softwareBuffer = parameters.buffer_frames;
    numbers.hardwareBuffer = parameters.hardware_buffer_frames;
    numbers.ksmps = std::max(clampedInt(csoundGetKsmps(csound)), parameters.ksmps_override);
    numbers.outputChannels = std::max(csoundGetChannels(csound, 0), parameters.nchnls_override);
    // Without its flag, the input has as many channels as the output until the header says.
    numbers.inputChannels = std::max(csoundGetChannels(csound, 1),
                                     parameters.nchnls_i_override > 0 ? parameters.nchnls_i_override
                                                                      : numbers.outputChannels);
    return numbers;
}

QString CsoundArgumentCheck::bufferRefusal(const BufferNumbers &numbers)
{
    // Csound 6.18 counts a buffer's bytes in an int: past 2 GB the count wraps, and the run
    // writes outside what it allocated. A buffer in control periods grows with ksmps.
    const qint64 ksmps = std::max(1, numbers.ksmps);
    const qint64 outputs = std::max(1, numbers.outputChannels);
    const qint64 inputs = numbers.inputChannels > 0 ? numbers.inputChannels : outputs;
    const struct
    {
        int size;
        const char *flag;
    } buffers[] = {{numbers.softwareBuffer, "-b"}, {numbers.hardwareBuffer, "-B"}};
    // `text` names the buffer's flag (%1), its bytes (%2), sample frames (%3) and channels
    // (%4), and the most a buffer may take (%5).
    const struct
    {
        qint64 channels;
        const char *text;
    } sides[] = {
        {outputs, QT_TRANSLATE_NOOP("CsoundArgumentCheck",
                                    "the output buffer (%1) would take %2 bytes, %3 sample frames "
                                    "of %4 channels; a buffer may take %5 bytes")},
        {inputs, QT_TRANSLATE_NOOP("CsoundArgumentCheck",
                                   "the input buffer (%1) would take %2 bytes, %3 sample frames "
                                   "of %4 channels; a buffer may take %5 bytes")},
    };
    for (const auto &buffer : buffers) {
        if (buffer.size == 0)
            continue; // Csound's own size
        const qint64 frames = buffer.size > 0 ? buffer.size : -qint64(buffer.size) * ksmps;
        for (const auto &side : sides) {
            const qint64 bytes = frames * side.channels * qint64(sizeof(MYFLT));
            if (bytes > maxBufferBytes)
                return reasonText(side.text)
                    .arg(QLatin1String(buffer.flag))
                    .arg(bytes)
                    .arg(frames)
                    .arg(side.channels)
                    .arg(maxBufferBytes);
        }
    }
    return QString();
}

std::vector<QByteArray> CsoundArgumentCheck::settableFlags(const std::vector<QByteArray> &arguments,
                                                           std::vector<Refusal> *refused,
                                                           Origin origin)
{
    std::vector<QByteArray> flags;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        QString reason;
        if (accepts(argument, &reason, origin)) {
            flags.push_back(argument);
            continue;
        }
        // Csound takes a short flag's value from the next argument when the flag holds none
        // and that argument is no flag: only a flag refused alone can want one.
        if (isShortFlag(argument) && i + 1 < arguments.size()
            && !arguments[i + 1].startsWith('-')) {
            const QByteArray joined = argument + arguments[i + 1];
            if (accepts(joined, nullptr, origin)) {
                flags.push_back(joined);
                ++i;
                continue;
            }
        }
        if (refused)
            refused->push_back({QString::fromLocal8Bit(argument), reason});
    }
    return flags;
}

namespace {

// The blanks Csound skips before a tag and between the flags of <CsOptions>: only these.
bool isLineBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The end of the piece of text that begins at from, as Csound 6.18 reads a CSD: past its
// line end ("\n", "\r" or "\r\n"), or after csdLineBytes bytes, the rest of the line being
// the next piece.
qsizetype pieceEnd(const QByteArray &text, qsizetype from)
{
    const qsizetype limit = std::min(text.size(), from + CsoundArgumentCheck::csdLineBytes);
    qsizetype at = from;
    while (at < limit) {
        const char c = text.at(at++);
        if (c == '\n')
            return at;
        if (c == '\r') {
            if (at < limit && text.at(at) == '\n')
                ++at;
            return at;
        }
    }
    return at;
}

// Whether piece begins with tag, as spelt, after blanks: where Csound takes it for a tag.
bool beginsWithTag(const QByteArray &piece, const char *tag)
{
    qsizetype at = 0;
    while (at < piece.size() && isLineBlank(piece.at(at)))
        ++at;
    return QByteArrayView(piece).sliced(at).startsWith(tag);
}

// Whether piece begins a section of files (<CsFileB>, <CsFile>, <CsSampleB>, <CsMidifileB>):
// Csound reads their data by other rules than lines, and goes on with the CSD's lines
// from where the data ends, inside a line.
bool beginsFileSection(const QByteArray &piece)
{
    qsizetype at = 0;
    while (at < piece.size() && isLineBlank(piece.at(at)))
        ++at;
    const QByteArray start = piece.mid(at, 11).toLower();
    return start.startsWith("<csfile") || start.startsWith("<cssample")
           || start.startsWith("<csmidifile");
}

// Splits one line of a <CsOptions> section into words; a word that begins a comment (';' or
// '#') ends the line, and "/*" begins a comment that ends after "*/", on this line or a later
// one (*inComment). A word holding a character that Csound's reader may take for a comment or
// a quotation is kept whole: the check refuses it.
void splitOptionWords(const QByteArray &line, bool *inComment, std::vector<QByteArray> *words)
{
    qsizetype at = 0;
    while (at < line.size()) {
        if (*inComment) {
            const qsizetype end = line.indexOf("*/", at);
            if (end < 0)
                return;
            *inComment = false;
            at = end + 2;
            continue;
        }
        if (isLineBlank(line.at(at))) {
            ++at;
            continue;
        }
        if (line.at(at) == ';' || line.at(at) == '#')
            return;
        if (line.mid(at, 2) == "/*") {
            *inComment = true;
            at += 2;
            continue;
        }
        const qsizetype start = at;
        while (at < line.size() && !isLineBlank(line.at(at)))
            ++at;
        words->push_back(line.mid(start, at - start));
    }
}

// Why a word of <CsOptions> cannot be handed on as it stands; empty when it can.
QString wordRefusal(const QByteArray &word)
{
    for (const char c : word) {
        if (c == ';' || c == '#' || c == '"' || c == '\'')
            return reasonText("it holds a character Csound's reader of <CsOptions> takes for a "
                              "comment or a quotation");
    }
    if (word.contains("/*") || word.contains("*/"))
        return reasonText("it holds a comment of Csound's reader of <CsOptions>");
    return QString();
}

// The flags of one <CsOptions> section (words, emptied) as a page's setOption takes them, one
// a line onto *text, their buffers counted with *numbers; the others onto *refused.
void appendSectionFlags(std::vector<QByteArray> *words, CsoundArgumentCheck::BufferNumbers *numbers,
                        QByteArray *text, std::vector<CsoundArgumentCheck::Refusal> *refused)
{
    std::vector<QByteArray> handed;
    for (QByteArray &word : *words) {
        const QString refusal = wordRefusal(word);
        if (refusal.isEmpty())
            handed.push_back(std::move(word));
        else
            refused->push_back({QString::fromLocal8Bit(word), refusal});
    }
    words->clear();
    // "csound" may begin the options, as on a command line: Csound passes it over.
    if (!handed.empty() && handed.front() == "csound")
        handed.erase(handed.begin());
    std::vector<CsoundArgumentCheck::Refusal> unsettable;
    for (const QByteArray &flag : CsoundArgumentCheck::settableFlags(
             handed, &unsettable, CsoundArgumentCheck::Origin::Page)) {
        // Written on a line of its own, the flag and its line end must fit in one piece: of a
        // piece without its line end, Csound's reader of options drops the last byte.
        QString refusal;
        if (flag.size() >= CsoundArgumentCheck::csdLineBytes)
            refusal = reasonText("it is longer than a line of <CsOptions> Csound reads whole "
                                 "(%1 bytes with its line end)")
                          .arg(CsoundArgumentCheck::csdLineBytes);
        else
            refusal = CsoundArgumentCheck::bufferRefusal(flag, numbers);
        if (refusal.isEmpty())
            *text += flag + '\n';
        else
            unsettable.push_back({QString::fromLocal8Bit(flag), refusal});
    }
    refused->insert(refused->end(), unsettable.begin(), unsettable.end());
}

// Why a text read to its end must not reach Csound; empty when it may. inside: a section
// was still open at the end; outsideAfterFiles: the text outside the sections after a
// section of files, read in pieces that may not be Csound's.
QString csdProblem(bool inside, const QByteArray &outsideAfterFiles)
{
    if (inside)
        return reasonText("a <CsOptions> section has no end: Csound would read the rest of the "
                          "text as options");
    if (outsideAfterFiles.contains("<CsOptions>"))
        return reasonText("a <CsOptions> tag stands inside a line after a section of files "
                          "(<CsFileB>, <CsSampleB>, <CsMidifileB>), whose data Csound reads by "
                          "other rules: it may take the tag for a section's start");
    return QString();
}

} // namespace

CsoundArgumentCheck::CheckedCsd CsoundArgumentCheck::checkedCsdText(const QByteArray &csd,
                                                                    const BufferNumbers &inForce)
{
    // Csound reads a CSD in pieces of at most csdLineBytes bytes, each ending a line or
    // going on with it. A section starts at a piece that begins with <CsOptions> as spelt
    // (after blanks: what follows on that piece is not read) and ends at one that begins
    // with </CsOptions> as spelt; whatever stands between, a miscased end tag too, is read
    // as options. The check reads the same pieces and takes every such start, also where
    // Csound reads an orchestra or a score: a section written anew there costs nothing
    // Csound would have read. Each section is written anew, its tags on lines of their own
    // and one flag taken a line, which Csound reads as it is; the pieces outside go on as
    // they are, each from where Csound begins it.
    constexpr char startTag[] = "<CsOptions>";
    constexpr char endTag[] = "</CsOptions>";
    CheckedCsd checked;
    checked.numbers = inForce;
    const qsizetype nul = csd.indexOf('\0');
    const QByteArray text = nul < 0 ? csd : csd.left(nul);
    checked.text.reserve(text.size());
    // After a section of files Csound may begin a piece inside a line, where the check does
    // not: a start tag there must not be left outside a section.
    bool afterFiles = false;
    QByteArray outsideAfterFiles; // the text outside the sections since, pieces apart
    bool inside = false;
    bool inComment = false;
    std::vector<QByteArray> words;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype next = pieceEnd(text, at);
        const QByteArray piece = text.mid(at, next - at);
        at = next;
        if (!inside) {
            if (beginsWithTag(piece, startTag)) {
                checked.text += startTag;
                checked.text += '\n';
                if (afterFiles)
                    outsideAfterFiles += '\n'; // no tag is made of the pieces around a section
                inside = true;
                inComment = false;
                continue;
            }
            afterFiles = afterFiles || beginsFileSection(piece);
            if (afterFiles)
                outsideAfterFiles += piece;
            checked.text += piece;
            continue;
        }
        if (beginsWithTag(piece, endTag)) {
            appendSectionFlags(&words, &checked.numbers, &checked.text, &checked.refused);
            checked.text += endTag;
            checked.text += '\n';
            inside = false;
            continue;
        }
        qsizetype length = piece.size();
        while (length > 0 && (piece.at(length - 1) == '\n' || piece.at(length - 1) == '\r'))
            --length;
        splitOptionWords(piece.left(length), &inComment, &words);
    }
    checked.problem = csdProblem(inside, outsideAfterFiles);
    if (!checked.problem.isEmpty())
        checked.text.clear();
    return checked;
}

CsoundArgumentCheck::CheckedCsd CsoundArgumentCheck::checkedCsdText(const QByteArray &csd)
{
    return checkedCsdText(csd, BufferNumbers());
}
