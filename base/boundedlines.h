#pragma once

#include <QByteArray>
#include <QString>

/// Text that comes in pieces (Csound's messages: a piece may hold several lines, or a part of
/// one) made into lines as a terminal shows them, each in UTF-8, ended by the line end the text
/// carried and no other, and no longer than its limit: a longer one keeps its start, cut on a
/// character boundary, and a note of its full size. A carriage return ("\r") brings the line
/// back to its start, and what follows writes over it character by character (a progress line
/// printed again and again), so a line holds what it shows last; "\r\n" ends a line as "\n"
/// does. A line not ended yet is held until its end arrives; of a long one only its start is
/// held, so that a piece costs the same however long its line has grown. The log file takes
/// the consoles' text through it, the copies of that text for a terminal too, and the consoles
/// hold their unended line in it. Not thread-safe: its one owner uses it.
class BoundedLines
{
public:
    /// The longest line, in bytes, that the log file takes (a debug line included), and the
    /// most of a line not ended yet that a console shows as it grows; a longer one is cut
    /// there and says its full size.
    static constexpr int maxLineBytes = 2048;
    /// The longest ended line, in bytes, that a console shows whole: laying out a longer one
    /// would hold the window for more than about a tenth of a second.
    static constexpr int maxShownLineBytes = 32768;

    /// Lines of at most `lineLimit` bytes (maxLineBytes at least).
    explicit BoundedLines(int lineLimit = maxLineBytes);

    /// `line` (UTF-8, without its line end) when it fits maxLineBytes; else its start, cut on a
    /// character boundary, and a note of its full size, together maxLineBytes at most.
    static QByteArray boundedLine(const QByteArray &line);
    /// The same, at `limit` bytes, for a line of `fullBytes` bytes of which `start` holds the
    /// first ones: what a line kept only in part is written as. A start that is not the whole
    /// line is cut and noted even when the line fits `limit` (one written over with narrower
    /// characters: its bytes past the start kept are not known).
    static QByteArray boundedLine(const QByteArray &start, qsizetype fullBytes,
                                  qsizetype limit = maxLineBytes);

    /// The lines that `text` ends, ready to be written (empty when it ends none); what
    /// follows the last line end is held.
    QByteArray take(const QString &text);
    /// The line held, cut like the others and ended, for a file about to close; empty when
    /// none is held. Nothing is held afterwards.
    QByteArray takeRest();
    /// The line held as it stands, cut at maxLineBytes, without a line end; empty when none
    /// is held. Costs the same however long the line has grown.
    QByteArray heldLine() const;
    /// Drops the line held.
    void clear();

private:
    // Writes text without line ends or returns where the line stands at.
    void write(const char *text, qsizetype length);

    qsizetype m_limit;         // the longest line written, in bytes
    QByteArray m_line;         // the start of the line not ended yet, m_limit bytes at most
    qsizetype m_lineBytes = 0; // that line's full size so far
    // Where the next character goes, in bytes from the line's start: its end, or less after a
    // carriage return; past m_line's end when it is beyond the start kept.
    qsizetype m_at = 0;
};
