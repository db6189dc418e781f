#include "document/filestamp.h"

#include "tests/testing.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QByteArray original = "instr 1\nendin\n";
const QByteArray sameSize = "instr 2\nendin\n";

/// The modification time of the file at `path`, to the nanosecond.
struct timespec modificationTime(const QString &path)
{
    struct stat status = {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mtim;
}

/// Writes `bytes` into the file at `path` in place (the same inode) and gives it back the
/// modification time `time`: a rewrite the time cannot tell, as one within the file system's
/// time resolution is.
bool rewriteKeepingTime(const QString &path, const QByteArray &bytes, const struct timespec &time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class tst_FileStamp : public QObject
{
    Q_OBJECT
private slots:
    void changes_data();
    void changes();
    void settles();
    void settlesAfterTheTimesResolution_data();
    void settlesAfterTheTimesResolution();
    void readsALargeFileWhole();
};

void tst_FileStamp::changes_data()
{
    // What happens to the file after the stamp: "none", "rewritten" (other bytes of the same
    // size, the time kept to the nanosecond), "time" (only its time), "size", "replaced" (the
    // same bytes in a new file put in its place), "removed", "folder" (one in its place).
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    // clang-format off
    QTest::addRow("nothing")                 << "none"      << false;
    QTest::addRow("rewritten, time kept")    << "rewritten" << true;
    QTest::addRow("the time only")           << "time"      << true;
    QTest::addRow("the size")                << "size"      << true;
    QTest::addRow("another file, same text") << "replaced"  << true;
    QTest::addRow("removed")                 << "removed"   << false;
    QTest::addRow("a folder in its place")   << "folder"    << true;
    // clang-format on
}

// A fresh stamp (one just written or read, as every save makes) tells every change, also one
// that keeps the size and the time, as a rewrite within the time's resolution does.
void tst_FileStamp::changes()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.csd"));
    QVERIFY(writeFile(path, original));
    const FileStamp stamp = FileStamp::of(path, original);
    QVERIFY(stamp.isValid());
    QVERIFY(stamp.needsBytes());
    QVERIFY(stamp.holds(original));
    QVERIFY(!stamp.holds(sameSize));
    const struct timespec time = modificationTime(path);
    if (change == QLatin1String("rewritten")) {
        QVERIFY(rewriteKeepingTime(path, sameSize, time));
    } else if (change == QLatin1String("time")) {
        const struct timespec earlier
        {
            time.tv_sec - 60, time.tv_nsec
        };
        QVERIFY(rewriteKeepingTime(path, original, earlier));
    } else if (change == QLatin1String("size")) {
        QVERIFY(writeFile(path, original + "; more\n"));
    } else if (change == QLatin1String("replaced")) {
        const QString other = dir.filePath(QStringLiteral("other.csd"));
        QVERIFY(writeFile(other, original));
        QVERIFY(rewriteKeepingTime(other, original, time));
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData())
                == 0);
    } else if (change == QLatin1String("removed") || change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        if (change == QLatin1String("folder"))
            QVERIFY(makeEntry(QStringLiteral("directory"), path));
    }
    QCOMPARE(stamp.isChangedOnDisk(), changed);
}

// Once settled, well after it was made, a stamp trusts the file's size and time: a file left as
// it was is not read at all; a later write shows in its time.
void tst_FileStamp::settles()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.csd"));
    QVERIFY(writeFile(path, original));
    // A time of whole seconds, as a file system of that resolution keeps it: the stamp waits
    // the longest.
    QVERIFY(rewriteKeepingTime(path, original, {modificationTime(path).tv_sec, 0}));
    const FileStamp stamp = FileStamp::of(path, original);
    QCOMPARE(stamp.settleAfterMs(), FileStamp::settleDelayMs);
    // Too early: the time cannot tell yet.
    QVERIFY(stamp.settled().needsBytes());
    FileStamp settled;
    QTRY_VERIFY_WITH_TIMEOUT(!(settled = stamp.settled()).needsBytes(), waitLimitMs);
    QVERIFY(settled.isSameAs(stamp));
    QVERIFY(!settled.isChangedOnDisk());
    // Rewritten with the time set back to the nanosecond: only the fresh stamp reads the file
    // and sees it (the settled one does not read: that is what makes a save cheap).
    const struct timespec time = modificationTime(path);
    QVERIFY(rewriteKeepingTime(path, sameSize, time));
    QVERIFY(stamp.isChangedOnDisk());
    QVERIFY(!settled.isChangedOnDisk());
    // Any write at a later time shows.
    QVERIFY(writeFile(path, original));
    const struct timespec later
    {
        time.tv_sec + 1, time.tv_nsec
    };
    QVERIFY(rewriteKeepingTime(path, original, later));
    QVERIFY(settled.isChangedOnDisk());
    // A file that no longer holds the stamped bytes does not settle the stamp.
    QVERIFY(rewriteKeepingTime(path, sameSize, time));
    QVERIFY(stamp.settled().needsBytes());
}

