#include "engine/scorelines.h"

#include <QCoreApplication>

ScoreLines splitScoreLines(const QString &text)
{
    ScoreLines result;
    QList<QByteArray> lines;
    qsizetype bytes = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (!isSafeScoreLine(line)) {
            result.refused.append(line.toString());
            continue;
        }
        QByteArray utf8 = line.toUtf8();
        if (utf8.endsWith('\r'))
            utf8.chop(1);
        utf8 += '\n';
        if (utf8.size() > maxEventBytesPerCycle) {
            result.tooLong.append(utf8.size() - 1);
            continue;
        }
        bytes += utf8.size();
        lines.append(std::move(utf8));
    }
    const bool whole = lines.size() <= maxTextLinesPerCycle && bytes <= maxEventBytesPerCycle;
    const int partLines = whole ? maxTextLinesPerCycle : maxEventLinesPerCycle;
    ScorePart part;
    for (QByteArray &line : lines) {
        if (part.text.size() + line.size() > maxEventBytesPerCycle || part.lines == partLines) {
            result.parts.append(std::move(part));
            part = ScorePart();
        }
        part.text += line;
        ++part.lines;
    }
    if (part.lines > 0)
        result.parts.append(std::move(part));
    return result;
}

bool isSafeScoreLine(QStringView line)
{
    // Csound 6.18's reader takes "{" as the start of an event over several lines and reads
    // past its buffer for whatever follows; it reads a string up to its closing quote, past
    // the line and the buffer when there is none.
    const QStringView trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')))
        return false;
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inString) {
            if (c == QLatin1Char('\\'))
                ++i; // the escaped character, a quote too
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char(';')) {
            break; // a comment to the line's end
        } else if (c == QLatin1Char('"')) {
            inString = true;
        }
    }
    return !inString;
}

QString refusedScoreLineMessage(const QString &line)
{
    return QCoreApplication::translate("ScoreLines",
                                       "Csound's line events cannot take the score line \"%1\" "
                                       "(a score loop, or a string that is not closed): not "
                                       "sent.\n")
        .arg(line.trimmed());
}
