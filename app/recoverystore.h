#pragma once

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <optional>

/// The recovery copies of the documents not saved, on disk. Each running instance of the
/// program keeps its copies in a folder of its own (mode 0700) inside a root folder of the
/// user's data, one file a document (mode 0600), each written through a temporary file and a
/// rename, so that a copy is always whole: the old one or the new one. The instance holds a
/// lock (flock) on a file of its folder while it lives; the kernel lets go of it however the
/// process ends, so a folder whose lock is free holds the copies of an instance that ended
/// without a quit that asks (a crash, `kill -9`, a power cut, a quit on a signal): its
/// leftovers, offered at the next start. Copies are written and removed on a worker thread of
/// the store's own, in the order asked; of several writes of one copy waiting, the last goes.
/// GUI thread only, except keepsCopies().
class RecoveryStore
{
public:
    /// What a copy says of its document, besides its text.
    struct Header
    {
        QString fileName;           // the document's file; empty for an untitled document
        qint64 changedMs = 0;       // the time of its last change, ms since the epoch
        int encoding = 0;           // the document's FileEncoding::Kind
        bool byteOrderMark = false; // its file starts with one
        qint64 baseSize = -1;       // the file as the document last read or wrote it: its size
        qint64 baseTimeNs = -1;     // and its modification time, ns since the epoch (-1: none)
    };
    /// A copy found on disk.
    struct Copy
    {
        QString path; // the copy's own file
        Header header;
    };

    /// A store in `root` (the folder is made with the first copy written).
    explicit RecoveryStore(QString root);
    /// Waits for the writes asked and lets go of the locks; the copies stay where they are.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;

    /// The folder of the user's data the program's copies go into (its "recovery" folder in
    /// QStandardPaths::AppDataLocation), or the one setDefaultRoot() gave.
    static QString defaultRoot();
    /// Replaces defaultRoot() for the windows made from now on (tests; empty: the user's).
    static void setDefaultRoot(const QString &root);
    /// True while a store of this process keeps at least one copy on disk. Any thread, a
    /// signal handler too (it reads one lock-free atomic).
    static bool keepsCopies();

    QString root() const { return m_root; }
    /// This instance's folder; empty until the first copy has been written.
    QString folder() const;

    /// A number for a new copy, unique in this store.
    int newId() { return ++m_lastId; }
    /// Writes copy `id` (anew), holding `text`, as soon as the worker is free.
    void write(int id, const Header &header, const QString &text);
    /// The same with the text that `makeText` makes on the worker thread.
    void write(int id, const Header &header, std::function<QString()> makeText);
    /// Removes copy `id`, after the writes asked before.
    void remove(int id);
    /// Waits until every write and removal asked has been done.
    void waitForWrites();
    /// True when copy `id` is on disk as last asked (call after waitForWrites()): false when
    /// it was never written, removed, or its last write failed.
    bool isKept(int id) const;
    /// The end of a quit that asked: waits for the worker, removes this instance's folder when
    /// it holds no copy any more and lets go of its lock. Later writes make a new folder.
    void close();

    /// The copies of ended instances, oldest change first. The folders they are in stay locked
    /// by this store, so that no other instance starting meanwhile offers them too, until
    /// releaseLeftovers(). Copies that cannot be read are left out, and left where they are.
    QList<Copy> leftovers();
    /// The header of the copy at `path`; false when it is no copy of ours.
    [[nodiscard]] static bool readHeader(const QString &path, Header *header);
    /// The text of the copy at `path`; false when it cannot be read whole.
    [[nodiscard]] static bool readText(const QString &path, QString *text);
    /// Removes a copy leftovers() listed; false when it could not be removed.
    bool discard(const Copy &copy);
    /// Removes the folders leftovers() locked that hold no copy any more (with what a write cut
    /// short left there), and lets go of the others, whose copies are offered again at a later
    /// start.
    void releaseLeftovers();

private:
    struct Pending
    {
        std::optional<Header> header; // none: a removal
        std::function<QString()> makeText;
    };
    /// Makes this instance's folder and takes its lock; false when it cannot (said once).
    bool openFolder();
    /// Worker: does what waits, one copy at a time, until nothing does.
    void drain();
    void writeNow(int id, const Header &header, const std::function<QString()> &makeText);
    void removeNow(int id);
    QString copyPath(int id) const;
    /// Says once, on the terminal, that copies cannot be kept, and why.
    void warnOnce(const QString &problem);

    QString m_root;
    int m_lastId = 0;
    // Written on the GUI thread before the worker starts, read by it after (the pool's start
    // orders the two).
    QString m_folder;
    int m_lock = -1;            // the descriptor holding this instance's lock
    QList<int> m_leftoverLocks; // the ended instances' folders leftovers() holds
    QStringList m_leftoverFolders;
    mutable QMutex m_mutex; // the fields below, between the GUI thread and the worker
    std::map<int, Pending> m_pending;
    QSet<int> m_onDisk;
    bool m_draining = false;
    bool m_warned = false;
    QThreadPool m_worker; // last: its thread ends before the fields it uses
};
