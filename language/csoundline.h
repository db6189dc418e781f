#pragma once

#include <QList>
#include <QString>

/// What a Csound line begins or ends inside: code, a "/* */" comment or a "{{ }}" string, the
/// two that may run on into the next lines.
enum class CsoundLineState { Code, Comment, BraceString };

/// A piece of a Csound line that is no code: a string with its quotes or braces, a "/* */"
/// comment with its marks, or the comment from ";" or "//" to the end of the line. A plain
/// record.
struct CsoundLinePiece
{
    enum Kind { String, BlockComment, LineComment };
    Kind kind = String;
    int start = 0;          ///< index of its first character in the line (0 when it began before)
    int length = 0;         ///< up to and including its closing mark, or to the end of the line
    bool continued = false; ///< it began on an earlier line
    bool closed = false;    ///< its closing mark is on the line (never for a line comment)

    int end() const { return start + length; }
};

/// Reads one line of Csound text as Csound reads it, from the state the line begins in, and
/// returns the state its end leaves: a ";" or "//" starts a comment to the end of the line and
/// "/*" one to the next "*/", except inside a string, where they are text; a string runs from
/// '"' to the next '"' that no backslash escapes (or to the end of the line), and with
/// `braceStrings` (the orchestra) also from "{{" to the next "}}", across lines. Inside a
/// comment no quote counts. The strings and comments found are appended to `pieces` in the
/// order of the line when it is not null. Any thread.
CsoundLineState readCsoundLine(const QString &text, CsoundLineState state, bool braceStrings,
                               QList<CsoundLinePiece> *pieces = nullptr);

/// The piece a place between two characters of the line lies inside (after its opening mark,
/// or anywhere from the start of a piece continued from an earlier line, and before its
/// closing mark, or at the end of a piece that runs on past the line), or null when the place
/// lies in code. `position` 0 is the line's start.
const CsoundLinePiece *csoundPieceAt(const QList<CsoundLinePiece> &pieces, int position);
