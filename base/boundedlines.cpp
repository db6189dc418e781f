#include "base/boundedlines.h"

#include "base/utf8.h"

#include <algorithm>

namespace {

// The characters of `text` that write over those of `line` from `at` (as many as there are of
// either): how many bytes of each they take.
std::pair<qsizetype, qsizetype> overlap(const char *text, qsizetype length, const QByteArray &line,
                                        qsizetype at)
{
    qsizetype taken = 0;
    qsizetype over = at;
    while (taken < length && over < line.size()) {
        taken += static_cast<qsizetype>(
            utf8CharacterLength(text + taken, static_cast<std::size_t>(length - taken)));
        over += static_cast<qsizetype>(utf8CharacterLength(
            line.constData() + over, static_cast<std::size_t>(line.size() - over)));
    }
    return {taken, over - at};
}

// The longest start of `bytes`, at most `limit` of them, that ends between two characters.
qsizetype wholeStart(const char *bytes, qsizetype limit)
{
    return static_cast<qsizetype>(wholeUtf8Length(bytes, static_cast<std::size_t>(limit)));
}

} // namespace

BoundedLines::BoundedLines(int lineLimit)
    : m_limit(std::max(lineLimit, maxLineBytes))
{}

QByteArray BoundedLines::boundedLine(const QByteArray &line)
{
    return boundedLine(line, line.size());
}

QByteArray BoundedLines::boundedLine(const QByteArray &start, qsizetype fullBytes, qsizetype limit)
{
    // Whole only when the start holds all of it: a line written over with narrower
    // characters after a carriage return may fit the limit again, but the bytes past the
    // start it kept were only counted.
    if (fullBytes <= limit && start.size() == fullBytes)
        return start;
    const QByteArray note = " [... cut: the line has " + QByteArray::number(fullBytes) + " bytes]";
    const qsizetype room = std::min(start.size(), limit - note.size());
    return start.left(wholeStart(start.constData(), room)) + note;
}

QByteArray BoundedLines::take(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *data = bytes.constData();
    QByteArray lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        write(data + from, i - from);
        from = i + 1;
        if (data[i] == '\r') {
            m_at = 0; // what follows writes over the line from its start
            continue;
        }
        lines += boundedLine(m_line, m_lineBytes, m_limit);
        lines += '\n';
        clear();
    }
    write(data + from, bytes.size() - from);
    return lines;
}

QByteArray BoundedLines::takeRest()
{
    if (m_lineBytes == 0) {
        clear();
        return QByteArray();
    }
    QByteArray rest = boundedLine(m_line, m_lineBytes, m_limit) + '\n';
    clear();
    return rest;
}

QByteArray BoundedLines::heldLine() const
{
    return boundedLine(m_line, m_lineBytes, maxLineBytes);
}

void BoundedLines::clear()
{
    m_line.clear();
    m_lineBytes = 0;
    m_at = 0;
}

void BoundedLines::write(const char *text, qsizetype length)
{
    if (length <= 0)
        return;
    if (m_at < m_line.size()) {
        // Over the start kept, character for character, in one edit: whatever the widths of
        // the characters, it costs no more than the start kept.
        const auto [taken, over] = overlap(text, length, m_line, m_at);
        m_line.replace(m_at, over, text, taken);
        m_lineBytes += taken - over;
        m_at += taken;
        text += taken;
        length -= taken;
        if (m_line.size() > m_limit) // wider characters: the start kept stays within the limit
            m_line.truncate(wholeStart(m_line.constData(), m_limit));
        if (length == 0)
            return;
    }
    if (m_at < m_lineBytes) {
        // Past the start kept, over text only counted: each byte written stands for one.
        m_at += length;
        m_lineBytes = std::max(m_lineBytes, m_at);
        return;
    }
    // At the line's end. Past the limit only the size counts: the cut line keeps no more than
    // its start.
    if (m_at == m_line.size()) {
        const qsizetype room = m_limit - m_line.size();
        m_line.append(text, length <= room ? length : wholeStart(text, room));
    }
    m_lineBytes += length;
    m_at = m_lineBytes;
}
