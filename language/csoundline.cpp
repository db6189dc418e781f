#include "csoundline.h"

namespace {

/// Where the mark `mark` (two characters) next stands in `text` from `from`, or -1.
int nextMark(const QString &text, int from, QLatin1String mark)
{
    return int(text.indexOf(mark, from));
}

void addPiece(QList<CsoundLinePiece> *pieces, CsoundLinePiece::Kind kind, int start, int end,
              bool continued, bool closed)
{
    if (!pieces)
        return;
    CsoundLinePiece piece;
    piece.kind = kind;
    piece.start = start;
    piece.length = end - start;
    piece.continued = continued;
    piece.closed = closed;
    pieces->append(piece);
}

} // namespace

CsoundLineState readCsoundLine(const QString &text, CsoundLineState state, bool braceStrings,
                               QList<CsoundLinePiece> *pieces)
{
    const int length = int(text.size());
    int i = 0;
    // A comment or a brace string carried over from the line before.
    if (state == CsoundLineState::Comment) {
        const int close = nextMark(text, 0, QLatin1String("*/"));
        if (close < 0) {
            addPiece(pieces, CsoundLinePiece::BlockComment, 0, length, true, false);
            return CsoundLineState::Comment;
        }
        i = close + 2;
        addPiece(pieces, CsoundLinePiece::BlockComment, 0, i, true, true);
    } else if (state == CsoundLineState::BraceString && braceStrings) {
        const int close = nextMark(text, 0, QLatin1String("}}"));
        if (close < 0) {
            addPiece(pieces, CsoundLinePiece::String, 0, length, true, false);
            return CsoundLineState::BraceString;
        }
        i = close + 2;
        addPiece(pieces, CsoundLinePiece::String, 0, i, true, true);
    }

    while (i < length) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < length ? text.at(i + 1) : QChar();
        if (c == QLatin1Char(';') || (c == QLatin1Char('/') && next == QLatin1Char('/'))) {
            addPiece(pieces, CsoundLinePiece::LineComment, i, length, false, false);
            return CsoundLineState::Code;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int close = nextMark(text, i + 2, QLatin1String("*/"));
            if (close < 0) {
                addPiece(pieces, CsoundLinePiece::BlockComment, i, length, false, false);
                return CsoundLineState::Comment;
            }
            addPiece(pieces, CsoundLinePiece::BlockComment, i, close + 2, false, true);
            i = close + 2;
            continue;
        }
        if (braceStrings && c == QLatin1Char('{') && next == QLatin1Char('{')) {
            const int close = nextMark(text, i + 2, QLatin1String("}}"));
            if (close < 0) {
                addPiece(pieces, CsoundLinePiece::String, i, length, false, false);
                return CsoundLineState::BraceString;
            }
            addPiece(pieces, CsoundLinePiece::String, i, close + 2, false, true);
            i = close + 2;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // To the next quote no backslash escapes; a string left open ends with its line.
            int j = i + 1;
            while (j < length && text.at(j) != QLatin1Char('"'))
                j += text.at(j) == QLatin1Char('\\') ? 2 : 1;
            const bool closed = j < length;
            const int end = closed ? j + 1 : length;
            addPiece(pieces, CsoundLinePiece::String, i, end, false, closed);
            i = end;
            continue;
        }
        ++i;
    }
    return CsoundLineState::Code;
}

const CsoundLinePiece *csoundPieceAt(const QList<CsoundLinePiece> &pieces, int position)
{
    for (const CsoundLinePiece &piece : pieces) {
        const bool afterOpening =
            piece.continued ? position >= piece.start : position > piece.start;
        const bool beforeClosing =
            position < piece.end() || (!piece.closed && position == piece.end());
        if (afterOpening && beforeClosing)
            return &piece;
    }
    return nullptr;
}
