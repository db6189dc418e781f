#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct CSOUND_;

/// Decides whether a command-line flag may go to csoundSetOption before an instance is given
/// it. Csound answers a flag it refuses (a missing value, an unknown long name, a value it
/// cannot read) by jumping to the exit point that only its own command-line compile sets
/// up, and it acts on some flags while it reads them (reads an options file, runs a utility,
/// lists devices): neither may reach csoundSetOption. The answer comes from the flags Csound
/// 6.18 reads, as it reads them, without asking an instance: it costs microseconds and keeps
/// nothing. Any thread.
class CsoundArgumentCheck
{
public:
    /// Where a flag comes from. A page may not set flags that make its run read a file,
    /// load a library, run a program or listen on the network; the user's own run options
    /// may, as in a .csd run.
    enum class Origin {
        Page,
        RunOptions,
    };

    /// A flag that is not set, with the reason.
    struct Refusal
    {
        QString flag;
        QString reason;
    };

    /// No flag of Csound's is longer (a path of PATH_MAX bytes after its letter): a longer one
    /// is refused before it is read.
    static constexpr int maxFlagBytes = 4096;

    // The numbers Csound can use, for every origin: a buffer size in sample frames (or, when
    // negative, in control periods), ksmps, a sample or control rate, a channel count (the
    // input's may be 0) and threads.
    static constexpr int maxBufferFrames = 1 << 20;
    static constexpr int maxBufferPeriods = 16;
    static constexpr int maxKsmps = 65536;
    static constexpr int maxSampleRate = 768000;
    static constexpr int maxChannels = 256;
    static constexpr int maxThreads = 256;
    /// The most bytes an audio buffer (-b or -B) may take on either side, its sample frames
    /// times the channels of its side times a sample's bytes: numbers each within their
    /// bounds can together reach Csound 6.18's limit, an int's 2 GB, where it crashes.
    static constexpr qint64 maxBufferBytes = qint64(1) << 30;
    /// A CSD's lines as Csound 6.18 reads them: pieces of at most this many bytes, the rest
    /// of a longer line being a line of its own.
    static constexpr int csdLineBytes = 4095;

    /// The numbers that size Csound's audio buffers, as they stand for a run: those its flags
    /// set, and the orchestra header's once compiled. A plain record.
    struct BufferNumbers
    {
        int softwareBuffer = 0; // -b: sample frames, or (negative) control periods; 0: unset
        int hardwareBuffer = 0; // -B: the same
        int ksmps = 10;         // Csound's own until a flag or the header sets it
        int outputChannels = 1;
        int inputChannels = 0; // 0: as many as the output has
    };

    /// True when flag (one csoundSetOption argument, in the local 8-bit encoding) may be
    /// given to csoundSetOption; otherwise false, and reason (when given) says why.
    [[nodiscard]] static bool accepts(const QByteArray &flag, QString *reason = nullptr,
                                      Origin origin = Origin::Page);

    /// Why flag sets a number outside what Csound can use (the bounds above); empty when it
    /// sets none, or one within them, whatever else the flag holds.
    static QString boundsRefusal(const QByteArray &flag);

    /// Why flag, a flag accepted, would make an audio buffer larger than maxBufferBytes on
    /// either side, given the numbers in force before it; empty when it would not or changes
    /// none of them, and then numbers become those in force after it.
    static QString bufferRefusal(const QByteArray &flag, BufferNumbers *numbers);
    /// Why numbers make an audio buffer larger than maxBufferBytes; empty when none is.
    static QString bufferRefusal(const BufferNumbers &numbers);
    /// Whether flag, a flag accepted, sets an audio buffer's size (-b, -B, --iobufsamps=,
    /// --hardwarebufsamps=, in a run of short flags too).
    static bool setsBufferSize(const QByteArray &flag);
    /// The numbers that size an instance's audio buffers as they stand, for a flag set or a
    /// start now: its flags', and its orchestra header's once compiled. Where the two may
    /// differ (a flag set after the header was read), the larger. Asks the instance: the
    /// thread that uses it, while no other does.
    static BufferNumbers numbersInForce(CSOUND_ *csound);

    /// The arguments of a command line (without "csound" and the file names), as
    /// csoundSetOption arguments: a flag whose value stands in the next argument ("-o",
    /// "dac") becomes one ("-odac"), as Csound reads it. Arguments refused for origin are
    /// left out and listed in refused, in their order.
    static std::vector<QByteArray> settableFlags(const std::vector<QByteArray> &arguments,
                                                 std::vector<Refusal> *refused,
                                                 Origin origin = Origin::RunOptions);

    /// What checkedCsdText() makes of a CSD text.
    struct CheckedCsd
    {
        QByteArray text;              // what Csound may read; empty when problem is set
        std::vector<Refusal> refused; // the flags of <CsOptions> left out, and why
        QString problem;              // why the text must not reach Csound at all; empty: it may
        BufferNumbers numbers;        // the numbers in force after the text
    };

    /// A page's CSD text (cut at its first NUL, as Csound reads it) with the flags of its
    /// <CsOptions> sections checked as a page's setOption checks them, the buffers' bytes
    /// counted from inForce (the numbers in force before the text). The sections are those
    /// Csound 6.18 finds, its lines read as it reads them; each is written anew, its tags as
    /// Csound reads them and only the flags taken between them, one a line. The problem is a
    /// section without its end (whose flags Csound would read to the end of the text), or a
    /// tag Csound may read where the check cannot follow its reading. Any thread.
    static CheckedCsd checkedCsdText(const QByteArray &csd, const BufferNumbers &inForce);
    /// The same from Csound's own numbers. Any thread.
    static CheckedCsd checkedCsdText(const QByteArray &csd);
};
