#include "engine/scorelines.h"

ScoreLines splitScoreLines(const QString &text)
{
    ScoreLines result;
    ScorePart part;
    const auto close = [&result, &part] {
        if (part.lines > 0)
            result.parts.append(std::move(part));
        part = ScorePart();
    };
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (!isSafeScoreLine(line)) {
            result.refused.append(line.toString());
            continue;
        }
        QByteArray bytes = line.toUtf8();
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        bytes += '\n';
        if (bytes.size() > maxEventBytesPerCycle) {
            result.tooLong.append(bytes.size() - 1);
            continue;
        }
        if (part.text.size() + bytes.size() > maxEventBytesPerCycle
            || part.lines == maxEventLinesPerCycle)
            close();
        part.text += bytes;
        ++part.lines;
    }
    close();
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
