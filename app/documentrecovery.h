#pragma once

#include "app/recoverystore.h"
#include "document/textparts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class DocumentPage;
class QLabel;
class RawTextCopy;
class Tonelith;

/// Keeps a recovery copy (RecoveryStore) of each document of the window that is not saved:
/// modified, or an untitled document whose text lives only in its run file. A document's text
/// is taken as Save takes it once its edits have paused for interval() (while they go on,
/// maxDelayMs after the first edit not copied yet at most): on the GUI thread, a slice at a
/// time, what is unchanged since the last copy from that copy (RawTextCopy); the store's worker
/// writes it. A copy is
/// on disk until its replacement is: a newer copy, the document's file saved, or nothing when
/// the user throws the changes away. It goes when its document is saved or closed (the close
/// prompt answered No, a reload, the end of a quit that asks); a quit on a signal keeps every
/// copy. While copies cannot be written the status bar says so, once, until one is written
/// again. At the start, offer() offers back the copies of instances that ended otherwise.
/// Recovery never writes a user's file. GUI thread only.
class DocumentRecovery : public QObject
{
    Q_OBJECT
public:
    /// The longest a document's first edit not copied yet waits for its copy while the edits
    /// go on.
    static constexpr int maxDelayMs = 10000;
    /// The most copies the question at the start names; "and N more" follows.
    static constexpr int namedCopies = 20;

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
    /// its file's name (an untitled one untitled), the file itself as it is, as many as the
    /// document limit allows; Discard removes them; a question closed without an answer keeps
    /// them for a later start, as it keeps those not restored.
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
        bool due = false;              // changed since its copy was last taken
        bool copied = false;           // a copy is asked for (or adopted) and not removed
        RawTextCopy *copier = nullptr; // takes its text for a copy (owned), once one was asked
    };
    void onEdited(DocumentPage *page);
    void onPageGone(DocumentPage *page);
    void onTimeout();
    /// A slice of the texts being taken; the copies of those taken whole are written.
    void onSlice();
    /// Whether `page` needs a copy: modified, or its text only in an untitled run file.
    bool needsCopy(DocumentPage *page) const;
    /// Starts taking the text of `page` for its copy, or removes its copy when it needs none.
    void update(DocumentPage *page);
    /// Writes or removes the copy of `page` as it stands now, its text taken at once.
    void updateNow(DocumentPage *page);
    /// Writes the copy of `page`, its text's parts taken (the editors' text by `rawText`, from
    /// `copier` when given, whose spent copies the worker frees).
    void write(DocumentPage *page, Watched &watched, const RawTextOf &rawText,
               RawTextCopy *copier = nullptr);
    /// Drops the text of `watched` being taken, if any.
    static void stopTaking(Watched &watched);
    /// Notes the file of `page` as it is on disk now as the one the document holds.
    void takeBase(DocumentPage *page, Watched &watched);
    /// The store's report: copies cannot be kept (`problem`), or are again (empty).
    void onKeepingChanged(const QString &problem);
    /// Opens the copy as a modified document (`untitled`: not under its file's name), the copy
    /// becoming the document's own; false when it could not (the copy stays where it is).
    /// `copyTaken` says whether the copy moved to this instance (it then goes with the
    /// document's copy).
    bool restore(const RecoveryStore::Copy &copy, bool untitled, bool *copyTaken);
    /// Restore: the copies opened, as many as the document limit allows; the others stay.
    void restoreAll(const QList<RecoveryStore::Copy> &copies);

    Tonelith *m_window;
    RecoveryStore m_store;
    QHash<DocumentPage *, Watched> m_pages;
    QTimer m_timer;
    QTimer m_slices;           // a slice of the texts being taken, at each turn while there are any
    QElapsedTimer m_sinceEdit; // the last edit of any document
    QElapsedTimer m_sinceFirstDue; // the first edit not copied yet
    int m_intervalMs = 1000;
    std::function<qint64()> m_clock;
    bool m_keeping = false;  // keepAll() was called
    QPointer<QLabel> m_note; // in the status bar while copies cannot be kept
};
