#include "utilitytable.h"

const std::vector<UtilityTable> &UtilityTables::all()
{
    using Role = UtilityRow::Role;
    // clang-format off
    static const std::vector<UtilityTable> tables{
        {"cvanal", "cv", ".cv", {
            {"cvInputLineEdit",    &Options::cvInput,    nullptr, Role::Input},
            {"cvOutputLineEdit",   &Options::cvOutput,   nullptr, Role::Output},
            {"cvSrLineEdit",       &Options::cvSr,       "-s"},
            {"cvBeginLineEdit",    &Options::cvBegin,    "-b"},
            {"cvDurationLineEdit", &Options::cvDuration, "-d"},
            {"cvChannelLineEdit",  &Options::cvChannel,  "-c"},
        }},
        {"hetro", "het", ".het", {
            {"hetInputLineEdit",       &Options::hetInput,       nullptr, Role::Input},
            {"hetOutputLineEdit",      &Options::hetOutput,      nullptr, Role::Output},
            {"hetSrLineEdit",          &Options::hetSr,          "-s"},
            {"hetChannelLineEdit",     &Options::hetChannel,     "-c"},
            {"hetBeginLineEdit",       &Options::hetBegin,       "-b"},
            {"hetDurationLineEdit",    &Options::hetDuration,    "-d"},
            {"hetStartLineEdit",       &Options::hetStart,       "-f"},
            {"hetPartialsLineEdit",    &Options::hetPartials,    "-h"},
            {"hetMaxLineEdit",         &Options::hetMax,         "-M"},
            {"hetMinLineEdit",         &Options::hetMin,         "-m"},
            {"hetBreakpointsLineEdit", &Options::hetBreakpoints, "-n"},
            {"hetCutoffLineEdit",      &Options::hetCutoff,      "-l"},
        }},
        {"lpanal", "lp", ".lp", {
            {"lpInputLineEdit",     &Options::lpInput,     nullptr, Role::Input},
            {"lpOutputLineEdit",    &Options::lpOutput,    nullptr, Role::Output},
            {"lpSrLineEdit",        &Options::lpSr,        "-s"},
            {"lpChannelLineEdit",   &Options::lpChannel,   "-c"},
            {"lpBeginLineEdit",     &Options::lpBegin,     "-b"},
            {"lpDurationLineEdit",  &Options::lpDuration,  "-d"},
            {"lpPolesLineEdit",     &Options::lpPoles,     "-p"},
            {"lpHopSizeLineEdit",   &Options::lpHopSize,   "-h"},
            {"lpLowestLineEdit",    &Options::lpLowest,    "-P"},
            // Reset leaves the highest frequency as it is, with the file names.
            {"lpMaxLineEdit",       &Options::lpMax,       "-Q", Role::Option, nullptr, false},
            {"lpVerbosityComboBox", &Options::lpVerbosity, "-v0|-v1|-v2"},
            {"lpAlternateCheckBox", &Options::lpAlternate, "-a"},
        }},
        {"pvanal", "pv", ".pvx", {
            {"pvInputLineEdit",    &Options::pvInput,    nullptr, Role::Input},
            {"pvOutputLineEdit",   &Options::pvOutput,   nullptr, Role::Output},
            {"pvSrLineEdit",       &Options::pvSr,       "-s"},
            {"pvChannelLineEdit",  &Options::pvChannel,  "-c"},
            {"pvBeginLineEdit",    &Options::pvBegin,    "-b"},
            {"pvDurationLineEdit", &Options::pvDuration, "-d"},
            {"pvFrameLineEdit",    &Options::pvFrame,    "-n"},
            {"pvOverlapLineEdit",  &Options::pvOverlap,  "-w"},
            // von Hann is pvanal's own choice and needs no option.
            {"pvWindowComboBox",   &Options::pvWindow,   "|-H|-K"},
            {"pvBetaLineEdit",     &Options::pvBeta,     "-B", Role::Option, "-K"},
        }},
        {"atsa", "atsa", ".ats", {
            {"atsaInputLineEdit",      &Options::atsaInput,           nullptr, Role::Input},
            {"atsaOutputLineEdit",     &Options::atsaOutput,          nullptr, Role::Output},
            {"atsaBeginLineEdit",      &Options::atsaBegin,           "-b"},
            {"atsaEndLineEdit",        &Options::atsaEnd,             "-e"},
            {"atsaLowestLineEdit",     &Options::atsaLowest,          "-l"},
            {"atsaHighestLineEdit",    &Options::atsaHighest,         "-H"},
            {"atsaDeviationLineEdit",  &Options::atsaDeviation,       "-d"},
            {"atsaCycleLineEdit",      &Options::atsaCycle,           "-c"},
            {"atsaHopSizeLineEdit",    &Options::atsaHopSize,         "-h"},
            {"atsaMagnitudeLineEdit",  &Options::atsaMagnitude,       "-m"},
            {"atsaLengthLineEdit",     &Options::atsaLength,          "-t"},
            {"atsaMinSegmentLineEdit", &Options::atsaShortestSegment, "-s"},
            {"atsaMinGapLineEdit",     &Options::atsaShortestGap,     "-g"},
            {"atsaThresholdLineEdit",  &Options::atsaThreshold,       "-T"},
            {"atsaLastPeakLineEdit",   &Options::atsaLastPeak,        "-P"},
            // -M is atsa's SMR contribution; its -S is the minimum segment SMR (30 to 100).
            {"atsaSmrLineEdit",        &Options::atsaSmr,             "-M"},
            // atsa counts file types from 1.
            {"atsaFileTypeComboBox",   &Options::atsaFileType,        "-F1|-F2|-F3|-F4"},
            {"atsaWindowComboBox",     &Options::atsaWindow,          "-w0|-w1|-w2|-w3"},
        }},
    };
    // clang-format on
    return tables;
}
