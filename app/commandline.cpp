#include "app/commandline.h"

#include "base/filenames.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

/// Options of Qt's X11 platform plugin, which it takes from the arguments when it runs: with
/// another platform (offscreen, Wayland) they stay in them, and are not this program's to
/// refuse. The first ones take a value.
// clang-format off
const QStringList platformOptionsWithValue{"-display", "-name", "-geometry", "-title", "-icon",
                                           "-visual"};
const QStringList platformFlags{"-nograb", "-dograb"};
// clang-format on

/// The folder relative names start from, as the system names it.
QByteArray currentFolder()
{
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? QByteArray(folder.get()) : encodeFileName(QDir::currentPath());
}

/// The absolute name of what `argument` names from `folder`, as the system finds it: "." is
/// nothing, and ".." goes up from where the folders named before it really are (after a
/// linked folder, to its target's parent), so it names the file the shell meant. The other
/// parts stay as given: a link keeps the name the user gave it.
QString absoluteFile(const QString &argument, const QByteArray &folder)
{
    QByteArray path = encodeFileName(argument);
    if (!path.startsWith('/'))
        path = folder + '/' + path;
    QByteArray resolved; // empty: the root
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..") {
            resolved += '/' + part;
            continue;
        }
        if (!resolved.isEmpty()) {
            // A folder that cannot be looked at is gone up from by its name, as nothing else
            // is known of it (the name then reaches no file).
            const std::unique_ptr<char, decltype(&std::free)> real(
                ::realpath(resolved.constData(), nullptr), &std::free);
            if (real)
                resolved = real.get();
        }
        resolved.truncate(qMax<qsizetype>(0, resolved.lastIndexOf('/')));
    }
    return decodeFileName(resolved.isEmpty() ? QByteArrayLiteral("/") : resolved);
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine result;
    const QByteArray folder = currentFolder();
    bool filesOnly = false; // after "--"
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        if (filesOnly || !argument.startsWith(QLatin1Char('-'))) {
            result.files.append(absoluteFile(argument, folder));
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
                               .arg(terminalText(argument));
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

QString terminalText(const QString &text, bool keepLineEnds)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const uint code = c.unicode();
        const int byte = fileNameByteAt(text, i);
        if (keepLineEnds && (c == QLatin1Char('\n') || c == QLatin1Char('\t')))
            shown += c;
        else if (code < 0x20 || code == 0x7f)
            shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else if (code >= 0x80 && code < 0xa0)
            shown += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else if (byte >= 0)
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
