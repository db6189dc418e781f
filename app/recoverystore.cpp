#include "app/recoverystore.h"

#include "app/applogging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy's file: this line, a line of JSON (the header), then the text in UTF-8.
const QByteArray copyMagic = QByteArrayLiteral("Tonelith recovery copy 1\n");
const QString copySuffix = QStringLiteral(".copy");
const QString lockName = QStringLiteral("lock");
// The start of a copy's file read for its header: a longer header is no header of ours.
constexpr qint64 maxHeaderBytes = 64 * 1024;

// The copies this process keeps on disk, for the crash handler.
std::atomic<int> copiesOnDisk{0};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

QString &defaultRootOverride()
{
    static QString root;
    return root;
}

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

QString errorText()
{
    return qt_error_string(errno);
}

// Writes all of bytes; false (errno set) when it could not.
bool writeAll(int descriptor, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Opens the regular file `path` of this user for reading, without following a link and
// without waiting for a FIFO; -1 when it is none.
int openOwnFile(const QByteArray &path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Reads up to `limit` bytes of an open file from its start.
QByteArray readUpTo(int descriptor, qint64 limit)
{
    QByteArray bytes;
    char buffer[16384];
    while (bytes.size() < limit) {
        const ssize_t got =
            ::read(descriptor, buffer,
                   static_cast<size_t>(std::min<qint64>(sizeof buffer, limit - bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

QByteArray encodeHeader(const RecoveryStore::Header &header)
{
    QJsonObject object;
    object.insert(QStringLiteral("file"), header.fileName);
    // 64-bit numbers as text: a JSON number holds 53 bits exactly.
    object.insert(QStringLiteral("changed"), QString::number(header.changedMs));
    object.insert(QStringLiteral("encoding"), header.encoding);
    object.insert(QStringLiteral("bom"), header.byteOrderMark);
    object.insert(QStringLiteral("baseSize"), QString::number(header.baseSize));
    object.insert(QStringLiteral("baseTime"), QString::number(header.baseTimeNs));
    return copyMagic + QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The header at the start of a copy's bytes, and where its text starts; false when they are
// no copy of ours.
bool decodeHeader(const QByteArray &bytes, RecoveryStore::Header *header, qsizetype *textStart)
{
    if (!bytes.startsWith(copyMagic))
        return false;
    const qsizetype end = bytes.indexOf('\n', copyMagic.size());
    if (end < 0)
        return false;
    const QJsonDocument json =
        QJsonDocument::fromJson(bytes.mid(copyMagic.size(), end - copyMagic.size()));
    if (!json.isObject())
        return false;
    const QJsonObject object = json.object();
    const auto number = [&object](const char *key, qint64 *value) {
        bool ok = false;
        *value = object.value(QLatin1String(key)).toString().toLongLong(&ok);
        return ok;
    };
    if (!object.value(QStringLiteral("file")).isString() || !number("changed", &header->changedMs)
        || !number("baseSize", &header->baseSize) || !number("baseTime", &header->baseTimeNs))
        return false;
    header->fileName = object.value(QStringLiteral("file")).toString();
    header->encoding = object.value(QStringLiteral("encoding")).toInt();
    header->byteOrderMark = object.value(QStringLiteral("bom")).toBool();
    *textStart = end + 1;
    return true;
}

// A folder of this user's, not a link.
bool isOwnFolder(const QByteArray &path)
{
    struct stat info = {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid();
}

// The names in a folder.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Removes an instance's folder, whose lock the caller holds (so that no other instance reads
// it meanwhile), when it holds no copy: only its lock, or what a write cut short (by a second
// signal) left, a temporary file of no worth.
void removeIfNoCopy(const QString &folder)
{
    for (const QString &name : entriesOf(folder)) {
        if (name != lockName
            && !(name.startsWith(QLatin1Char('.'))
                 && QFile::remove(folder + QLatin1Char('/') + name)))
            return;
    }
    ::unlink(nativeName(folder + QLatin1Char('/') + lockName).constData());
    ::rmdir(nativeName(folder).constData());
}

} // namespace

RecoveryStore::RecoveryStore(QString root)
    : m_root(std::move(root))
{
    m_worker.setMaxThreadCount(1);
}

RecoveryStore::~RecoveryStore()
{
    waitForWrites();
    // Its copies stay, for the next start: this process no longer keeps them.
    copiesOnDisk.fetch_sub(int(m_onDisk.size()));
    releaseLeftovers();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString RecoveryStore::defaultRoot()
{
    if (!defaultRootOverride().isEmpty())
        return defaultRootOverride();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/recovery");
}

void RecoveryStore::setDefaultRoot(const QString &root)
{
    defaultRootOverride() = root;
}

bool RecoveryStore::keepsCopies()
{
    return copiesOnDisk.load(std::memory_order_relaxed) > 0;
}

QString RecoveryStore::folder() const
{
    return m_folder;
}

QString RecoveryStore::copyPath(int id) const
{
    return m_folder + QLatin1Char('/') + QString::number(id) + copySuffix;
}

void RecoveryStore::warnOnce(const QString &problem)
{
    QMutexLocker locker(&m_mutex);
    if (std::exchange(m_warned, true))
        return;
    locker.unlock();
    qWarning().noquote()
        << QStringLiteral("Unsaved changes cannot be kept for recovery: %1").arg(problem);
}

bool RecoveryStore::openFolder()
{
    if (!m_folder.isEmpty())
        return true;
    // The root is made private: a copy holds what the user typed.
    if (!QDir().mkpath(m_root)) {
        warnOnce(QStringLiteral("the folder %1 cannot be made").arg(m_root));
        return false;
    }
    const QByteArray root = nativeName(m_root);
    struct stat info = {};
    if (::stat(root.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || ((info.st_mode & 0777) != 0700 && ::chmod(root.constData(), 0700) != 0)) {
        warnOnce(QStringLiteral("%1 is no private folder of this user").arg(m_root));
        return false;
    }
    QByteArray folder = nativeName(m_root + QStringLiteral("/instance-XXXXXX"));
    if (!::mkdtemp(folder.data())) { // mode 0700
        warnOnce(QStringLiteral("no folder can be made in %1: %2").arg(m_root, errorText()));
        return false;
    }
    const QString folderName = QFile::decodeName(folder);
    const QByteArray lock = nativeName(folderName + QLatin1Char('/') + lockName);
    // Closed at every exec: a program started from here never holds the lock after the end.
    const int descriptor =
        ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        warnOnce(
            QStringLiteral("%1 cannot be locked: %2").arg(QFile::decodeName(lock), errorText()));
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(lock.constData());
        ::rmdir(folder.constData());
        return false;
    }
    // The process's number, for whoever looks into the folder.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    [[maybe_unused]] const bool written = writeAll(descriptor, pid);
    m_lock = descriptor;
    m_folder = folderName;
    qCDebug(lcApp) << "RecoveryStore: the copies of this instance go into" << m_folder;
    return true;
}

void RecoveryStore::write(int id, const Header &header, const QString &text)
{
    write(id, header, [text] { return text; });
}

void RecoveryStore::write(int id, const Header &header, std::function<QString()> makeText)
{
    if (!openFolder())
        return;
    QMutexLocker locker(&m_mutex);
    m_pending[id] = Pending{header, std::move(makeText)};
    if (!std::exchange(m_draining, true))
        m_worker.start([this] { drain(); });
}

void RecoveryStore::remove(int id)
{
    QMutexLocker locker(&m_mutex);
    if (m_folder.isEmpty())
        return; // nothing was ever written
    m_pending[id] = Pending{std::nullopt, {}};
    if (!std::exchange(m_draining, true))
        m_worker.start([this] { drain(); });
}

void RecoveryStore::waitForWrites()
{
    m_worker.waitForDone();
}

bool RecoveryStore::isKept(int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_onDisk.contains(id);
}

void RecoveryStore::drain()
{
    for (;;) {
        QMutexLocker locker(&m_mutex);
        if (m_pending.empty()) {
            m_draining = false;
            return;
        }
        const auto next = m_pending.begin();
        const int id = next->first;
        const Pending pending = std::move(next->second);
        m_pending.erase(next);
        locker.unlock();
        if (pending.header)
            writeNow(id, *pending.header, pending.makeText);
        else
            removeNow(id);
    }
}

void RecoveryStore::writeNow(int id, const Header &header, const std::function<QString()> &makeText)
{
    const QByteArray bytes = encodeHeader(header) + makeText().toUtf8();
    const QByteArray target = nativeName(copyPath(id));
    QByteArray temporary = nativeName(m_folder + QStringLiteral("/.%1.XXXXXX").arg(id));
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    bool done = descriptor >= 0;
    QString problem = done ? QString() : errorText();
    if (done) {
        // On the disk before it takes the copy's name: a power cut leaves the old copy or the
        // new one.
        done = writeAll(descriptor, bytes) && ::fsync(descriptor) == 0;
        if (!done)
            problem = errorText();
        done = ::close(descriptor) == 0 && done;
        done = done && ::rename(temporary.constData(), target.constData()) == 0;
        if (!done) {
            if (problem.isEmpty())
                problem = errorText();
            ::unlink(temporary.constData());
        }
    }
    if (done) {
        // The rename on the disk too.
        const int folder =
            ::open(nativeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    QMutexLocker locker(&m_mutex);
    if (done) {
        if (!m_onDisk.contains(id)) {
            m_onDisk.insert(id);
            copiesOnDisk.fetch_add(1);
        }
        return;
    }
    // The copy there before, if any, is whole but old: it stays, and still counts.
    locker.unlock();
    warnOnce(QStringLiteral("%1 cannot be written: %2").arg(QFile::decodeName(target), problem));
}

void RecoveryStore::removeNow(int id)
{
    const QByteArray path = nativeName(copyPath(id));
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        qCDebug(lcApp) << "RecoveryStore: cannot remove" << copyPath(id) << errorText();
    QMutexLocker locker(&m_mutex);
    if (m_onDisk.remove(id))
        copiesOnDisk.fetch_sub(1);
}

void RecoveryStore::close()
{
    waitForWrites();
    if (m_folder.isEmpty())
        return;
    removeIfNoCopy(m_folder);
    ::close(m_lock);
    m_lock = -1;
    m_folder.clear();
}

QList<RecoveryStore::Copy> RecoveryStore::leftovers()
{
    QList<Copy> copies;
    // The root as openFolder() takes it (a link to a folder is followed); its instance folders
    // only as they are.
    struct stat info = {};
    if (::stat(nativeName(m_root).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        return copies;
    for (const QString &name :
         QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = m_root + QLatin1Char('/') + name;
        if (folder == m_folder || m_leftoverFolders.contains(folder)
            || !isOwnFolder(nativeName(folder)))
            continue;
        // A folder without its lock is no instance's (one that is only being made, say).
        const int lock = ::open(nativeName(folder + QLatin1Char('/') + lockName).constData(),
                                O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            // Held: its instance is running. (A file system without locks refuses the call:
            // nothing there is offered, rather than the copies of an instance that runs.)
            ::close(lock);
            continue;
        }
        m_leftoverLocks.append(lock);
        m_leftoverFolders.append(folder);
        for (const QString &entry : entriesOf(folder)) {
            if (!entry.endsWith(copySuffix) || entry.startsWith(QLatin1Char('.')))
                continue;
            Copy copy;
            copy.path = folder + QLatin1Char('/') + entry;
            if (readHeader(copy.path, &copy.header))
                copies.append(copy);
            else
                qCDebug(lcApp) << "RecoveryStore: not a recovery copy, left as it is:" << copy.path;
        }
    }
    std::stable_sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        return a.header.changedMs < b.header.changedMs;
    });
    return copies;
}

bool RecoveryStore::readHeader(const QString &path, Header *header)
{
    const int descriptor = openOwnFile(nativeName(path));
    if (descriptor < 0)
        return false;
    qsizetype textStart = 0;
    const bool ours =
        decodeHeader(readUpTo(descriptor, maxHeaderBytes + copyMagic.size()), header, &textStart);
    ::close(descriptor);
    return ours;
}

bool RecoveryStore::readText(const QString &path, QString *text)
{
    const int descriptor = openOwnFile(nativeName(path));
    if (descriptor < 0)
        return false;
    struct stat info = {};
    QByteArray bytes;
    const bool read = ::fstat(descriptor, &info) == 0;
    if (read)
        bytes = readUpTo(descriptor, info.st_size);
    ::close(descriptor);
    Header header;
    qsizetype textStart = 0;
    if (!read || bytes.size() != info.st_size || !decodeHeader(bytes, &header, &textStart))
        return false;
    // Not QString::fromUtf8: a text that starts with U+FEFF keeps it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                       | QStringConverter::Flag::ConvertInitialBom);
    *text = decoder.decode(QByteArrayView(bytes).sliced(textStart));
    return true;
}

bool RecoveryStore::discard(const Copy &copy)
{
    return ::unlink(nativeName(copy.path).constData()) == 0 || errno == ENOENT;
}

void RecoveryStore::releaseLeftovers()
{
    for (int i = 0; i < m_leftoverFolders.size(); ++i) {
        removeIfNoCopy(m_leftoverFolders.at(i));
        ::close(m_leftoverLocks.at(i));
    }
    m_leftoverLocks.clear();
    m_leftoverFolders.clear();
}
