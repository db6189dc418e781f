#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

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

    /// True when flag (one csoundSetOption argument, in the local 8-bit encoding) may be
    /// given to csoundSetOption; otherwise false, and reason (when given) says why.
    [[nodiscard]] static bool accepts(const QByteArray &flag, QString *reason = nullptr,
                                      Origin origin = Origin::Page);

    /// The run options' arguments of a command line (without "csound" and the file names),
    /// as csoundSetOption arguments: a flag whose value stands in the next argument ("-o",
    /// "dac") becomes one ("-odac"), as Csound reads it. Arguments refused are left out and
    /// listed in refused, in their order.
    static std::vector<QByteArray> settableFlags(const std::vector<QByteArray> &arguments,
                                                 std::vector<Refusal> *refused);
};
