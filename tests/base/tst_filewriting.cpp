#include "base/filewriting.h"

#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// A folder that takes no new file keeps its file as it is: a file of one name is never written
// in place. One of two names, or one of another owner, is written in place (the superuser's
// new file can have any owner: it takes the rename).
void tst_FileWriting::unwritableFolder()
{
    if (::geteuid() == 0)
        QSKIP("the superuser writes into any folder");
    const QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kept.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    const QString linked = dir.filePath(QStringLiteral("linked.txt"));
    QVERIFY(writeFile(name, "old text\n"));
    QVERIFY(writeFile(linked, "old text\n"));
    QVERIFY(hardLink(linked, second));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    QString error;
    const bool written = writeRegularFile(name, "new\n", &error);
    QString linkedError;
    const bool linkedWritten = writeRegularFile(second, "new\n", &linkedError);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QCOMPARE(error, qt_error_string(EACCES));
    QCOMPARE(readFile(name), QByteArray("old text\n"));
    QVERIFY2(linkedWritten, qPrintable(linkedError));
    QCOMPARE(readFile(linked), QByteArray("new\n"));
}

QTEST_MAIN(tst_FileWriting)
#include "tst_filewriting.moc"
