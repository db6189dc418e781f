/*
 * Asks once, at construction, whether the stream is a terminal; each write then follows that
 * answer.
 */
#include "base/consolecopy.h"

#include <QByteArray>

#include <unistd.h>

ConsoleCopy::ConsoleCopy(std::FILE *stream)
    : m_stream(stream)
    , m_terminal(::isatty(::fileno(stream)) == 1)
{}

bool ConsoleCopy::write(const QString &text)
{
    const QByteArray bytes =
        m_terminal ? text.toLocal8Bit() : QString::fromUtf8(m_lines.take(text)).toLocal8Bit();
    // Off a terminal, "abc" without a line end stays in m_lines: nothing to write, yet success.
    if (bytes.isEmpty())
        return true;
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, m_stream) == size && std::fflush(m_stream) == 0;
}
