#include "base/filewriting.h"

#include "tests/closedfolder.h"
#include "tests/testing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#if defined(Q_OS_LINUX) && (defined(__x86_64__) || defined(__aarch64__))
#define TRAPS_SYSTEM_CALLS 1
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

namespace {

struct stat statusOf(const QString &path)
{
    struct stat status = {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

bool hardLink(const QString &from, const QString &to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The entries of a folder, hidden ones too, sorted.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// Where the copies of old text go while a file is written in place (the user's own folder).
QString copiesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/saving");
}

// A file name of `count` characters `first`, `first + 1`, ..., then `suffix`.
QString nameOf(char32_t first, int count, const QString &suffix)
{
    QString name;
    for (int i = 0; i < count; ++i) {
        const char32_t c = first + char32_t(i);
        name += QString::fromUcs4(&c, 1);
    }
    return name + suffix;
}

// The child: this program again, which writes a file under a trap (a system call that kills
// it, or fails as a file system would) and says what came of it.
const char childVariable[] = "TONELITH_FILEWRITING_CHILD";
const char childFileVariable[] = "TONELITH_FILEWRITING_FILE";
const char childBytesVariable[] = "TONELITH_FILEWRITING_BYTES";
const char childLimitVariable[] = "TONELITH_FILEWRITING_LIMIT";
// The child's status when its trap could not be set.
constexpr int trapRefused = 2;

#ifdef TRAPS_SYSTEM_CALLS
#if defined(__x86_64__)
constexpr quint32 nativeArchitecture = AUDIT_ARCH_X86_64;
#else
constexpr quint32 nativeArchitecture = AUDIT_ARCH_AARCH64;
#endif
#ifndef SECCOMP_RET_KILL_PROCESS
#define SECCOMP_RET_KILL_PROCESS SECCOMP_RET_KILL
#endif

// From now on every call of one of the system calls `numbers` by this process ends as
// `action` (a seccomp answer: the process killed, or an errno). False when the system takes
// no such filter.
bool trapSystemCalls(const std::vector<long> &numbers, quint32 action)
{
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nativeArchitecture, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const long number : numbers) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

std::vector<long> renameCalls()
{
    return {
#ifdef __NR_rename
        __NR_rename,
#endif
        __NR_renameat, __NR_renameat2};
}
#endif

// The child's part: the trap named by `mode` ("no trap" for none), then the write. Prints "written"
// or "refused: <reason>"; trapRefused when the trap could not be set.
int childMain(int argc, char **argv, const QByteArray &mode)
{
    QCoreApplication app(argc, argv);
#ifdef TRAPS_SYSTEM_CALLS
    const QString name = qEnvironmentVariable(childFileVariable);
    const QByteArray bytes = readFile(qEnvironmentVariable(childBytesVariable));
    if (const qint64 limit = qEnvironmentVariableIntValue(childLimitVariable); limit > 0) {
        // Past the limit a write fails as on a full disk, the signal aside.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            return trapRefused;
    }
    bool trapped = true;
    if (mode == "kill at ftruncate")
        trapped = trapSystemCalls({__NR_ftruncate}, SECCOMP_RET_KILL_PROCESS);
    else if (mode == "kill at rename")
        trapped = trapSystemCalls(renameCalls(), SECCOMP_RET_KILL_PROCESS);
    else if (mode == "no fallocate")
        trapped = trapSystemCalls({__NR_fallocate}, SECCOMP_RET_ERRNO | EOPNOTSUPP);
    else if (mode == "fallocate: no space")
        trapped = trapSystemCalls({__NR_fallocate}, SECCOMP_RET_ERRNO | ENOSPC);
    if (!trapped)
        return trapRefused;
    QString error;
    const bool written = writeRegularFile(name, bytes, &error);
    std::printf("%s\n", written ? "written" : qPrintable(QStringLiteral("refused: ") + error));
    std::fflush(stdout);
    return 0;
#else
    Q_UNUSED(mode)
    return trapRefused;
#endif
}

// The child's end: its standard output, and whether it was killed.
struct ChildEnd
{
    QByteArray output;
    bool killed = false;
    int status = -1;
};

ChildEnd runChild(const QString &mode, const QString &name, const QByteArray &bytes,
                  qint64 limit = 0)
{
    const QString bytesFile = QDir::temp().filePath(QStringLiteral("child-bytes"));
    ChildEnd end;
    if (!writeFile(bytesFile, bytes))
        return end;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(childVariable), mode);
    environment.insert(QLatin1String(childFileVariable), name);
    environment.insert(QLatin1String(childBytesVariable), bytesFile);
    environment.insert(QLatin1String(childLimitVariable), QString::number(limit));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(waitLimitMs) || !child.waitForFinished(waitLimitMs))
        return end;
    end.output = child.readAllStandardOutput().trimmed();
    end.killed = child.exitStatus() == QProcess::CrashExit;
    end.status = child.exitCode();
    QFile::remove(bytesFile);
    return end;
}

} // namespace

