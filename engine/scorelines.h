#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// What one control cycle hands Csound as score text at most: Csound's line-event buffer
/// holds 32 KB, and text that must grow it is written one byte past its end (the line feed
/// it adds to a line without one). Lines beyond this wait for the next cycle, in order; a
/// single line longer than this is refused.
inline constexpr int maxEventBytesPerCycle = 16384;

/// Score text cut into the lines Csound's line events take. Any thread.
struct ScoreLines
{
    /// Each line that is not blank, in UTF-8 (a string field keeps every character), ended
    /// by its line feed, a carriage return before it dropped: Csound reads a score line only
    /// up to its line end.
    QList<QByteArray> lines;
    /// The size (UTF-8 bytes without the line feed) of each line left out as longer than
    /// maxEventBytesPerCycle.
    QList<qsizetype> tooLong;
};

/// Cuts score text into lines for Csound. Any thread.
ScoreLines splitScoreLines(const QString &text);

/// The share of queued score text that one control cycle sends: lines are admitted, oldest
/// first, while their bytes fit in maxEventBytesPerCycle and their number in the given most
/// (the first always). Costs nothing to make: the performance thread makes one a cycle.
class CycleEventBudget
{
public:
    /// maxLines: the most lines a cycle sends; 0 for as many as the bytes allow.
    explicit CycleEventBudget(int maxLines = 0)
        : m_maxLines(maxLines)
    {}
    /// Whether a line of bytes still goes this cycle (counted if so).
    bool admit(qsizetype bytes)
    {
        if (m_lines > 0
            && (m_used + bytes > maxEventBytesPerCycle
                || (m_maxLines > 0 && m_lines >= m_maxLines)))
            return false;
        m_used += bytes;
        ++m_lines;
        return true;
    }

private:
    qsizetype m_used = 0;
    int m_lines = 0;
    int m_maxLines;
};
