#pragma once

#include <QString>
#include <QStringList>

/// What the program's arguments ask for. Built by parseCommandLine() from the argument list
/// without the program path.
struct CommandLine
{
    bool help = false; // "--help" was given anywhere
    bool play = false; // "--play" was given
    QStringList files; // every argument not beginning with "-", made absolute, in order
};

/// Reads the arguments (program path already dropped). Options are compared case-sensitively;
/// other arguments beginning with "-" are ignored. File arguments are made absolute against
/// the current directory, so a hand-over to another instance names the same files.
CommandLine parseCommandLine(const QStringList &arguments);

/// The text "--help" prints, line ends included.
QString commandLineHelpText();
