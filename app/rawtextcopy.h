#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class QTextDocument;

/// Copies of the raw text of some documents (as QTextDocument::toRawText() gives it), taken a
/// slice at a time, so that a large document costs no long turn of the event loop. It follows
/// their edits all along: what a document holds unchanged since the last copy is taken from
/// that copy (one move of its characters), only what was edited from the document itself; and
/// a copy under way takes in the edits made meanwhile, so that, once done, it is the document's
/// text as it stands then. A single line is copied whole within a slice. GUI thread only.
class RawTextCopy : public QObject
{
    Q_OBJECT
public:
    /// Follows the edits of `documents`; no copy taken yet.
    explicit RawTextCopy(const QList<QTextDocument *> &documents, QObject *parent = nullptr);

    /// The documents copied, in the order given.
    QList<QTextDocument *> documents() const;
    /// False once one of the documents is gone.
    bool isValid() const;
    /// Starts a copy of every document (one under way goes on).
    void start();
    /// True while a copy is under way: started, not every text taken.
    bool isTaking() const;
    /// True while a copy is under way and every text not taken yet is whole (an edit may make
    /// it false again).
    bool isDone() const;
    /// Copies on, a step at least, then for about `budgetNs` of the GUI thread's time at most
    /// (a long line takes longer); true once done.
    bool copySlice(qint64 budgetNs);
    /// The raw text of `document`, once done; its edits are followed on, for the next copy.
    QString take(QTextDocument *document);
    /// The copies take() no longer needs, given away: freeing the text of a large document
    /// holds the thread that does it for a while.
    QList<QString> releaseSpent() { return std::exchange(m_spent, {}); }
    /// Drops the copy under way, if any.
    void cancel();

private:
    /// A part of a document's text: characters of the last copy taken (`offset` into it), or,
    /// with `offset` -1, the document's own characters there.
    struct Piece
    {
        int offset = -1;
        int length = 0;
    };
    struct Text
    {
        QPointer<QTextDocument> document;
        QString previous;          // the last copy taken
        bool taking = false;       // a copy is under way
        QString text;              // under way: the document's raw text up to `copied`
        int copied = 0;            // the first position not copied yet
        std::vector<Piece> pieces; // the document's text from `copied` on
    };
    void onContentsChange(Text &copy, int position, int removed, int added);
    /// Copy `copy` follows its document's text no longer: it is taken from the document anew.
    static void resetToDocument(Text &copy);
    std::vector<Text> m_texts; // made once: the connections hold their elements' addresses
    QList<QString> m_spent;
};
