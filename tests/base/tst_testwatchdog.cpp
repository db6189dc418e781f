// The time limit of the watchdog every test program carries (tests/testwatchdog.cpp), as it
// reads it from TONELITH_TEST_TIME_LIMIT, and the private temporary folder each gets
// (tests/privatetemp.cpp), gone however the program ends.

#include "tests/privatetemp.h"
#include "tests/testing.h"
#include "tests/testwatchdog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

/// Set for this program started as a child by the tests below: "wait" prints its private
/// folder and waits to be ended, "end" ends at once.
const char *const childVariable = "TST_TESTWATCHDOG_CHILD";

int childMain(const QByteArray &mode)
{
    if (mode == "end")
        return 0;
    std::printf("%s\n", std::getenv("TMPDIR"));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

/// This program started as a child in `mode`, its temporary folder given inside `folder`, with
/// the time limit `limit` (seconds, 0: none).
void startChild(QProcess *child, const QByteArray &mode, const QString &folder, int limit)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("TMPDIR"), folder);
    environment.insert(QStringLiteral("TONELITH_TEST_TIME_LIMIT"), QString::number(limit));
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {});
}

/// The private folder a child started in "wait" mode made, once it has said so.
QString childFolder(QProcess *child)
{
    if (!child->waitForReadyRead(waitLimitMs))
        return QString();
    return QString::fromLocal8Bit(child->readLine()).trimmed();
}

} // namespace

class tst_TestWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void readTimeLimit_data();
    void readTimeLimit();
    void longestLimitFitsTheClock();
    void folderGoesWhateverTheEnd_data();
    void folderGoesWhateverTheEnd();
    void folderOfARunningProgramStays();
};

void tst_TestWatchdog::readTimeLimit_data()
{
    QTest::addColumn<QByteArray>("text");   // "(unset)": no variable at all
    QTest::addColumn<qlonglong>("seconds"); // -2: the longest limit; -1: refused
    const qlonglong longest = -2;
    // clang-format off
    QTest::addRow("unset")                 << QByteArray("(unset)")              << 0LL;
    QTest::addRow("empty")                 << QByteArray("")                     << 0LL;
    QTest::addRow("zero: none")            << QByteArray("0")                    << 0LL;
    QTest::addRow("negative: none")        << QByteArray("-5")                   << 0LL;
    QTest::addRow("ctest's 600")           << QByteArray("600")                  << 600LL;
    QTest::addRow("one second")            << QByteArray("1")                    << 1LL;
    QTest::addRow("the clock's last second") << QByteArray("9223372036")         << 9223372036LL;
    QTest::addRow("past the clock's range")  << QByteArray("9223372037")         << longest;
    QTest::addRow("largest long long")     << QByteArray("9223372036854775807")  << longest;
    QTest::addRow("past any integer")      << QByteArray("99999999999999999999") << longest;
    QTest::addRow("exponent 1e10")         << QByteArray("1e10")                 << -1LL;
    QTest::addRow("fraction")              << QByteArray("1.5")                  << -1LL;
    QTest::addRow("unit after")            << QByteArray("600s")                 << -1LL;
    QTest::addRow("blank after")           << QByteArray("600 ")                 << -1LL;
    QTest::addRow("no digits")             << QByteArray("ten")                  << -1LL;
    QTest::addRow("sign alone")            << QByteArray("-")                    << -1LL;
    // clang-format on
}

// A limit is read whole or not at all: a text that only starts with a number is refused
// rather than read as its first digits, and a number too large for the clock measures the
// longest time it can, never a wrapped-round short one.
void tst_TestWatchdog::readTimeLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(qlonglong, seconds);
    if (seconds == -2)
        seconds = TestWatchdog::longestTimeLimit();
    const char *given = text == "(unset)" ? nullptr : text.constData();
    QCOMPARE(TestWatchdog::readTimeLimit(given), seconds);
}

// The longest limit is the clock's whole range in seconds: at least a century, and no more
// than its nanoseconds can hold.
void tst_TestWatchdog::longestLimitFitsTheClock()
{
    const long long longest = TestWatchdog::longestTimeLimit();
    QVERIFY(longest > 100LL * 365 * 24 * 3600);
    const auto range = std::chrono::steady_clock::duration::max();
    QVERIFY(std::chrono::seconds(longest) <= range);
}

void tst_TestWatchdog::folderGoesWhateverTheEnd_data()
{
    QTest::addColumn<int>("signal"); // 0: the program's time limit ends it
    QTest::addRow("its time limit") << 0;
    QTest::addRow("killed, as when whoever started it is gone") << int(SIGKILL);
    QTest::addRow("crashed") << int(SIGSEGV);
    QTest::addRow("aborted") << int(SIGABRT);
}

// A test program ended by its watchdog removes its private folder first; one killed or crashed
// leaves it, and the next test program started there removes it as it starts.
void tst_TestWatchdog::folderGoesWhateverTheEnd()
{
    QFETCH(int, signal);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    startChild(&child, "wait", folder.path(), signal == 0 ? 1 : 0);
    const QString made = childFolder(&child);
    QCOMPARE(QFileInfo(made).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QVERIFY(QFileInfo(made).isDir());
    if (signal != 0)
        QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
    QVERIFY(child.waitForFinished(waitLimitMs));
    if (signal == 0) {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 124);
        QVERIFY(!QFileInfo::exists(made));
        return;
    }
    // (Under a sanitizer, which reports the crash and ends the program itself, with a status.)
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
    QVERIFY(QFileInfo(made).isDir()); // nothing ran at its end
    QProcess next;
    startChild(&next, "end", folder.path(), 0);
    QVERIFY(next.waitForFinished(waitLimitMs));
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(made));
    QVERIFY(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A sweep leaves the folder of a program that still runs, and other folders of that name.
void tst_TestWatchdog::folderOfARunningProgramStays()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString other = folder.filePath(QStringLiteral("tonelith-test-abcdef"));
    QVERIFY(QDir().mkpath(other)); // no owner file: made by hand, or by an older program
    QProcess child;
    startChild(&child, "wait", folder.path(), 0);
    const QString made = childFolder(&child);
    QVERIFY(QFileInfo(made).isDir());
    const QByteArray path = QFile::encodeName(folder.path());
    QCOMPARE(TestTemp::sweepLeftFolders(path.constData()), 0);
    QVERIFY(QFileInfo(made).isDir());
    child.kill();
    QVERIFY(child.waitForFinished(waitLimitMs));
    QCOMPARE(TestTemp::sweepLeftFolders(path.constData()), 1);
    QVERIFY(!QFileInfo::exists(made));
    QVERIFY(QFileInfo(other).isDir());
}

int main(int argc, char *argv[])
{
    const QByteArray mode = qgetenv(childVariable);
    if (!mode.isEmpty())
        return childMain(mode);
    QCoreApplication app(argc, argv);
    tst_TestWatchdog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_testwatchdog.moc"
