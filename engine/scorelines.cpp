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
    // Csound takes a text only up to its first NUL: the line would lose its end, and the
    // lines after it in the same part would be lost without a word.
    if (line.contains(QChar(0)))
        return false;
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
            // In a string a backslash escapes a quote only; before any other character it is
            // a character of the string itself ("a\\" ends in an escaped quote).
            if (c == QLatin1Char('\\') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
        } else if (c == QLatin1Char(';')) {
            break; // no field holds it: the reader skips the rest of the line as an error
        } else if (c == QLatin1Char('"')) {
            inString = true;
        }
    }
    return !inString;
}

QString refusedScoreLineMessage(const QString &line)
{
    QString shown = line.trimmed();
    if (shown.contains(QChar(0))) {
        // A NUL would end the console's line too: each shows as the symbol for it.
        shown.replace(QChar(0), QChar(0x2400));
        return QCoreApplication::translate("ScoreLines",
                                           "Csound's line events cannot take the score line "
                                           "\"%1\" (a NUL character, shown as %2, would end "
                                           "the text there): not sent.\n")
            .arg(shown, QString(QChar(0x2400)));
    }
    if (shown.startsWith(QLatin1Char('{')))
        return QCoreApplication::translate("ScoreLines",
                                           "Csound's line events cannot take the score line "
                                           "\"%1\" (a score loop): not sent.\n")
            .arg(shown);
    return QCoreApplication::translate("ScoreLines",
                                       "Csound's line events cannot take the score line \"%1\" "
                                       "(a string that is not closed; a backslash escapes only a "
                                       "quote): not sent.\n")
        .arg(shown);
}
