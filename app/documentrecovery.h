#pragma once

#include "app/recoverystore.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class DocumentPage;
class Tonelith;

/// Keeps a recovery copy (RecoveryStore) of each document of the window that is not saved:
/// modified, or an untitled document whose text lives only in its run file. A document's text
/// is taken, on the GUI thread, as Save takes it, once its edits have paused for interval()
/// (while they go on, maxDelayMs after the first edit not copied yet at most), and written by
/// the store's worker. Its copy goes when it is saved or closed (the close prompt answered No,
/// a reload, the end of a quit that asks); a quit on a signal keeps every copy. At the start,
/// offer() offers back the copies of instances that ended otherwise. Recovery never writes a
/// user's file. GUI thread only.
class DocumentRecovery : public QObject
{
    Q_OBJECT
public:
    /// The longest a document's first edit not copied yet waits for its copy while the edits
    /// go on.
    static constexpr int maxDelayMs = 10000;

    /// Keeps the copies of `window`'s documents in the store at `root`.
    DocumentRecovery(Tonelith *window, const QString &root);
    ~DocumentRecovery() override;

    /// From now on the changes of `page` are copied. Its file as it is on disk now is the one
    /// the document read.
    void watch(DocumentPage *page);
    /// `page` was written to its file: the file as it is now is the one it holds, and its
    /// copy goes (unless the text still lives only in an untitled document's run file).
    void documentSaved(DocumentPage *page);
    /// A quit on a signal, which saves nothing: every document not saved is copied now, as it
    /// stands, and the writes are waited for; no copy goes from now on.
    void keepAll();
    /// After keepAll(): whether the changes of `page` are on disk, to be offered back.
    bool isKept(DocumentPage *page) const;
    /// The end of a quit that asked, once every document is closed: the instance's folder
    /// goes with its last copy.
    void finish();
    /// Offers back, in one question, the copies of instances that ended without a quit that
    /// asks (a crash, `kill -9`, a signal): Restore opens each as a modified document under
    /// its file's name (an untitled one untitled), the file itself as it is; Discard removes
    /// them; a question closed without an answer keeps them for a later start.
    void offer();

    /// How long the edits of a document pause before its copy is written (1000 ms).
    int interval() const { return m_intervalMs; }
    void setInterval(int ms) { m_intervalMs = ms; }
    /// The clock that dates the changes, in ms since the epoch (tests fix it).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    RecoveryStore *store() { return &m_store; }

private:
    struct Watched
    {
        int id = 0;
        qint64 changedMs = 0; // the last change
        qint64 baseSize = -1; // the file as the document last read or wrote it
        qint64 baseTimeNs = -1;
        bool due = false;    // changed since its copy was last taken
        bool copied = false; // a copy is asked for and not removed
    };
    void onEdited(DocumentPage *page);
    void onPageGone(DocumentPage *page);
    void onTimeout();
    /// Writes or removes the copy of `page` as it stands now.
    void update(DocumentPage *page);
    /// Notes the file of `page` as it is on disk now as the one the document holds.
    void takeBase(DocumentPage *page, Watched &watched);
    /// Opens the copy as a modified document (`untitled`: not under its file's name); false
    /// when it could not (the copy stays).
    bool restore(const RecoveryStore::Copy &copy, bool untitled);

    Tonelith *m_window;
    RecoveryStore m_store;
    QHash<DocumentPage *, Watched> m_pages;
    QTimer m_timer;
    QElapsedTimer m_sinceEdit;     // the last edit of any document
    QElapsedTimer m_sinceFirstDue; // the first edit not copied yet
    int m_intervalMs = 1000;
    std::function<qint64()> m_clock;
    bool m_keeping = false; // keepAll() was called
};
