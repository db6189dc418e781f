#include "wordindex.h"

#include "document/documentlogging.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// One slice of the background reading, in nanoseconds. A key due meanwhile waits behind all the
// zero timers due in the same turn of the event loop, this one and the highlighter's slice
// among them: half a millisecond each keeps that wait short.
constexpr qint64 sliceNs = 500000;
// What a completion may spend on lines the background has not reached yet.
constexpr qint64 askBudgetNs = 8000000;

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    // The blanks of a regular expression's \s (ASCII only).
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case '+':
    case '-':
    case '*':
    case '/':
    case '=':
    case '#':
    case '&':
    case ',':
    case '"':
    case '\'':
    case '|':
    case '[':
    case ']':
    case '(':
    case ')':
    case '<':
    case '>':
    case '.':
    case ';':
    case ':':
    case '^':
        return true;
    default:
        return false;
    }
}

} // namespace

WordIndex::WordIndex(QTextDocument *document, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        readStaleLines(sliceNs);
        scheduleReading();
    });
    setDocument(document);
}

WordIndex::~WordIndex() = default;

void WordIndex::setDocument(QTextDocument *document)
{
    if (document == m_document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        // A document reports its changes only once it has a layout (an editor gives it one).
        document->documentLayout();
        connect(document, &QTextDocument::contentsChange, this, &WordIndex::onContentsChange);
    }
    resetLines();
}

void WordIndex::splitWords(QStringView line, QStringList &words)
{
    qsizetype start = 0;
    const qsizetype size = line.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !isSeparator(line.at(i)))
            continue;
        if (i > start)
            words.append(line.mid(start, i - start).toString());
        start = i + 1;
    }
}

QStringList WordIndex::words()
{
    readStaleLines(askBudgetNs);
    scheduleReading();
    if (m_wordsChanged) {
        m_listed.clear();
        m_listed.reserve(qsizetype(m_counts.size()));
        for (const auto &entry : m_counts)
            m_listed.append(entry.first);
        m_wordsChanged = false;
    }
    return m_listed;
}

void WordIndex::resetLines()
{
    m_lines.assign(std::size_t(m_document ? m_document->blockCount() : 0), Line{});
    m_staleLines = int(m_lines.size());
    m_firstStale = 0;
    m_counts.clear();
    m_wordsChanged = true;
    scheduleReading();
}

void WordIndex::onContentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed)
    // The blocks from the one holding `position` to the one holding its end now replace as
    // many old lines as the block count tells; lines outside that range kept their text.
    // (The highlighter's colouring reports its lines here too, as removed and added again.)
    const int newCount = m_document->blockCount();
    const int oldCount = int(m_lines.size());
    const QTextBlock firstBlock = m_document->findBlock(position);
    const QTextBlock lastBlock = m_document->findBlock(position + added);
    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : newCount - 1;
    const int last = lastBlock.isValid() ? lastBlock.blockNumber() : newCount - 1;
    const int newSpan = last - first + 1;
    const int oldSpan = newSpan - (newCount - oldCount);
    if (first < 0 || newSpan < 1 || oldSpan < 1 || first + oldSpan > oldCount) {
        qCDebug(lcDocument) << "WordIndex: a change the line count does not explain, lines"
                            << oldCount << "to" << newCount << "at" << position << added;
        resetLines();
        return;
    }
    const auto begin = m_lines.begin() + first;
    if (oldSpan == newSpan) {
        // Same lines: they keep their reading until it is read again (the colouring's reports
        // then cost a hash of the text, not a new split).
        for (auto line = begin; line != begin + newSpan; ++line) {
            if (!line->stale) {
                line->stale = true;
                ++m_staleLines;
            }
        }
    } else {
        for (auto line = begin; line != begin + oldSpan; ++line) {
            removeWords(line->words);
            if (line->stale)
                --m_staleLines;
        }
        const auto at = m_lines.erase(begin, begin + oldSpan);
        m_lines.insert(at, std::size_t(newSpan), Line{});
        m_staleLines += newSpan;
    }
    m_firstStale = std::min(m_firstStale, std::size_t(first));
    scheduleReading();
}

void WordIndex::readStaleLines(qint64 budgetNs)
{
    if (m_staleLines == 0 || !m_document)
        return;
    while (m_firstStale < m_lines.size() && !m_lines[m_firstStale].stale)
        ++m_firstStale;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlockByNumber(int(m_firstStale));
    for (std::size_t index = m_firstStale; index < m_lines.size() && block.isValid();
         ++index, block = block.next()) {
        if (!m_lines[index].stale)
            continue;
        readLine(index, block.text());
        m_firstStale = index + 1;
        if (m_staleLines == 0 || (budgetNs >= 0 && clock.nsecsElapsed() >= budgetNs))
            return;
    }
    if (m_staleLines != 0) {
        qCDebug(lcDocument) << "WordIndex:" << m_staleLines << "stale lines past the text";
        resetLines();
    }
}

void WordIndex::readLine(std::size_t index, const QString &text)
{
    Line &line = m_lines[index];
    line.stale = false;
    --m_staleLines;
    const size_t textHash = qHash(text);
    if (line.read && line.textHash == textHash)
        return;
    QStringList words;
    splitWords(text, words);
    removeWords(line.words);
    addWords(words);
    line.words = std::move(words);
    line.textHash = textHash;
    line.read = true;
}

void WordIndex::addWords(const QStringList &words)
{
    for (const QString &word : words) {
        int &count = m_counts[word];
        if (count++ == 0)
            m_wordsChanged = true;
    }
}

void WordIndex::removeWords(const QStringList &words)
{
    for (const QString &word : words) {
        const auto found = m_counts.find(word);
        if (found == m_counts.end())
            continue;
        if (--found->second == 0) {
            m_counts.erase(found);
            m_wordsChanged = true;
        }
    }
}

void WordIndex::scheduleReading()
{
    if (m_staleLines > 0 && !m_timer.isActive())
        m_timer.start();
    else if (m_staleLines == 0)
        m_timer.stop();
}