class tst_FileWriting : public QObject
{
    Q_OBJECT
private slots:
    void writes_data();
    void writes();
    void refuses_data();
    void refuses();
    void unwritableFolder();
    void longNames_data();
    void longNames();
    void cutsNames_data();
    void cutsNames();
    void interrupted_data();
    void interrupted();
    void failsWithin_data();
    void failsWithin();
    void leftovers_data();
    void leftovers();
};

void tst_FileWriting::writes_data()
{
    // Names in a folder holding old.txt ("old text"): what is written and how it is found.
    QTest::addColumn<QString>("setUp");    // "new", "one name", "hard link", "link", "dangling"
    QTest::addColumn<QByteArray>("bytes"); // the new content
    QTest::addColumn<bool>("sameInode");   // old.txt is still the file it was
    // clang-format off
    QTest::addRow("a new file")                << "new"       << QByteArray("new\n")          << false;
    QTest::addRow("one name: replaced")        << "one name"  << QByteArray("new text\n")     << false;
    QTest::addRow("hard link: longer")         << "hard link" << QByteArray("a longer text\n") << true;
    QTest::addRow("hard link: shorter")        << "hard link" << QByteArray("x")              << true;
    QTest::addRow("hard link: emptied")        << "hard link" << QByteArray()                 << true;
    QTest::addRow("a link to a file")          << "link"      << QByteArray("through\n")      << false;
    QTest::addRow("a link to no file yet")     << "dangling"  << QByteArray("made\n")         << false;
    // clang-format on
}

// Each name gets exactly the new bytes, its mode kept; a file of two names stays one file of
// two names; a link stays a link and its file gets the bytes; nothing is left beside.
void tst_FileWriting::writes()
{
    QFETCH(QString, setUp);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, sameInode);
    const QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    QVERIFY(writeFile(old, "old text\n"));
    QCOMPARE(::chmod(QFile::encodeName(old).constData(), 0640), 0);
    const struct stat before = statusOf(old);
    QString name = old;
    QString written = old;
    QStringList entries{QStringLiteral("old.txt")};
    if (setUp == QLatin1String("new")) {
        name = written = dir.filePath(QStringLiteral("new.txt"));
        entries << QStringLiteral("new.txt");
    } else if (setUp == QLatin1String("hard link")) {
        name = dir.filePath(QStringLiteral("second.txt"));
        QVERIFY(hardLink(old, name));
        entries << QStringLiteral("second.txt");
    } else if (setUp == QLatin1String("link")) {
        name = dir.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(old, name));
        entries << QStringLiteral("link.txt");
    } else if (setUp == QLatin1String("dangling")) {
        name = dir.filePath(QStringLiteral("link.txt"));
        written = dir.filePath(QStringLiteral("target.txt"));
        QVERIFY(QFile::link(QStringLiteral("target.txt"), name));
        entries << QStringLiteral("link.txt") << QStringLiteral("target.txt");
    }
    QString error;
    QVERIFY2(writeRegularFile(name, bytes, &error), qPrintable(error));
    QCOMPARE(readFile(written), bytes);
    QCOMPARE(readFile(name), bytes);
    const struct stat after = statusOf(written);
    if (written == old) {
        QCOMPARE(after.st_mode & 07777, 0640u);
        QCOMPARE(after.st_ino == before.st_ino, sameInode);
        QCOMPARE(after.st_nlink, before.st_nlink + (setUp == QLatin1String("hard link") ? 1 : 0));
    }
    if (setUp == QLatin1String("link") || setUp == QLatin1String("dangling"))
        QVERIFY(QFileInfo(name).isSymLink());
    entries.sort();
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                            QDir::Name),
             entries);
}

