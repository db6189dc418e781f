#include "engine/scorelines.h"

#include <QStringList>

ScoreLines splitScoreLines(const QString &text)
{
    ScoreLines result;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        QByteArray bytes = line.toUtf8();
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        bytes += '\n';
        if (bytes.size() > maxEventBytesPerCycle) {
            result.tooLong.append(bytes.size() - 1);
            continue;
        }
        result.lines.append(std::move(bytes));
    }
    return result;
}
