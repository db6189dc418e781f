#include "app/rawtextcopy.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The characters copied from a document between two looks at the clock: a few hundred lines.
constexpr int documentCharsAtOnce = 32768;
// The characters moved from the last copy between two looks at the clock.
constexpr int copiedCharsAtOnce = 1 << 18;
// An edit adding more than this to what is copied already is copied again in slices instead.
constexpr int longestPatch = 65536;
// More pieces than this (edits all over the text between two copies): the whole text is taken
// from the document again.
constexpr std::size_t mostPieces = 4096;

// The length of the raw text of `document`: its characters but the last block's separator.
int rawLength(const QTextDocument *document)
{
    return document->characterCount() - 1;
}

// Appends the raw text of [from, to) of `document` (to at most its raw length) to `text`: each
// block's characters, and the separator between two blocks as the document holds it.
void appendRawText(QString *text, const QTextDocument *document, int from, int to)
{
    to = std::min(to, rawLength(document));
    QTextBlock block = document->findBlock(from);
    // Each block's position follows from the one before: finding it costs a walk of a tree.
    for (int start = block.position(); block.isValid() && from < to; block = block.next()) {
        const int separator = start + block.length() - 1;
        if (from < separator) {
            const int end = std::min(to, separator);
            text->append(QStringView(block.text()).mid(from - start, end - from));
            from = end;
        }
        if (from == separator && from < to) {
            text->append(document->characterAt(separator));
            ++from;
        }
        start = separator + 1;
    }
}

template <typename Piece> qint64 lengthOf(const std::vector<Piece> &pieces)
{
    qint64 length = 0;
    for (const Piece &piece : pieces)
        length += piece.length;
    return length;
}

// Splits the pieces at `at` of their text; the index of the first piece from there on.
template <typename Piece> std::size_t splitAt(std::vector<Piece> &pieces, qint64 at)
{
    qint64 start = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (at == start)
            return i;
        const qint64 end = start + pieces[i].length;
        if (at < end) {
            Piece tail = pieces[i];
            const int head = int(at - start);
            pieces[i].length = head;
            tail.length -= head;
            if (tail.offset >= 0)
                tail.offset += head;
            pieces.insert(pieces.begin() + std::ptrdiff_t(i) + 1, tail);
            return i + 1;
        }
        start = end;
    }
    return pieces.size();
}

// The edit of the pieces' text at `at`: `removed` characters give way to `added` of the
// document's own.
template <typename Piece>
void editPieces(std::vector<Piece> &pieces, qint64 at, qint64 removed, qint64 added)
{
    const std::size_t first = splitAt(pieces, at);
    const std::size_t last = splitAt(pieces, at + removed);
    pieces.erase(pieces.begin() + std::ptrdiff_t(first), pieces.begin() + std::ptrdiff_t(last));
    if (added > 0)
        pieces.insert(pieces.begin() + std::ptrdiff_t(first), Piece{-1, int(added)});
    // Neighbours of the document's own make one.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].length == 0)
            continue;
        if (kept > 0 && pieces[i].offset < 0 && pieces[kept - 1].offset < 0)
            pieces[kept - 1].length += pieces[i].length;
        else
            pieces[kept++] = pieces[i];
    }
    pieces.resize(kept);
}

} // namespace

RawTextCopy::RawTextCopy(const QList<QTextDocument *> &documents, QObject *parent)
    : QObject(parent)
    , m_texts(std::size_t(documents.size()))
{
    for (qsizetype i = 0; i < documents.size(); ++i) {
        Text &copy = m_texts[std::size_t(i)];
        copy.document = documents.at(i);
        if (!copy.document)
            continue;
        resetToDocument(copy);
        connect(copy.document, &QTextDocument::contentsChange, this,
                [this, &copy](int position, int removed, int added) {
                    onContentsChange(copy, position, removed, added);
                });
    }
}

QList<QTextDocument *> RawTextCopy::documents() const
{
    QList<QTextDocument *> documents;
    for (const Text &copy : m_texts)
        documents << copy.document.data();
    return documents;
}

bool RawTextCopy::isValid() const
{
    return std::all_of(m_texts.begin(), m_texts.end(),
                       [](const Text &copy) { return !copy.document.isNull(); });
}

void RawTextCopy::start()
{
    for (Text &copy : m_texts) {
        if (copy.taking || !copy.document)
            continue;
        copy.taking = true;
        copy.copied = 0;
        copy.text = QString();
        // Room for what is typed meanwhile.
        copy.text.reserve(rawLength(copy.document) + 4096);
    }
}