void tst_FileWriting::refuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::addRow("a link to a device") << "device link" << "it is a character device, not a file";
    QTest::addRow("a device")           << "device"      << "it is a character device, not a file";
    QTest::addRow("a FIFO")             << "fifo"        << "it is a FIFO (a named pipe), not a file";
    QTest::addRow("a link to a FIFO")   << "fifo link"   << "it is a FIFO (a named pipe), not a file";
    QTest::addRow("a folder")           << "directory"   << "it is a folder, not a file";
    QTest::addRow("a socket")           << "socket"      << "it is a socket, not a file";
    QTest::addRow("read-only")          << "read-only"   << "it is read-only";
    // clang-format on
}

// Nothing but a regular file that may be written is written: the entry is left as it was, the
// reason given. A file without a write bit stops the superuser too.
void tst_FileWriting::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("entry"));
    // A device of the test's own where the test may make one: the superuser's save, were it
    // wrong, could replace /dev/null.
    QString device = QStringLiteral("/dev/null");
    if (::geteuid() == 0) {
        device = dir.filePath(QStringLiteral("null"));
        QCOMPARE(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    if (kind == QLatin1String("device link") || kind == QLatin1String("device")) {
        QVERIFY(QFile::link(device, name));
    } else if (kind == QLatin1String("fifo") || kind == QLatin1String("fifo link")) {
        QVERIFY(makeEntry(QStringLiteral("fifo"), kind == QLatin1String("fifo") ? name : fifo));
        if (kind == QLatin1String("fifo link"))
            QVERIFY(QFile::link(fifo, name));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(makeEntry(kind, name));
    } else if (kind == QLatin1String("socket")) {
        const QByteArray native = QFile::encodeName(name);
        QCOMPARE(::mknod(native.constData(), S_IFSOCK | 0600, 0), 0);
    } else {
        QVERIFY(writeFile(name, "kept\n"));
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    }
    const QString target = kind == QLatin1String("device") ? device : name;
    const struct stat before = statusOf(target);
    QString error;
    QVERIFY(!writeRegularFile(target, "lost?\n", &error));
    QCOMPARE(error, reason);
    QCOMPARE(WriteTarget::of(target).whyNotWritable(), reason);
    const struct stat after = statusOf(target);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_rdev, before.st_rdev);
    if (kind == QLatin1String("read-only"))
        QCOMPARE(readFile(name), QByteArray("kept\n"));
}

// A file that may be written in a folder that takes no new file is written in place, the
// only way it can be, and keeps its one name; a new file cannot be made there. Nothing is
// left beside it, nor among the copies of old text.
void tst_FileWriting::unwritableFolder()
{
    const QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kept.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    const QString linked = dir.filePath(QStringLiteral("linked.txt"));
    const QString added = dir.filePath(QStringLiteral("added.txt"));
    QVERIFY(writeFile(name, "old text\n"));
    QVERIFY(writeFile(linked, "old text\n"));
    QVERIFY(hardLink(linked, second));
    const struct stat before = statusOf(name);
    QString error;
    QString linkedError;
    QString addedError;
    bool written = false;
    bool linkedWritten = false;
    bool addedWritten = true;
    {
        const ClosedFolder closed(dir.path());
        if (!closed.isClosed())
            QSKIP("no folder here can be made to take no new file");
        written = writeRegularFile(name, "new\n", &error);
        linkedWritten = writeRegularFile(second, "new\n", &linkedError);
        addedWritten = writeRegularFile(added, "new\n", &addedError);
    }
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readFile(name), QByteArray("new\n"));
    const struct stat after = statusOf(name);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, nlink_t(1));
    QVERIFY2(linkedWritten, qPrintable(linkedError));
    QCOMPARE(readFile(linked), QByteArray("new\n"));
    QVERIFY(!addedWritten);
    QCOMPARE(addedError, qt_error_string(::geteuid() == 0 ? EPERM : EACCES));
    QCOMPARE(entriesOf(dir.path()), QStringList({"kept.txt", "linked.txt", "second.txt"}));
    QCOMPARE(entriesOf(copiesFolder()), QStringList());
}

