#include "app/commandline.h"

#include <QDir>
#include <QFileInfo>

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help"))
            result.help = true;
        else if (argument == QLatin1String("--play"))
            result.play = true;
    }
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')) || argument.isEmpty())
            continue;
        result.files.append(QDir::cleanPath(QFileInfo(argument).absoluteFilePath()));
    }
    return result;
}

QString commandLineHelpText()
{
    return QStringLiteral("\n\n"
                          "Options:\n"
                          "   --play        Autoplay the last file passed via command line\n"
                          "   --help        This message\n"
                          "\n");
}
