#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

/// Asks Csound whether it takes command-line flags before an instance is given them. Csound
/// answers a flag it refuses (a missing value, an unknown name, a stray word) by printing
/// its usage and jumping to the exit point that only its own command-line compile sets up:
/// csoundSetOption must never see such a flag. The question goes to a scratch instance
/// through that compile; the answers are kept for the process. Any thread.
class CsoundArgumentCheck
{
public:
    /// A flag Csound refuses, with Csound's own error text (empty when it printed none).
    struct Refusal
    {
        QString flag;
        QString reason;
    };

    /// True when Csound takes flag as one csoundSetOption argument; otherwise false, and
    /// reason (when given) receives Csound's error text.
    [[nodiscard]] static bool accepts(const QByteArray &flag, QString *reason = nullptr);

    /// The arguments of a command line (without "csound" and the file names), as
    /// csoundSetOption arguments: a flag whose value stands in the next argument ("-o", "dac")
    /// becomes one ("-odac"), as Csound reads it. Arguments Csound refuses are left out and
    /// listed in refused, in their order.
    static std::vector<QByteArray> settableFlags(const std::vector<QByteArray> &arguments,
                                                 std::vector<Refusal> *refused);
};