void tst_FileWriting::longNames_data()
{
    // Names the system takes whose bytes come near its limit of 255: each is written by every
    // way a file is written.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("way"); // "new", "replaced", "hard link", "closed folder"
    const QList<std::pair<const char *, QString>> names{
        {"80 CJK characters and .csd (244 bytes)", nameOf(0x4E00, 80, QStringLiteral(".csd"))},
        {"85 CJK characters (255 bytes)", nameOf(0x4E00, 85, QString())},
        {"63 emoji and .sc (255 bytes)", nameOf(0x1F600, 63, QStringLiteral(".sc"))},
        {"251 letters and .csd (255 bytes)", QString(251, QLatin1Char('a')) + ".csd"},
        {"a short name", QStringLiteral("short.csd")}};
    for (const auto &[label, fileName] : names) {
        for (const char *way : {"new", "replaced", "hard link", "closed folder"})
            QTest::addRow("%s, %s", label, way) << fileName << QString::fromLatin1(way);
    }
}

// A file of every name the system can hold is saved, whichever way it is written: the names
// a save makes beside it or for it keep within the limit, and none is left.
void tst_FileWriting::longNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, way);
    QVERIFY(QFile::encodeName(fileName).size() <= 255);
    const QTemporaryDir dir;
    const QString name = dir.filePath(fileName);
    QStringList entries{fileName};
    if (way != QLatin1String("new"))
        QVERIFY(writeFile(name, "old text\n"));
    if (way == QLatin1String("hard link")) {
        QVERIFY(hardLink(name, dir.filePath(QStringLiteral("second"))));
        entries << QStringLiteral("second");
    }
    const struct stat before = statusOf(name);
    std::unique_ptr<ClosedFolder> closed;
    if (way == QLatin1String("closed folder")) {
        closed = std::make_unique<ClosedFolder>(dir.path());
        if (!closed->isClosed())
            QSKIP("no folder here can be made to take no new file");
    }
    QString error;
    const bool written = writeRegularFile(name, "new text\n", &error);
    closed.reset();
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readFile(name), QByteArray("new text\n"));
    if (way == QLatin1String("hard link") || way == QLatin1String("closed folder"))
        QCOMPARE(statusOf(name).st_ino, before.st_ino);
    entries.sort();
    QCOMPARE(entriesOf(dir.path()), entries);
    QCOMPARE(entriesOf(copiesFolder()), QStringList());
}

void tst_FileWriting::cutsNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("cut");
    const QString cjk = nameOf(0x4E00, 3, QString());    // three bytes each
    const QString emoji = nameOf(0x1F600, 2, QString()); // four bytes each, two UTF-16 units
    // clang-format off
    QTest::addRow("fits")                        << "song.csd"     << 8  << "song.csd";
    QTest::addRow("letters cut")                 << "song.csd"     << 4  << "song";
    QTest::addRow("within a CJK character")      << cjk            << 8  << cjk.left(2);
    QTest::addRow("at a CJK character's end")    << cjk            << 6  << cjk.left(2);
    QTest::addRow("within an emoji")             << emoji          << 7  << emoji.left(2);
    QTest::addRow("no room")                     << "song.csd"     << 0  << "";
    QTest::addRow("less than none")              << "song.csd"     << -9 << "";
    // clang-format on
}

// A name made from a user's file name keeps to a number of bytes on disk and never ends
// within a character.
void tst_FileWriting::cutsNames()
{
    QFETCH(QString, name);
    QFETCH(int, bytes);
    QFETCH(QString, cut);
    QCOMPARE(cutFileName(name, bytes), cut);
}

void tst_FileWriting::interrupted_data()
{
    // A save killed in the middle, then the next save of the same file.
    QTest::addColumn<QString>("way");  // "replaced", "hard link", "closed folder"
    QTest::addColumn<QString>("trap"); // where the child is killed
    QTest::addColumn<QString>("fileName");
    const QString longName = nameOf(0x4E00, 80, QStringLiteral(".csd"));
    // clang-format off
    QTest::addRow("one name, before the rename")         << "replaced"      << "kill at rename"    << "song.csd";
    QTest::addRow("a long name, before the rename")      << "replaced"      << "kill at rename"    << longName;
    QTest::addRow("hard link, before the cut to size")   << "hard link"     << "kill at ftruncate" << "song.csd";
    QTest::addRow("a long name, before the cut to size") << "hard link"     << "kill at ftruncate" << longName;
    QTest::addRow("closed folder, before the cut to size") << "closed folder" << "kill at ftruncate" << "song.csd";
    // clang-format on
}

