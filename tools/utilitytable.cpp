#include "utilitytable.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

constexpr double unbounded = std::numeric_limits<double>::max();

UtilityNumber integer(double minimum, double maximum = std::numeric_limits<int>::max())
{
    return {UtilityNumber::Kind::Integer, minimum, maximum};
}

UtilityNumber real(double minimum, double maximum = unbounded)
{
    return {UtilityNumber::Kind::Real, minimum, maximum};
}

/// Above zero: a rate, a frequency, an amplitude.
UtilityNumber positive(double maximum = unbounded)
{
    UtilityNumber number = real(0, maximum);
    number.aboveMinimum = true;
    return number;
}

} // namespace

bool UtilityNumber::takes(const QString &text) const
{
    if (kind == Kind::Text || text.isEmpty())
        return true;
    // The C locale: the utilities read "0,5" as 0.
    bool ok = false;
    const QLocale c = QLocale::c();
    const double value = kind == Kind::Integer ? double(c.toLongLong(text.trimmed(), &ok))
                                               : c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    if (value < minimum || (aboveMinimum && value == minimum))
        return false;
    return value < maximum || (!belowMaximum && value == maximum);
}

const std::vector<UtilityTable> &UtilityTables::all()
{
    using Role = UtilityRow::Role;
    // The ranges are those the utilities of Csound 6.18 take; where one reads a number out of
    // its range as another ("-h0" as one partial, "-c0" as "all" or its default) or says
    // nothing, the range is the manual's. A sample rate is bounded as the run options bound
    // one, a channel by the channels a run may have.
    const UtilityNumber rate = real(1, 768000);
    const UtilityNumber seconds = real(0);
    const UtilityNumber channel = integer(1, 256);
    UtilityNumber belowHundred = real(0, 100);
    belowHundred.belowMaximum = true;
    // clang-format off
    static const std::vector<UtilityTable> tables{
        {"cvanal", "cv", ".cv", {
            {"cvInputLineEdit",    &Options::cvInput,    nullptr, {}, Role::Input},
            {"cvOutputLineEdit",   &Options::cvOutput,   nullptr, {}, Role::Output},
            {"cvSrLineEdit",       &Options::cvSr,       "-s", rate},
            {"cvBeginLineEdit",    &Options::cvBegin,    "-b", seconds},
            {"cvDurationLineEdit", &Options::cvDuration, "-d", seconds},
            // cvanal takes channels 1 to 4.
            {"cvChannelLineEdit",  &Options::cvChannel,  "-c", integer(1, 4)},
        }},
        {"hetro", "het", ".het", {
            {"hetInputLineEdit",       &Options::hetInput,       nullptr, {}, Role::Input},
            {"hetOutputLineEdit",      &Options::hetOutput,      nullptr, {}, Role::Output},
            {"hetSrLineEdit",          &Options::hetSr,          "-s", rate},
            {"hetChannelLineEdit",     &Options::hetChannel,     "-c", channel},
            {"hetBeginLineEdit",       &Options::hetBegin,       "-b", seconds},
            {"hetDurationLineEdit",    &Options::hetDuration,    "-d", seconds},
            // hetro aborts its analysis at a start frequency of 0.
            {"hetStartLineEdit",       &Options::hetStart,       "-f", positive()},
            {"hetPartialsLineEdit",    &Options::hetPartials,    "-h", integer(1)},
            {"hetMaxLineEdit",         &Options::hetMax,         "-M", positive()},
            // 0: no threshold.
            {"hetMinLineEdit",         &Options::hetMin,         "-m", real(0)},
            {"hetBreakpointsLineEdit", &Options::hetBreakpoints, "-n", integer(1)},
            // 0: the comb filter, no low-pass.
            {"hetCutoffLineEdit",      &Options::hetCutoff,      "-l", real(0)},
        }},
        {"lpanal", "lp", ".lp", {
            {"lpInputLineEdit",     &Options::lpInput,     nullptr, {}, Role::Input},
            {"lpOutputLineEdit",    &Options::lpOutput,    nullptr, {}, Role::Output},
            {"lpSrLineEdit",        &Options::lpSr,        "-s", rate},
            {"lpChannelLineEdit",   &Options::lpChannel,   "-c", channel},
            {"lpBeginLineEdit",     &Options::lpBegin,     "-b", seconds},
            {"lpDurationLineEdit",  &Options::lpDuration,  "-d", seconds},
            // At most 50 poles, a hop of at most 500 samples (lpanal aborts past it).
            {"lpPolesLineEdit",     &Options::lpPoles,     "-p", integer(1, 50)},
            {"lpHopSizeLineEdit",   &Options::lpHopSize,   "-h", integer(1, 500)},
            // 0: no pitch tracking.
            {"lpLowestLineEdit",    &Options::lpLowest,    "-P", real(0)},
            // Reset leaves the highest frequency as it is, with the file names.
            {"lpMaxLineEdit",       &Options::lpMax,       "-Q", positive(), Role::Option, nullptr, false},
            {"lpVerbosityComboBox", &Options::lpVerbosity, "-v0|-v1|-v2"},
            {"lpAlternateCheckBox", &Options::lpAlternate, "-a"},
        }},
        {"pvanal", "pv", ".pvx", {
            {"pvInputLineEdit",    &Options::pvInput,    nullptr, {}, Role::Input},
            {"pvOutputLineEdit",   &Options::pvOutput,   nullptr, {}, Role::Output},
            {"pvSrLineEdit",       &Options::pvSr,       "-s", rate},
            {"pvChannelLineEdit",  &Options::pvChannel,  "-c", channel},
            {"pvBeginLineEdit",    &Options::pvBegin,    "-b", seconds},
            {"pvDurationLineEdit", &Options::pvDuration, "-d", seconds},
            // pvanal refuses a frame under 16 samples; over 8,192 the pvanal of Csound 6.18
            // fails an assertion of the memory allocator, which ends the program it runs in.
            {"pvFrameLineEdit",    &Options::pvFrame,    "-n", integer(16, 8192)},
            {"pvOverlapLineEdit",  &Options::pvOverlap,  "-w", integer(1)},
            // von Hann is pvanal's own choice and needs no option.
            {"pvWindowComboBox",   &Options::pvWindow,   "|-H|-K"},
            {"pvBetaLineEdit",     &Options::pvBeta,     "-B", real(0), Role::Option, "-K"},
        }},
        {"atsa", "atsa", ".ats", {
            {"atsaInputLineEdit",      &Options::atsaInput,           nullptr, {}, Role::Input},
            {"atsaOutputLineEdit",     &Options::atsaOutput,          nullptr, {}, Role::Output},
            // atsa puts a value out of its bounds back to its default with a warning.
            {"atsaBeginLineEdit",      &Options::atsaBegin,           "-b", seconds},
            {"atsaEndLineEdit",        &Options::atsaEnd,             "-e", seconds},
            {"atsaLowestLineEdit",     &Options::atsaLowest,          "-l", positive()},
            {"atsaHighestLineEdit",    &Options::atsaHighest,         "-H", positive()},
            {"atsaDeviationLineEdit",  &Options::atsaDeviation,       "-d", positive(1)},
            {"atsaCycleLineEdit",      &Options::atsaCycle,           "-c", integer(1, 8)},
            {"atsaHopSizeLineEdit",    &Options::atsaHopSize,         "-h", positive(1)},
            // Decibels: 0 or less.
            {"atsaMagnitudeLineEdit",  &Options::atsaMagnitude,       "-m", real(-unbounded, 0)},
            // Frames: the most atsa takes depends on the sound's length, and atsa says so.
            {"atsaLengthLineEdit",     &Options::atsaLength,          "-t", integer(1)},
            {"atsaMinSegmentLineEdit", &Options::atsaShortestSegment, "-s", integer(1)},
            {"atsaMinGapLineEdit",     &Options::atsaShortestGap,     "-g", integer(0)},
            {"atsaThresholdLineEdit",  &Options::atsaThreshold,       "-T", belowHundred},
            {"atsaLastPeakLineEdit",   &Options::atsaLastPeak,        "-P", real(0, 1)},
            // -M is atsa's SMR contribution; its -S is the minimum segment SMR (30 to 100).
            {"atsaSmrLineEdit",        &Options::atsaSmr,             "-M", real(0, 1)},
            // atsa counts file types from 1.
            {"atsaFileTypeComboBox",   &Options::atsaFileType,        "-F1|-F2|-F3|-F4"},
            {"atsaWindowComboBox",     &Options::atsaWindow,          "-w0|-w1|-w2|-w3"},
        }},
    };
    // clang-format on
    return tables;
}
