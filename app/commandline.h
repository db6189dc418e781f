#pragma once

#include <QString>
#include <QStringList>

/// What the program's arguments ask for. Built by parseCommandLine() from the argument list
/// without the program path, once the application object has taken Qt's own options.
struct CommandLine
{
    bool help = false; // "--help" was given (before a "--")
    bool play = false; // "--play" was given (before a "--")
    QStringList files; // the file arguments, made absolute, in order
    /// What is wrong with the arguments, as said on standard error (the start then ends with
    /// 1): an unknown option, or "--play" without a file. Empty when nothing is; "--help"
    /// prints the help whatever it says.
    QString error;
};

/// Reads the arguments (program path already dropped), comparing options case-sensitively.
/// An argument that does not begin with "-" is a file, and so is every argument after "--";
/// an empty one is skipped. Options a platform plugin not in use leaves (the X11 plugin's
/// "-display", "-geometry", ...: the application object takes Qt's other options) and the
/// "-psn_..." argument macOS may give are skipped; any other argument beginning with "-" is an
/// unknown option. File arguments (every byte of a name kept: decodeFileName()) are made
/// absolute against the current directory as the system resolves them (a ".." after a linked
/// folder goes up from its target), so a hand-over to another instance names the same files.
CommandLine parseCommandLine(const QStringList &arguments);

/// `text` as the terminal is given it: every control character written as "\x1b" (C0 and
/// DEL) or "\u0085" (C1), and every byte of a file name that is no UTF-8 as "\xff", so that
/// no text a file name or another program brings moves the cursor, sets the title or forges a
/// line. Line feeds and tabs stay when `keepLineEnds` (a message's own lines).
QString terminalText(const QString &text, bool keepLineEnds = false);

/// The text "--help" prints, line ends included.
QString commandLineHelpText();
