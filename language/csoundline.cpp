#include "csoundline.h"

namespace {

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

/// A piece that begins at `start` and ends with the mark `close` searched from `from`:
/// appended, and the index after that mark returned; without the mark on the line it runs to
/// the line's end and -1 is returned (the piece goes on in the next line).
int readPieceTo(const QString &text, int start, int from, QLatin1String close,
                CsoundLinePiece::Kind kind, bool continued, QList<CsoundLinePiece> *pieces)
{
    const int mark = int(text.indexOf(close, from));
    const int end = mark < 0 ? int(text.size()) : mark + int(close.size());
    addPiece(pieces, kind, start, end, continued, mark >= 0);
    return mark < 0 ? -1 : end;
}

} // namespace

CsoundLineState readCsoundLine(const QString &text, CsoundLineState state, bool braceStrings,
                               QList<CsoundLinePiece> *pieces)
{
    const QLatin1String commentEnd("*/");
    const QLatin1String braceEnd("}}");
    const int length = int(text.size());
    int i = 0;
    // A comment or a brace string carried over from the line before.
    if (state == CsoundLineState::Comment) {
        i = readPieceTo(text, 0, 0, commentEnd, CsoundLinePiece::BlockComment, true, pieces);
        if (i < 0)
            return CsoundLineState::Comment;
    } else if (state == CsoundLineState::BraceString && braceStrings) {
        i = readPieceTo(text, 0, 0, braceEnd, CsoundLinePiece::String, true, pieces);
        if (i < 0)
            return CsoundLineState::BraceString;
    }

    while (i < length) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < length ? text.at(i + 1) : QChar();
        if (c == QLatin1Char(';') || (c == QLatin1Char('/') && next == QLatin1Char('/'))) {
            addPiece(pieces, CsoundLinePiece::LineComment, i, length, false, false);
            return CsoundLineState::Code;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            i = readPieceTo(text, i, i + 2, commentEnd, CsoundLinePiece::BlockComment, false,
                            pieces);
            if (i < 0)
                return CsoundLineState::Comment;
            continue;
        }
        if (braceStrings && c == QLatin1Char('{') && next == QLatin1Char('{')) {
            i = readPieceTo(text, i, i + 2, braceEnd, CsoundLinePiece::String, false, pieces);
            if (i < 0)
                return CsoundLineState::BraceString;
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
