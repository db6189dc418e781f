#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

/// Whether the entry at path is a regular file holding exactly page: a page file the dock
/// wrote, as it would write it now. Follows no link and reads no other kind of entry, nor
/// more than page's size. Any thread.
bool isLeftoverPageFile(const QString &path, const QByteArray &page);

/// The page files of the HTML dock. A page goes beside its document, so that its relative
/// URLs resolve: as "<document>.html", or, when that name is taken, as a hidden
/// ".<document>-XXXXXX.html"; where neither can be made, into a private folder. Each file is
/// created new (never through a link or over an entry) and held under an exclusive lock
/// (flock) from its creation until this object removes it or lets go of it, so that another
/// instance of the program can tell it is in use. This object removes only files it wrote
/// itself, and only while they still hold what it wrote; it also removes the leftovers of
/// runs that ended without removing theirs (a signal, a crash): files of those names that no
/// program holds and that hold a page as the dock writes it. GUI thread.
class PageFiles
{
public:
    PageFiles();
    /// Lets go of the files still held without removing them; removeAll() removes them.
    ~PageFiles();
    PageFiles(const PageFiles &) = delete;
    PageFiles &operator=(const PageFiles &) = delete;

    /// Where pages go that cannot go beside their document: source returns a folder of this
    /// user's alone, and is asked at each such page. Without a source, or when it returns an
    /// empty path, a temporary folder made for this object, removed with it.
    void setPrivateFolderSource(std::function<QString()> source);
    /// Writes page as the page file of the document saved as fileName (empty: untitled; ":/"
    /// at the start: a built-in resource) and holds it: its path, empty when it could be
    /// written nowhere. A file this object holds for the document that still holds page is
    /// used again.
    /// First removes the leftovers of earlier runs where the file goes, once per place.
    QString write(const QString &fileName, const QByteArray &page);
    /// Whether this object holds the page file at path.
    bool holds(const QString &path) const { return m_held.contains(path); }
    /// Removes the page file at path when this object holds it and it still holds what was
    /// written (one the user saved over stays); lets go of it either way.
    void remove(const QString &path);
    /// remove() for every page file held.
    void removeAll();

private:
    struct Held
    {
        QByteArray page;
        int descriptor = -1; // open and locked while held
        quint64 device = 0;
        quint64 inode = 0;
    };
    // Creates the page file at path and holds it: 0, or a negative errno (-EEXIST when the
    // name is taken).
    int create(const QString &path, const QByteArray &page);
    // Creates a page file named prefix + six letters + ".html" in folder: its path, or empty.
    QString createUnique(const QString &folder, const QString &prefix, const QByteArray &page);
    // A file held in folder, named prefix + six letters + ".html", still holding page; or empty.
    QString heldCopy(const QString &folder, const QString &prefix, const QByteArray &page) const;
    // Removes the leftovers named prefix + six letters + ".html" in folder, once per place.
    void removeLeftovers(const QString &folder, const QString &prefix);
    // Whether the file at path is still the one held, holding what was written.
    static bool isAsWritten(const QString &path, const Held &held);
    QString privateFolder();

    QHash<QString, Held> m_held;
    QSet<QString> m_searched; // folder + "/" + prefix, searched for leftovers
    std::function<QString()> m_privateFolderSource;
    std::unique_ptr<QTemporaryDir> m_ownFolder;
};
