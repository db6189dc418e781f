#pragma once

#include <QString>

/// The facts about the running system that the preferences decide by: the toolkit's name
/// for the operating system ("osx", "debian", ...) and the Csound library's version number
/// (6181 for 6.18.1). Tests give their own values.
struct PlatformInfo
{
    QString productType;
    int csoundVersion = 0;

    /// The values of this machine and of the linked Csound library.
    static PlatformInfo current();
};
