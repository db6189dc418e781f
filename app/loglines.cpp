/*
 * Joins text pieces into whole log lines, carrying the unfinished one from call to call in m_line
 * and its full size in m_lineBytes.
 */
#include "app/loglines.h"

#include "app/applogging.h"

#include <algorithm>

QByteArray LogLines::take(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray lines;
    qsizetype from = 0;
    // With "ab" held, "c\nd" returns "abc\n" and leaves "d" held.
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', from)) {
        hold(bytes.constData() + from, end - from);
        lines += AppLogging::boundedLine(m_line, m_lineBytes);
        lines += '\n';
        m_line.clear();
        m_lineBytes = 0;
        from = end + 1;
    }
    hold(bytes.constData() + from, bytes.size() - from);
    return lines;
}

QByteArray LogLines::takeRest()
{
    if (m_lineBytes == 0)
        return QByteArray();
    QByteArray rest = AppLogging::boundedLine(m_line, m_lineBytes) + '\n';
    clear();
    return rest;
}

void LogLines::clear()
{
    m_line.clear();
    m_lineBytes = 0;
}

void LogLines::hold(const char *text, qsizetype length)
{
    // Past the limit only the size counts: the cut line keeps no more than its start.
    const qsizetype room = std::max<qsizetype>(0, AppLogging::maxLineBytes - m_line.size());
    // At the limit room is 0 and nothing is appended, yet the length still counts, so
    // boundedLine() gets the line's real size.
    m_line.append(text, std::min(length, room));
    m_lineBytes += length;
}
