#include "engine/csoundargumentcheck.h"

#include <QCoreApplication>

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
    if (origin == CsoundArgumentCheck::Origin::Page && name.startsWith('|'))
        return reasonText("an output name that starts with '|' runs a program");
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
    {"cscore", LongMatch::Exact, LongScope::Everyone, nullptr},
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
    {"use-system-sr", LongMatch::Exact, LongScope::Everyone, nullptr},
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
QString checkLongOption(const QByteArray &option, CsoundArgumentCheck::Origin origin)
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
QString checkShortFlags(const QByteArray &flag, CsoundArgumentCheck::Origin origin)
{
    int at = 1;
    while (at < flag.size()) {
        const char letter = flag.at(at++);
        const QString shown = QString::fromLatin1(&letter, 1);
        if (isPlainLetter(letter))
            continue;
        if (const char *longName = longNameOf(letter)) {
            const QString refusal = scopeRefusal(*findLongOption(longName), origin);
            if (!refusal.isEmpty())
                return refusal;
        }
        switch (letter) {
        case 'b':
        case 'B':
        case 'm':
        case 'j': {
            const int length = integerLength(flag, at);
            if (length == 0)
                return reasonText("-%1 needs a number").arg(shown);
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
        return QString();
    }
    return QString();
}

QString refusalReason(const QByteArray &flag, CsoundArgumentCheck::Origin origin)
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
        return checkLongOption(flag.mid(2), origin);
    if (flag.startsWith("-+"))
        return checkVariable(flag, origin);
    return checkShortFlags(flag, origin);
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

std::vector<QByteArray> CsoundArgumentCheck::settableFlags(const std::vector<QByteArray> &arguments,
                                                           std::vector<Refusal> *refused)
{
    std::vector<QByteArray> flags;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        QString reason;
        if (accepts(argument, &reason, Origin::RunOptions)) {
            flags.push_back(argument);
            continue;
        }
        // Csound takes a short flag's value from the next argument when the flag holds none
        // and that argument is no flag: only a flag refused alone can want one.
        if (isShortFlag(argument) && i + 1 < arguments.size()
            && !arguments[i + 1].startsWith('-')) {
            const QByteArray joined = argument + arguments[i + 1];
            if (accepts(joined, nullptr, Origin::RunOptions)) {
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
