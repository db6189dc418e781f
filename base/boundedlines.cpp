#include "base/boundedlines.h"

#include "base/utf8.h"

#include <algorithm>

QByteArray BoundedLines::boundedLine(const QByteArray &line)
{
    return boundedLine(line, line.size());
}

QByteArray BoundedLines::boundedLine(const QByteArray &start, qsizetype fullBytes)
{
    if (fullBytes <= maxLineBytes)
        return start;
    const QByteArray note = " [... cut: the line has " + QByteArray::number(fullBytes) + " bytes]";
    const qsizetype room = std::min(start.size(), maxLineBytes - note.size());
    const auto end =
        static_cast<qsizetype>(wholeUtf8Length(start.constData(), static_cast<std::size_t>(room)));
    return start.left(end) + note;
}

QByteArray BoundedLines::take(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray lines;
    qsizetype from = 0;
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n', from)) {
        hold(bytes.constData() + from, end - from);
        lines += boundedLine(m_line, m_lineBytes);
        lines += '\n';
        m_line.clear();
        m_lineBytes = 0;
        from = end + 1;
    }
    hold(bytes.constData() + from, bytes.size() - from);
    return lines;
}

QByteArray BoundedLines::takeRest()
{
    if (m_lineBytes == 0)
        return QByteArray();
    QByteArray rest = heldLine() + '\n';
    clear();
    return rest;
}

QByteArray BoundedLines::heldLine() const
{
    return boundedLine(m_line, m_lineBytes);
}

void BoundedLines::clear()
{
    m_line.clear();
    m_lineBytes = 0;
}

void BoundedLines::hold(const char *text, qsizetype length)
{
    // Past the limit only the size counts: the cut line keeps no more than its start.
    const qsizetype room = std::max<qsizetype>(0, maxLineBytes - m_line.size());
    m_line.append(text, std::min(length, room));
    m_lineBytes += length;
}
