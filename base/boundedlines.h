#pragma once

#include <QByteArray>
#include <QString>

/// Text that comes in pieces (Csound's messages: a piece may hold several lines, or a part of
/// one) made into lines, each in UTF-8, ended by the line end the text carried and no other,
/// and no longer than maxLineBytes: a longer one keeps its start, cut on a character boundary,
/// and a note of its full size. A line not ended yet is held until its end arrives; of a long
/// one only its start is held, so that a piece costs the same however long its line has grown.
/// The log file takes the consoles' text through it, and the consoles hold their unended line
/// in it. Not thread-safe: its one owner uses it.
class BoundedLines
{
public:
    /// The longest line, in bytes, that a console shows or the log file takes (a debug line
    /// included); a longer one is cut there and says its full size.
    static constexpr int maxLineBytes = 2048;

    /// `line` (UTF-8, without its line end) when it fits maxLineBytes; else its start, cut on a
    /// character boundary, and a note of its full size, together maxLineBytes at most.
    static QByteArray boundedLine(const QByteArray &line);
    /// The same for a line of `fullBytes` bytes of which `start` holds the first ones (at least
    /// maxLineBytes of them, or all): what a line kept only in part is written as.
    static QByteArray boundedLine(const QByteArray &start, qsizetype fullBytes);

    /// The lines that `text` ends, ready to be written (empty when it ends none); what
    /// follows the last line end is held.
    QByteArray take(const QString &text);
    /// The line held, cut like the others and ended, for a file about to close; empty when
    /// none is held. Nothing is held afterwards.
    QByteArray takeRest();
    /// The line held as it stands, cut like the others, without a line end; empty when none
    /// is held. Costs the same however long the line has grown.
    QByteArray heldLine() const;
    /// Drops the line held.
    void clear();

private:
    void hold(const char *text, qsizetype length);

    QByteArray m_line;         // the start of the line not ended yet, maxLineBytes at most
    qsizetype m_lineBytes = 0; // that line's full size so far
};