// A save killed in the middle never leaves the file without its old text whole on disk: a
// replacement not yet renamed leaves the file as it was; a write in place, which has changed
// the file, has the whole old text in a copy of the user's own. The next save of the file
// writes it whole and removes what the killed one left.
void tst_FileWriting::interrupted()
{
#ifndef TRAPS_SYSTEM_CALLS
    QSKIP("system calls are trapped only on Linux");
#else
    QFETCH(QString, way);
    QFETCH(QString, trap);
    QFETCH(QString, fileName);
    const QTemporaryDir dir;
    const QString name = dir.filePath(fileName);
    QByteArray old;
    for (int line = 0; line < 2000; ++line)
        old += "i 1 " + QByteArray::number(line) + " 1 ; the old score\n";
    const QByteArray shorter = "i 1 0 1 ; the new score, shorter\n";
    QVERIFY(writeFile(name, old));
    QStringList entries{fileName};
    if (way == QLatin1String("hard link")) {
        QVERIFY(hardLink(name, dir.filePath(QStringLiteral("second"))));
        entries << QStringLiteral("second");
    }
    entries.sort();
    ChildEnd end;
    {
        std::unique_ptr<ClosedFolder> closed;
        if (way == QLatin1String("closed folder")) {
            closed = std::make_unique<ClosedFolder>(dir.path());
            if (!closed->isClosed())
                QSKIP("no folder here can be made to take no new file");
        }
        end = runChild(trap, name, shorter);
    }
    if (!end.killed && end.status == trapRefused)
        QSKIP("this system takes no filter of system calls");
    QVERIFY2(end.killed, end.output.constData());
    const QByteArray left = readFile(name);
    const QStringList copies = entriesOf(copiesFolder());
    if (way == QLatin1String("replaced")) {
        QCOMPARE(left, old);
        QCOMPARE(copies, QStringList());
        QCOMPARE(entriesOf(dir.path()).size(), entries.size() + 1); // the replacement
    } else {
        // Part new, part old: the old text is whole in its copy.
        QVERIFY(left.startsWith(shorter));
        QVERIFY(left != shorter && left != old);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QDir(copiesFolder()).filePath(copies.first())), old);
        QCOMPARE(entriesOf(dir.path()), entries);
    }
    QString error;
    {
        std::unique_ptr<ClosedFolder> closed;
        if (way == QLatin1String("closed folder"))
            closed = std::make_unique<ClosedFolder>(dir.path());
        QVERIFY2(writeRegularFile(name, "the next save\n", &error), qPrintable(error));
    }
    QCOMPARE(readFile(name), QByteArray("the next save\n"));
    QCOMPARE(entriesOf(dir.path()), entries);
    QCOMPARE(entriesOf(copiesFolder()), QStringList());
#endif
}

void tst_FileWriting::failsWithin_data()
{
    // A write in place (of a hard link) on a file system that reserves no space, or whose
    // reservation does not hold (copy-on-write), and on a full disk.
    QTest::addColumn<QString>("trap");
    QTest::addColumn<bool>("full");      // the disk fills within the write
    QTest::addColumn<QString>("reason"); // empty: written
    // clang-format off
    QTest::addRow("no reservation, room enough")        << "no fallocate"        << false << "";
    QTest::addRow("no reservation, full within")        << "no fallocate"        << true  << qt_error_string(EFBIG);
    QTest::addRow("reserved, yet full within")          << "no trap"             << true  << qt_error_string(EFBIG);
    QTest::addRow("reservation refused: a full disk")   << "fallocate: no space" << false << qt_error_string(ENOSPC);
    // clang-format on
}

