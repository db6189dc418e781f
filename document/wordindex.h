#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>

#include <map>
#include <vector>

class QTextDocument;

/// The words of one text document as completion offers them (split at blanks and operators,
/// repeats removed), kept up to date as the text changes: an edit marks the lines it touched
/// stale, and a zero timer splits the stale lines again a few milliseconds at a time, so a
/// large document never costs one long pass. GUI thread only.
class WordIndex : public QObject
{
    Q_OBJECT
public:
    /// Follows `document` (not owned) from now on; its lines are read in slices.
    explicit WordIndex(QTextDocument *document, QObject *parent = nullptr);
    ~WordIndex() override;

    /// Follows `document` (not owned; may be null) instead of the one followed so far: every
    /// word of the old text is forgotten and the new text is read in slices. The document
    /// followed already: nothing changes. GUI thread.
    void setDocument(QTextDocument *document);

    /// Every word of the text, sorted without regard to case, each once. Lines still stale are
    /// read first for at most a few milliseconds; a line not read by then counts with the
    /// words it had before its change. GUI thread.
    QStringList words();
    /// True when no line waits to be read again.
    bool isUpToDate() const { return m_staleLines == 0; }
    /// Appends the words of `line` to `words`: the runs between blanks and the characters
    /// + - * / = # & , " ' | [ ] ( ) < > . ; : ^ (empty runs skipped).
    static void splitWords(QStringView line, QStringList &words);

private:
    struct Line
    {
        QStringList words;
        size_t textHash = 0; // of the text the words were read from
        bool read = false;   // words and textHash hold a reading
        bool stale = true;   // the text may differ from the reading
    };
    void onContentsChange(int position, int removed, int added);
    /// Marks every line stale and forgets every word (the document changed beyond tracking).
    void resetLines();
    /// Reads stale lines until `budgetNs` nanoseconds have passed (negative: all of them).
    void readStaleLines(qint64 budgetNs);
    void readLine(std::size_t index, const QString &text);
    void addWords(const QStringList &words);
    void removeWords(const QStringList &words);
    void scheduleReading();

    QPointer<QTextDocument> m_document;
    std::vector<Line> m_lines; // one per block of the document, in order
    /// The order of words(): without regard to case, then by code unit.
    struct WordOrder
    {
        bool operator()(const QString &a, const QString &b) const
        {
            const int order = a.compare(b, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a < b;
        }
    };
    // Each word with the number of its occurrences, kept in order: a completion copies the
    // words out without sorting them.
    std::map<QString, int, WordOrder> m_counts;
    int m_staleLines = 0;
    std::size_t m_firstStale = 0; // no stale line comes before this one
    QStringList m_listed;         // m_counts' words, valid unless m_wordsChanged
    bool m_wordsChanged = true;
    QTimer m_timer;
};
