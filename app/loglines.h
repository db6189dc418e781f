#pragma once

#include <QByteArray>
#include <QString>

/// Text that reaches the log file in pieces (Csound's messages: a piece may hold several lines,
/// or a part of one) made into the file's lines: each in UTF-8, ended by the line end the text
/// carried and no other, and no longer than a debug line (AppLogging::boundedLine). A line
/// not ended yet is held until its end arrives, so that a debug line never cuts into it; of a
/// long one only its start is held. Not thread-safe: its one owner uses it.
class LogLines
{
public:
    /// The lines that `text` ends, ready to be written (empty when it ends none); what
    /// follows the last line end is held.
    QByteArray take(const QString &text);
    /// The line held, cut like the others and ended, for a file about to close; empty when
    /// none is held. Nothing is held afterwards.
    QByteArray takeRest();
    /// Drops the line held.
    void clear();

private:
    void hold(const char *text, qsizetype length);

    QByteArray m_line;         // the start of the line not ended yet, maxLineBytes at most
    qsizetype m_lineBytes = 0; // that line's full size so far
};