// A write in place that fails, before or within, leaves the file as it was: its old text is
// put back from its copy, and the copy goes.
void tst_FileWriting::failsWithin()
{
#ifndef TRAPS_SYSTEM_CALLS
    QSKIP("system calls are trapped only on Linux");
#else
    QFETCH(QString, trap);
    QFETCH(bool, full);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("song.csd"));
    const QByteArray old(4000, 'o');
    const QByteArray longer = QByteArray(3000, 'n') + QByteArray(9000, 'N');
    QVERIFY(writeFile(name, old));
    QVERIFY(hardLink(name, dir.filePath(QStringLiteral("second"))));
    const struct stat before = statusOf(name);
    const ChildEnd end = runChild(trap, name, longer, full ? 6000 : 0);
    if (!end.killed && end.status == trapRefused)
        QSKIP("this system takes no filter of system calls");
    QVERIFY2(!end.killed && end.status == 0, end.output.constData());
    if (reason.isEmpty()) {
        QCOMPARE(end.output, QByteArray("written"));
        QCOMPARE(readFile(name), longer);
    } else {
        QCOMPARE(QString::fromUtf8(end.output), QStringLiteral("refused: ") + reason);
        QCOMPARE(readFile(name), old);
    }
    QCOMPARE(statusOf(name).st_ino, before.st_ino);
    QCOMPARE(entriesOf(dir.path()), QStringList({"second", "song.csd"}));
    QCOMPARE(entriesOf(copiesFolder()), QStringList());
#endif
}

void tst_FileWriting::leftovers_data()
{
    // An entry beside song.csd before it is saved: its name, what it is, and whether the save
    // removes it.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind"); // "file", "held" (locked by a save under way), "link",
                                       // "folder", "another user's"
    QTest::addColumn<bool>("linked");  // song.csd is a hard link (written in place)
    QTest::addColumn<bool>("removed");
    // clang-format off
    const QList<std::tuple<const char *, const char *, const char *, bool>> rows{
        {"a crashed save's",           ".song.csd.saving-1a2b3c", "file",           true},
        {"an earlier version's",       ".song.csd.saving-f3",     "file",           true},
        {"a save under way",           ".song.csd.saving-1a2b3c", "held",           false},
        {"another file's",             ".other.csd.saving-1a2b3c", "file",          false},
        {"no digits after the mark",   ".song.csd.saving-notes",  "file",           false},
        {"too many digits",            ".song.csd.saving-1a2b3c4", "file",          false},
        {"a link of that name",        ".song.csd.saving-1a2b3c", "link",           false},
        {"a folder of that name",      ".song.csd.saving-1a2b3c", "folder",         false},
        {"another user's",             ".song.csd.saving-1a2b3c", "another user's", false}};
    // clang-format on
    for (const auto &[label, entry, kind, removed] : rows) {
        for (const bool linked : {false, true}) {
            QTest::addRow("%s%s", label, linked ? ", written in place" : "")
                << QString::fromLatin1(entry) << QString::fromLatin1(kind) << linked << removed;
        }
    }
}

// A save that wrote the file whole removes what earlier saves of that file left: files of
// this user's, of its replacement's names, that no program holds. Nothing else is touched.
void tst_FileWriting::leftovers()
{
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(bool, linked);
    QFETCH(bool, removed);
    if (kind == QLatin1String("another user's") && ::geteuid() != 0)
        QSKIP("only the superuser gives a file to another user");
    const QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("song.csd"));
    const QString path = dir.filePath(entry);
    QVERIFY(writeFile(name, "old text\n"));
    if (linked)
        QVERIFY(hardLink(name, dir.filePath(QStringLiteral("second"))));
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeFile(target, "left alone\n"));
    int held = -1;
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(writeFile(path, "a save's text\n"));
        if (kind == QLatin1String("another user's"))
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 4242, 4242), 0);
        if (kind == QLatin1String("held")) {
            // Another open file: its lock stands against the save's own.
            held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(held >= 0);
            QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
    }
    QString error;
    const bool written = writeRegularFile(name, "new text\n", &error);
    if (held >= 0)
        ::close(held);
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(readFile(name), QByteArray("new text\n"));
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(readFile(target), QByteArray("left alone\n"));
}

int main(int argc, char **argv)
{
    const QByteArray mode = qgetenv(childVariable);
    if (!mode.isEmpty())
        return childMain(argc, argv, mode);
    // The copies of old text go into a data folder of this run's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir::tempPath() + QStringLiteral("/data")));
    QApplication app(argc, argv);
    tst_FileWriting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filewriting.moc"