void tst_FileStamp::settlesAfterTheTimesResolution_data()
{
    // The file's time, and how long after it a stamp of it can settle: a tenth of a second more
    // than the coarsest resolution the time allows, the longest wait for whole seconds.
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("nanoseconds");
    QTest::addColumn<int>("settleAfterMs");
    // clang-format off
    QTest::addRow("nanoseconds")        << qint64(1700000001) << qint64(123456789) << 101;
    QTest::addRow("microseconds")       << qint64(1700000001) << qint64(123456000) << 101;
    QTest::addRow("hundredths (exFAT)") << qint64(1700000001) << qint64(120000000) << 110;
    QTest::addRow("tenths")             << qint64(1700000001) << qint64(500000000) << 200;
    QTest::addRow("whole seconds")      << qint64(1700000001) << qint64(0) << FileStamp::settleDelayMs;
    QTest::addRow("two seconds (FAT)")  << qint64(1700000002) << qint64(0) << FileStamp::settleDelayMs;
    // clang-format on
}

void tst_FileStamp::settlesAfterTheTimesResolution()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, nanoseconds);
    QFETCH(int, settleAfterMs);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.csd"));
    QVERIFY(writeFile(path, original));
    QVERIFY(rewriteKeepingTime(path, original, {time_t(seconds), long(nanoseconds)}));
    const FileStamp stamp = FileStamp::of(path, original);
    QCOMPARE(stamp.settleAfterMs(), settleAfterMs);
    // Settled once that long has passed, and then it reads nothing.
    FileStamp settled;
    QTRY_VERIFY_WITH_TIMEOUT(!(settled = stamp.settled()).needsBytes(), waitLimitMs);
    QVERIFY(rewriteKeepingTime(path, sameSize, {time_t(seconds), long(nanoseconds)}));
    QVERIFY(stamp.isChangedOnDisk());
    QVERIFY(!settled.isChangedOnDisk());
}

// A file of several of the pieces it is read in: a byte changed anywhere shows, the time
// kept; the same bytes again do not.
void tst_FileStamp::readsALargeFileWhole()
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csd"));
    QByteArray bytes = QByteArray("i 1 0 1 ; a score line\n").repeated(200000); // 4.6 MB
    QVERIFY(writeFile(path, bytes));
    const struct timespec time = modificationTime(path);
    const FileStamp stamp = FileStamp::of(path, bytes);
    QVERIFY(stamp.holds(bytes));
    QVERIFY(!stamp.isChangedOnDisk());
    for (const qsizetype at :
         {qsizetype(0), (qsizetype(1) << 20) - 1, qsizetype(1) << 20, bytes.size() - 1}) {
        QByteArray other = bytes;
        other[at] = other.at(at) == 'x' ? 'y' : 'x';
        QVERIFY(!stamp.holds(other));
        QVERIFY(rewriteKeepingTime(path, other, time));
        QVERIFY2(stamp.isChangedOnDisk(), qPrintable(QString::number(at)));
    }
    QVERIFY(rewriteKeepingTime(path, bytes, time));
    QVERIFY(!stamp.isChangedOnDisk());
}

QTEST_MAIN(tst_FileStamp)
#include "tst_filestamp.moc"
