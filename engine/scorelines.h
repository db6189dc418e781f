#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// What one control cycle hands Csound as score text at most: Csound's line-event buffer
/// holds 32 KB, and text that must grow it is written one byte past its end (the line feed
/// it adds to a line without one). A single line longer than this is refused.
inline constexpr int maxEventBytesPerCycle = 16384;

/// The score lines one control cycle hands Csound from the texts queued so far. Csound's cost
/// for the notes that start in one cycle grows faster than their number (each new note looks
/// through its instrument's instances: here 128 short notes took 2 ms, 1,024 about 50), and a
/// stop waits for the cycle in progress: a flood of texts goes this many lines a cycle.
inline constexpr int maxEventLinesPerCycle = 128;

/// The most lines of one text that still go whole, in one cycle of their own: a phrase that
/// must start together. A longer text goes in parts of maxEventLinesPerCycle lines.
inline constexpr int maxTextLinesPerCycle = 1024;

/// A run of score lines that go to Csound in one control cycle, in one piece: each line
/// ended by its line feed.
struct ScorePart
{
    QByteArray text;
    int lines = 0;
};

/// Score text cut into the parts Csound's line events take. Any thread.
struct ScoreLines
{
    /// The text's lines that are not blank, in UTF-8 (a string field keeps every
    /// character), each ended by its line feed, a carriage return before it dropped (Csound
    /// reads a score line only up to its line end), in order: one part when they hold at most
    /// maxEventBytesPerCycle bytes and maxTextLinesPerCycle lines, else parts of at most
    /// maxEventBytesPerCycle bytes and maxEventLinesPerCycle lines.
    QList<ScorePart> parts;
    /// The size (UTF-8 bytes without the line feed) of each line left out as longer than
    /// maxEventBytesPerCycle.
    QList<qsizetype> tooLong;
    /// Each line left out because Csound's line events cannot take it: a score loop (a line
    /// that begins with "{", whose reader then takes every later line) or a string that the
    /// line does not close, on which the reader ends the program, and a line holding a NUL,
    /// where Csound would end the text.
    QStringList refused;
};

/// Cuts score text into parts for Csound. Any thread.
ScoreLines splitScoreLines(const QString &text);

/// The console's line for a line of ScoreLines::refused, saying why (a NUL shown as U+2400).
/// Any thread.
QString refusedScoreLineMessage(const QString &line);

/// Whether Csound's line events can take the score line (without its line end): false for
/// a line that holds a NUL, whose first character that is not blank is "{", or that opens a
/// string ('"') before any ";" and does not close it. As Csound 6.18's line events read a
/// string, a "\" in it escapes only a '"' after it: "a\\" is not closed. Any thread.
bool isSafeScoreLine(QStringView line);

/// The share of queued score text that one control cycle sends: parts are admitted, oldest
/// first, while their bytes fit in maxEventBytesPerCycle and their lines in
/// maxEventLinesPerCycle (the first always, a whole text of up to maxTextLinesPerCycle lines
/// too). Costs nothing to make: the performance thread makes one a cycle.
class CycleEventBudget
{
public:
    /// Whether a part of the given bytes and lines still goes this cycle (counted if so).
    bool admit(qsizetype bytes, int lines)
    {
        if (m_parts > 0
            && (m_used + bytes > maxEventBytesPerCycle || m_lines + lines > maxEventLinesPerCycle))
            return false;
        m_used += bytes;
        m_lines += lines;
        ++m_parts;
        return true;
    }

private:
    qsizetype m_used = 0;
    int m_lines = 0;
    int m_parts = 0;
};
