#include "app/commandline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

/// Options of Qt's X11 platform plugin, which it takes from the arguments when it runs: with
/// another platform (offscreen, Wayland) they stay in them, and are not this program's to
/// refuse. The first ones take a value.
// clang-format off
const QStringList platformOptionsWithValue{"-display", "-name", "-geometry", "-title", "-icon",
                                           "-visual"};
const QStringList platformFlags{"-nograb", "-dograb"};
// clang-format on

QString absoluteFile(const QString &argument)
{
    return QDir::cleanPath(QFileInfo(argument).absoluteFilePath());
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    bool filesOnly = false; // after "--"
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        if (filesOnly || !argument.startsWith(QLatin1Char('-'))) {
            result.files.append(absoluteFile(argument));
        } else if (argument == QLatin1String("--")) {
            filesOnly = true;
        } else if (argument == QLatin1String("--help")) {
            result.help = true;
        } else if (argument == QLatin1String("--play")) {
            result.play = true;
        } else if (platformOptionsWithValue.contains(argument)) {
            ++i;
        } else if (argument.startsWith(QLatin1String("-psn_"))
                   || platformFlags.contains(argument)) {
            continue;
        } else if (result.error.isEmpty()) {
            result.error = QCoreApplication::translate(
                               "main", "Unknown option %1: tonelith --help lists the options. A "
                                       "file whose name begins with \"-\" goes after \"--\".")
                               .arg(argument);
        }
    }
    if (result.error.isEmpty() && result.play && result.files.isEmpty()) {
        result.error = QCoreApplication::translate(
            "main", "--play needs a file to play: tonelith --play file.csd.");
    }
    return result;
}

QString commandLineHelpText()
{
    return QStringLiteral("\n\n"
                          "Options:\n"
                          "   --play        Autoplay the last file passed via command line\n"
                          "   --help        This message\n"
                          "   --            Every argument after it is a file\n"
                          "\n");
}
