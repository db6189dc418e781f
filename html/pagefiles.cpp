#include "html/pagefiles.h"

#include "html/csoundhtmlview.h"
#include "html/htmllogging.h"

#include "base/filereading.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The names of the pages that go into the private folder begin with this; every page file
// name ends with the suffix.
const QString privatePagePrefix = QStringLiteral("html-example-");
const QString pageSuffix = QStringLiteral(".html");
// A leftover is read whole to be recognised: a larger file is left where it is.
constexpr qint64 maxLeftoverBytes = qint64(64) << 20;
// The random part of a unique name, and the names tried before giving up on a folder.
constexpr int uniqueLetters = 6;
constexpr int uniqueAttempts = 64;

// Whether name is prefix, six letters or digits and ".html".
bool isUniqueName(const QString &name, const QString &prefix)
{
    if (name.size() != prefix.size() + uniqueLetters + pageSuffix.size() || !name.startsWith(prefix)
        || !name.endsWith(pageSuffix))
        return false;
    for (int i = prefix.size(); i < prefix.size() + uniqueLetters; ++i) {
        const QChar c = name.at(i);
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// The whole of the open regular file, or a null array when it cannot be read whole.
QByteArray readWhole(int descriptor, qint64 size)
{
    QByteArray bytes;
    return readFromStart(descriptor, size, &bytes) && bytes.size() == size ? bytes : QByteArray();
}

// Removes the file at path when it is a regular file of this user's that no program holds
// (its lock is free) and whose bytes isPage takes: a page an earlier run left. Looks at the
// entry without following a link, and removes it only while the name still stands for the
// file read.
bool removeLeftover(const QString &path, const std::function<bool(const QByteArray &)> &isPage,
                    qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info = {};
    struct stat now = {};
    // The lock goes with the descriptor. A program that still runs holds its page files'
    // locks; a file system without locks refuses the call, and its files stay.
    const bool removed = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)
                         && info.st_uid == ::geteuid() && info.st_size > 0
                         && info.st_size <= maxBytes && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
                         && isPage(readWhole(descriptor, info.st_size))
                         && ::lstat(name.constData(), &now) == 0 && now.st_dev == info.st_dev
                         && now.st_ino == info.st_ino && ::unlink(name.constData()) == 0;
    ::close(descriptor);
    if (removed)
        qCDebug(lcHtml) << "Removed a page file an earlier run left:" << path;
    return removed;
}

} // namespace

bool isLeftoverPageFile(const QString &path, const QByteArray &page)
{
    // Looked at without following a link and read only when it is a regular file of the
    // page's size: a FIFO, a device or a link there is never opened.
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (page.isEmpty() || ::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size != page.size())
        return false;
    // What is there now, should the entry have been replaced since: a link is not followed,
    // a FIFO does not make the open wait.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool same = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)
                      && info.st_size == page.size() && readWhole(descriptor, page.size()) == page;
    ::close(descriptor);
    return same;
}

PageFiles::PageFiles() = default;

PageFiles::~PageFiles()
{
    for (const Held &held : std::as_const(m_held))
        ::close(held.descriptor);
}

void PageFiles::setPrivateFolderSource(std::function<QString()> source)
{
    m_privateFolderSource = std::move(source);
}

QString PageFiles::privateFolder()
{
    const QString folder = m_privateFolderSource ? m_privateFolderSource() : QString();
    if (!folder.isEmpty())
        return folder;
    if (!m_ownFolder)
        m_ownFolder = std::make_unique<QTemporaryDir>();
    return m_ownFolder->isValid() ? m_ownFolder->path() : QString();
}