bool RawTextCopy::isTaking() const
{
    return std::any_of(m_texts.begin(), m_texts.end(),
                       [](const Text &copy) { return copy.taking; });
}

bool RawTextCopy::isDone() const
{
    return isValid() && isTaking()
           && std::all_of(m_texts.begin(), m_texts.end(),
                          [](const Text &copy) { return !copy.taking || copy.pieces.empty(); });
}

bool RawTextCopy::copySlice(qint64 budgetNs)
{
    if (!isValid())
        return false;
    QElapsedTimer clock;
    clock.start();
    for (Text &copy : m_texts) {
        while (copy.taking && !copy.pieces.empty()) {
            Piece &piece = copy.pieces.front();
            int done = 0;
            if (piece.offset >= 0) {
                done = std::min(piece.length, copiedCharsAtOnce);
                copy.text.append(QStringView(copy.previous).mid(piece.offset, done));
                piece.offset += done;
            } else {
                appendRawText(&copy.text, copy.document, copy.copied,
                              copy.copied + std::min(piece.length, documentCharsAtOnce));
                done = int(copy.text.size()) - copy.copied;
            }
            copy.copied += done;
            piece.length -= done;
            if (piece.length <= 0 || done == 0)
                copy.pieces.erase(copy.pieces.begin());
            if (done == 0 || copy.copied != copy.text.size()) {
                resetToDocument(copy); // the pieces told of more than the document holds
                copy.taking = true;
            }
            if (clock.nsecsElapsed() >= budgetNs)
                return isDone();
        }
    }
    return isDone();
}

QString RawTextCopy::take(QTextDocument *document)
{
    for (Text &copy : m_texts) {
        if (copy.document != document || !copy.taking || !copy.pieces.empty())
            continue;
        // Kept for the next copy, whose text is this one's until the document is edited.
        if (!copy.previous.isEmpty())
            m_spent.append(std::move(copy.previous));
        copy.previous = std::move(copy.text);
        copy.text = QString();
        copy.taking = false;
        copy.copied = 0;
        if (!copy.previous.isEmpty())
            copy.pieces.push_back(Piece{0, int(copy.previous.size())});
        return copy.previous;
    }
    return QString();
}

void RawTextCopy::cancel()
{
    for (Text &copy : m_texts) {
        if (!copy.taking)
            continue;
        // What was copied of it is the document's own text.
        editPieces(copy.pieces, 0, 0, copy.copied);
        copy.text = QString();
        copy.copied = 0;
        copy.taking = false;
    }
}

void RawTextCopy::resetToDocument(Text &copy)
{
    copy.previous = QString();
    copy.text.truncate(0);
    copy.copied = 0;
    copy.taking = false;
    copy.pieces.clear();
    if (copy.document && rawLength(copy.document) > 0)
        copy.pieces.push_back(Piece{-1, rawLength(copy.document)});
}

void RawTextCopy::onContentsChange(Text &copy, int position, int removed, int added)
{
    // An edit of what is not copied yet changes the pieces; one of what is (a colouring reports
    // each line it colours as an edit of the same length) is made in the copy too, or what
    // follows its start is copied again.
    if (position >= copy.copied) {
        editPieces(copy.pieces, position - copy.copied, removed, added);
    } else {
        bool patched = false;
        if (position + removed <= copy.copied && added <= longestPatch) {
            QString inserted;
            appendRawText(&inserted, copy.document, position, position + added);
            patched = inserted.size() == added;
            if (patched) {
                copy.text.replace(position, removed, inserted);
                copy.copied = int(copy.text.size());
            }
        }
        if (!patched) {
            // From `position` on: the characters added, what followed the removed ones up to
            // where the copy had got (copied again), then the pieces past what was removed.
            const qint64 end = qint64(position) + removed;
            editPieces(copy.pieces, 0, std::max<qint64>(0, end - copy.copied), 0);
            editPieces(copy.pieces, 0, 0, added + std::max<qint64>(0, copy.copied - end));
            copy.text.truncate(position);
            copy.copied = position;
        }
    }
    // A report that does not add up (the document's last separator counted in, say), or edits
    // all over the text: it is taken from the document anew.
    if (copy.pieces.size() > mostPieces
        || copy.copied + lengthOf(copy.pieces) != rawLength(copy.document)) {
        const bool taking = copy.taking;
        resetToDocument(copy);
        copy.taking = taking;
    }
}
