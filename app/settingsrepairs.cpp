/*
 * Works on the arguments alone: the operating system version and the file test are handed in by
 * the caller, so the outcome does not depend on the machine that runs the code.
 */
#include "app/settingsrepairs.h"

#include "engine/options.h"

#include <QRegularExpression>

namespace SettingsRepairs {

int languageIndex(const QStringList &codes, const QVariant &stored, const QString &localeName)
{
    // An unlisted stored code gives 0 at once; the locale is not tried then.
    const QString storedCode = stored.toString();
    if (stored.isValid() && !storedCode.isEmpty())
        return std::max(0, static_cast<int>(codes.indexOf(storedCode)));
    QString language = localeName.section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("ko"))
        language = QStringLiteral("kr");
    return std::max(0, static_cast<int>(codes.indexOf(language)));
}

QString removeNoDisplaysFlag(const QString &flags)
{
    // The lookarounds want a blank or the text's end on both sides without consuming it: "-d -m0"
    // becomes " -m0", while "-dm0" stays.
    static const QRegularExpression token(QStringLiteral("(?<!\\S)-d(?!\\S)"));
    QString result = flags;
    result.remove(token);
    return result;
}

void repairMacPaths(Options *options, const QOperatingSystemVersion &system,
                    const std::function<bool(const QString &)> &exists)
{
    // Mojave itself is still excluded.
    if (system.type() != QOperatingSystemVersion::MacOS
        || system <= QOperatingSystemVersion::MacOSMojave)
        return;
    const QString prefix = QStringLiteral("/System");
    for (QString *path :
         {&options->terminal, &options->browser, &options->waveplayer, &options->pdfviewer}) {
        if (path->startsWith(QLatin1String("/Applications")) && !exists(*path)
            && exists(prefix + *path))
            path->prepend(prefix);
    }
    options->browser.replace(QStringLiteral("Safary"), QStringLiteral("Safari"));
}

} // namespace SettingsRepairs