QString PageFiles::write(const QString &fileName, const QByteArray &page)
{
    // Beside the document, so that the page's relative URLs resolve, unless it comes from the
    // built-in resources or has no file. Whatever has the page file's name there (a file, a
    // link, a FIFO, a device) is the user's or another running program's, unless it is this
    // object's own or an earlier run's, holding what the dock would write now.
    if (!fileName.isEmpty() && !fileName.startsWith(QLatin1String(":/"))) {
        const QFileInfo document(fileName);
        const QString folder = document.absolutePath();
        const QFileInfo folderInfo(folder);
        if (folderInfo.isDir() && folderInfo.isWritable()) {
            const QString hiddenPrefix = QLatin1Char('.') + document.fileName() + QLatin1Char('-');
            removeLeftovers(folder, hiddenPrefix);
            const QString beside = fileName + pageSuffix;
            const auto held = m_held.constFind(beside);
            if (held != m_held.cend()) {
                if (held->page == page && isAsWritten(beside, *held))
                    return beside;
                remove(beside);
            } else {
                const QString copy = heldCopy(folder, hiddenPrefix, page);
                if (!copy.isEmpty())
                    return copy;
                removeLeftover(
                    beside, [&page](const QByteArray &bytes) { return bytes == page; },
                    page.size());
            }
            if (create(beside, page) == 0)
                return beside;
            // Taken, or too long a name: a hidden one beside it keeps the relative URLs.
            const QString hidden = createUnique(folder, hiddenPrefix, page);
            if (!hidden.isEmpty())
                return hidden;
        }
    }
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return QString();
    const QString copy = heldCopy(folder, privatePagePrefix, page);
    if (!copy.isEmpty())
        return copy;
    removeLeftovers(folder, privatePagePrefix);
    return createUnique(folder, privatePagePrefix, page);
}

QString PageFiles::heldCopy(const QString &folder, const QString &prefix,
                            const QByteArray &page) const
{
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it) {
        const QString &path = it.key();
        if (it->page == page && path.size() > folder.size()
            && path.at(folder.size()) == QLatin1Char('/') && path.startsWith(folder)
            && isUniqueName(path.mid(folder.size() + 1), prefix) && isAsWritten(path, *it))
            return path;
    }
    return QString();
}

int PageFiles::create(const QString &path, const QByteArray &page)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor =
        ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return -errno;
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0) {
        const int error = errno;
        ::unlink(name.constData()); // made by this call: ours to take back
        ::close(descriptor);
        return -error;
    }
    // Locked while still empty: another program tells a page being written from a leftover
    // by the lock. A lock held already on a file just made is no state to write into; a file
    // system without locks refuses the call, and the file goes unlocked (nothing removes a
    // file whose lock cannot be taken).
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::unlink(name.constData());
        ::close(descriptor);
        return -EEXIST;
    }
    qint64 done = 0;
    while (done < page.size()) {
        const ssize_t put =
            ::write(descriptor, page.constData() + done, size_t(page.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : EIO;
            ::unlink(name.constData());
            ::close(descriptor);
            return -error;
        }
        done += put;
    }
    m_held.insert(path, Held{page, descriptor, quint64(info.st_dev), quint64(info.st_ino)});
    return 0;
}

QString PageFiles::createUnique(const QString &folder, const QString &prefix,
                                const QByteArray &page)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < uniqueAttempts; ++attempt) {
        QString unique(uniqueLetters, Qt::Uninitialized);
        for (QChar &c : unique)
            c = QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const QString path = folder + QLatin1Char('/') + prefix + unique + pageSuffix;
        const int status = create(path, page);
        if (status == 0)
            return path;
        if (status != -EEXIST)
            return QString(); // too long a name, a full disk: no other name does better
    }
    return QString();
}

void PageFiles::removeLeftovers(const QString &folder, const QString &prefix)
{
    // An earlier run's leftovers are found once per place: later ones come from programs
    // that end while this one runs, and the next run removes those.
    const QString place = folder + QLatin1Char('/') + prefix;
    if (m_searched.contains(place))
        return;
    m_searched.insert(place);
    if (QFile::encodeName(prefix).size() + uniqueLetters + pageSuffix.size() > NAME_MAX)
        return; // no such name fits in a folder
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (isUniqueName(entries.fileName(), prefix))
            removeLeftover(path, isDockPage, maxLeftoverBytes);
    }
}

bool PageFiles::isAsWritten(const QString &path, const Held &held)
{
    struct stat now = {};
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && S_ISREG(now.st_mode)
           && quint64(now.st_dev) == held.device && quint64(now.st_ino) == held.inode
           && ::fstat(held.descriptor, &info) == 0 && info.st_size == held.page.size()
           && readWhole(held.descriptor, held.page.size()) == held.page;
}

void PageFiles::remove(const QString &path)
{
    const auto it = m_held.find(path);
    if (it == m_held.end())
        return;
    const Held held = it.value();
    m_held.erase(it);
    // Removed while still locked: no other program takes it for a leftover meanwhile.
    if (isAsWritten(path, held)) {
        qCDebug(lcHtml) << "Removing page file" << path;
        ::unlink(QFile::encodeName(path).constData());
    }
    ::close(held.descriptor);
}

void PageFiles::removeAll()
{
    const QStringList paths = m_held.keys();
    for (const QString &path : paths)
        remove(path);
}
