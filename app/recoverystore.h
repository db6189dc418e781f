#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <limits>
#include <map>
#include <optional>

class QObject;

/// The recovery copies of the documents not saved, on disk. Each running instance of the
/// program keeps its copies in a folder of its own (mode 0700) inside a root folder of the
/// user's data, one file a document (mode 0600), each written through a temporary file and a
/// rename, so that a copy is always whole: the old one or the new one. The root is a folder of
/// the user's own, never a link: no folder elsewhere is written into or has its mode changed.
/// The instance holds a lock (flock) on a file of its folder while it lives; the kernel lets go
/// of it however the process ends, so a folder whose lock is free holds the copies of an
/// instance that ended without a quit that asks (a crash, `kill -9`, a power cut, a quit on a
/// signal): its leftovers, offered at the next start by one instance at a time. Copies are
/// written and removed on a worker thread of the store's own, in the order asked; of several
/// writes of one copy waiting, the last goes. Every name the store makes is short and of a
/// fixed form, whatever the document's name. GUI thread only, except keepsCopies().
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
        qint64 size = 0; // of the copy's file, in bytes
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
    /// Makes a copy leftovers() listed copy `id` of this store as it stands: it moves into this
    /// instance's folder, where the next write of `id` replaces it, so that it is on disk until
    /// its replacement is. Call before any write of `id`. False when it cannot be moved: it
    /// stays where it is, to be offered again.
    [[nodiscard]] bool adopt(int id, const Copy &copy);
    /// Waits until every write and removal asked has been done.
    void waitForWrites();
    /// True when copy `id` is on disk as last asked (call after waitForWrites()): false when
    /// it was never written, removed, or its last write failed.
    bool isKept(int id) const;
    /// From now on `report` is called on `context`'s thread, queued, each time copies stop
    /// being kept (with the problem, as the terminal's warning says it) and each time one is
    /// kept again after that (with an empty problem). `context` outlives the store.
    void setReporter(QObject *context, std::function<void(const QString &problem)> report);
    /// The end of a quit that asked: waits for the worker, removes this instance's folder when
    /// it holds no copy any more and lets go of its lock. Later writes make a new folder.
    void close();

    /// The copies of ended instances, oldest change first (none while another instance offers
    /// them). Until releaseLeftovers() this store holds one lock of the root, so that no other
    /// instance starting meanwhile offers them too; it holds nothing for each folder. Copies
    /// that cannot be read are left out, and left where they are.
    QList<Copy> leftovers();
    /// The header of the copy at `path` (and its file's size, when asked); false when it is no
    /// copy of ours.
    [[nodiscard]] static bool readHeader(const QString &path, Header *header,
                                         qint64 *size = nullptr);
    /// The text of the copy at `path`; false when it cannot be read whole or its file holds
    /// more than `maxBytes`.
    [[nodiscard]] static bool readText(const QString &path, QString *text,
                                       qint64 maxBytes = std::numeric_limits<qint64>::max());
    /// Removes a copy leftovers() listed; false when it could not be removed.
    bool discard(const Copy &copy);
    /// Removes from the folders leftovers() listed what writes cut short left there (temporary
    /// files of no worth), and the folders that hold no copy any more; lets go of the root's
    /// lock. The copies left are offered again at a later start.
    void releaseLeftovers();

private:
    struct Pending
    {
        std::optional<Header> header; // none: a removal
        std::function<QString()> makeText;
    };
    /// Makes this instance's folder and takes its lock; false when it cannot (reported).
    bool openFolder();
    /// Worker: does what waits, one copy at a time, until nothing does.
    void drain();
    void writeNow(int id, const Header &header, const std::function<QString()> &makeText);
    void removeNow(int id);
    QString copyPath(int id) const;
    /// Copies cannot be kept: says so on the terminal and to the reporter, and why, unless it
    /// was said since the last copy written.
    void reportProblem(const QString &problem);
    /// A copy was written: after a problem, says that copies are kept again.
    void reportKept();

    QString m_root;
    int m_lastId = 0;
    // Written on the GUI thread before the worker starts, read by it after (the pool's start
    // orders the two).
    QString m_folder;
    int m_folderDescriptor = -1;         // this instance's folder, which every write goes through
    int m_lock = -1;                     // the descriptor holding this instance's lock
    int m_offerLock = -1;                // the root's lock while leftovers are offered
    QList<QByteArray> m_leftoverFolders; // the names of the folders leftovers() listed
    mutable QMutex m_mutex;              // the fields below, between the GUI thread and the worker
    QObject *m_reportContext = nullptr;
    std::function<void(const QString &)> m_report;
    std::map<int, Pending> m_pending;
    QSet<int> m_onDisk;
    bool m_draining = false;
    bool m_failing = false; // a problem was reported since the last copy written
    QThreadPool m_worker;   // last: its thread ends before the fields it uses
};
