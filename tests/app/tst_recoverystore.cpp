// The recovery copies on disk: each instance of the program writes its own into a folder it
// holds locked while it lives; the copies of an instance that ended without removing them are
// offered to the next one, those of an instance still running never.

#include "app/recoverystore.h"
#include "tests/app/childprocess.h"
#include "tests/app/recoverycopies.h"
#include "tests/testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char childVariable[] = "TONELITH_RECOVERY_STORE_CHILD";

// The child: a store in the root named by the variable writes one copy, says "kept" once it
// is on disk, and lives until its standard input ends (or it is killed), then quits as after
// a question: its copy goes.
int childMain(const QString &root)
{
    RecoveryStore store(root);
    RecoveryStore::Header header;
    header.fileName = QStringLiteral("/music/child.csd");
    header.changedMs = 42;
    const int id = store.newId();
    store.write(id, header, QStringLiteral("the child's text\n"));
    store.waitForWrites();
    std::printf("kept\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    // A quit that asks: the document was saved or closed.
    store.remove(id);
    store.close();
    return 0;
}

// The copy of an instance that ended: its folder, with its lock, holding `text`.
QString leaveCopy(const QString &root, const QString &text)
{
    RecoveryStore ended(root);
    ended.write(ended.newId(), {}, text);
    ended.waitForWrites();
    return ended.folder();
}

int modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The instance folders in root.
QStringList instanceFolders(const QString &root)
{
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class tst_RecoveryStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void copyReadBack_data();
    void copyReadBack();
    void privateModes();
    void writesInOrder_data();
    void writesInOrder();
    void otherInstances_data();
    void otherInstances();
    void leftoversHeldUntilReleased();
    void foreignFilesLeftAlone();
    void leftoversHoldNoDescriptorEach();
    void temporariesOfEndedInstances_data();
    void temporariesOfEndedInstances();
    void adoptedCopyStaysUntilReplaced();
    void problemsReportedOnce();
    void linkedRoot_data();
    void linkedRoot();
    void readTextBounded();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void tst_RecoveryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->filePath(QStringLiteral("data/recovery"));
}

void tst_RecoveryStore::copyReadBack_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QString large;
    for (int line = 0; large.size() < 3 << 20; ++line)
        large += QStringLiteral("instr %1\n a1 oscili 0.5, 440\n out a1\nendin\n").arg(line);
    // clang-format off
    QTest::addRow("a csd")              << "/home/user/piece.csd" << "<CsoundSynthesizer>\n</CsoundSynthesizer>\n";
    QTest::addRow("untitled")           << ""                     << "instr 1\nendin\n";
    QTest::addRow("a name of any bytes") << "/tmp/a\nb \"é\" ;.py" << "print('x')\n";
    QTest::addRow("no text")            << "/tmp/empty.orc"       << "";
    QTest::addRow("a byte-order mark first") << "/tmp/bom.csd"    << "\xef\xbb\xbf<CsoundSynthesizer>\r\n";
    QTest::addRow("3 MB")               << "/tmp/large.csd"       << large;
    // clang-format on
}

void tst_RecoveryStore::copyReadBack()
{
    // An instance writes a copy and ends without removing it; the next finds it, header and
    // text as written.
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    RecoveryStore::Header header;
    header.fileName = fileName;
    header.changedMs = 1700000000123;
    header.encoding = 2;
    header.byteOrderMark = true;
    header.baseSize = 4097;
    header.baseTimeNs = 1700000000123456789;
    {
        RecoveryStore ended(m_root);
        ended.write(ended.newId(), header, text);
        ended.waitForWrites();
        QVERIFY(RecoveryStore::keepsCopies());
    }
    RecoveryStore next(m_root);
    const QList<RecoveryStore::Copy> copies = next.leftovers();
    QCOMPARE(copies.size(), 1);
    const RecoveryStore::Header &found = copies.first().header;
    QCOMPARE(found.fileName, fileName);
    QCOMPARE(found.changedMs, header.changedMs);
    QCOMPARE(found.encoding, header.encoding);
    QCOMPARE(found.byteOrderMark, header.byteOrderMark);
    QCOMPARE(found.baseSize, header.baseSize);
    QCOMPARE(found.baseTimeNs, header.baseTimeNs);
    QString read;
    QVERIFY(RecoveryStore::readText(copies.first().path, &read));
    QCOMPARE(read, text);
    // Discarded and released: nothing is left of the ended instance.
    QVERIFY(next.discard(copies.first()));
    next.releaseLeftovers();
    QCOMPARE(instanceFolders(m_root), QStringList());
}

void tst_RecoveryStore::privateModes()
{
    // Whatever the umask and the mode of a root made before: the root and the instance's
    // folder are the user's alone, and so is every copy.
    QVERIFY(QDir().mkpath(m_root));
    QVERIFY(QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther));
    const mode_t umaskBefore = ::umask(0);
    RecoveryStore store(m_root);
    store.write(store.newId(), {}, QStringLiteral("secret\n"));
    store.waitForWrites();
    ::umask(umaskBefore);
    QCOMPARE(modeOf(m_root), 0700);
    QVERIFY(!store.folder().isEmpty());
    QCOMPARE(modeOf(store.folder()), 0700);
    const QStringList copies = copyFiles(m_root);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(modeOf(copies.first()), 0600);
    QCOMPARE(modeOf(store.folder() + QStringLiteral("/lock")), 0600);
    // A quit that asked removes the folder with its last copy.
    store.remove(1);
    store.close();
    QCOMPARE(instanceFolders(m_root), QStringList());
}

void tst_RecoveryStore::writesInOrder_data()
{
    QTest::addColumn<QStringList>("steps"); // "write <text>" or "remove", in order
    QTest::addColumn<QString>("left");      // the text on disk at the end; null: no copy
    // clang-format off
    QTest::addRow("written")              << QStringList{"write a"}                       << "a";
    QTest::addRow("written, then removed") << QStringList{"write a", "remove"}            << QString();
    QTest::addRow("removed, then written") << QStringList{"remove", "write b"}            << "b";
    QTest::addRow("the last write holds") << QStringList{"write a", "write b", "write c"} << "c";
    QTest::addRow("again after a removal") << QStringList{"write a", "remove", "write d"}  << "d";
    // clang-format on
}

void tst_RecoveryStore::writesInOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, left);
    RecoveryStore store(m_root);
    const int id = store.newId();
    for (const QString &step : steps) {
        if (step == QLatin1String("remove"))
            store.remove(id);
        else
            store.write(id, {}, step.mid(6));
    }
    store.waitForWrites();
    const QStringList copies = copyFiles(m_root);
    QCOMPARE(store.isKept(id), !left.isNull());
    QCOMPARE(copies.size(), left.isNull() ? 0 : 1);
    if (!left.isNull()) {
        QString text;
        QVERIFY(RecoveryStore::readText(copies.first(), &text));
        QCOMPARE(text, left);
    }
    // Nothing but copies and the lock: no temporary file stays.
    if (!store.folder().isEmpty()) {
        QStringList expected{QStringLiteral("lock")};
        if (!left.isNull())
            expected.prepend(QStringLiteral("%1.copy").arg(id));
        QCOMPARE(QDir(store.folder()).entryList(QDir::Files | QDir::Hidden), expected);
    }
    store.remove(id);
    store.close();
    QVERIFY(!RecoveryStore::keepsCopies());
}

void tst_RecoveryStore::otherInstances_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("offered");
    // clang-format off
    QTest::addRow("a store that lives")          << "living"   << false;
    QTest::addRow("a store gone, copies kept")   << "gone"     << true;
    QTest::addRow("a store closed after a quit") << "closed"   << false;
    QTest::addRow("a process that runs")         << "running"  << false;
    QTest::addRow("a process killed")            << "killed"   << true;
    QTest::addRow("a process that quit")         << "quit"     << false;
    // clang-format on
}

void tst_RecoveryStore::otherInstances()
{
    // Another instance keeps its copies apart; they are offered once it is gone without
    // having removed them, never while it runs.
    QFETCH(QString, other);
    QFETCH(bool, offered);
    std::unique_ptr<RecoveryStore> store;
    QProcess child;
    if (other == QLatin1String("living") || other == QLatin1String("gone")
        || other == QLatin1String("closed")) {
        store = std::make_unique<RecoveryStore>(m_root);
        store->write(store->newId(), {}, QStringLiteral("the other's text\n"));
        store->waitForWrites();
        if (other == QLatin1String("closed")) {
            store->remove(1);
            store->close();
        }
        if (other != QLatin1String("living"))
            store.reset();
    } else {
        QByteArray seen;
        QVERIFY2(startChild(child, {{QLatin1String(childVariable), m_root}}, "kept\n", &seen),
                 seen.constData());
        if (other == QLatin1String("killed")) {
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(waitLimitMs));
        } else if (other == QLatin1String("quit")) {
            child.closeWriteChannel();
            QVERIFY(child.waitForFinished(waitLimitMs));
            QCOMPARE(child.exitCode(), 0);
        }
    }
    // This instance's own copy is never its leftover.
    RecoveryStore mine(m_root);
    mine.write(mine.newId(), {}, QStringLiteral("mine\n"));
    mine.waitForWrites();
    const QList<RecoveryStore::Copy> copies = mine.leftovers();
    QCOMPARE(copies.size(), offered ? 1 : 0);
    if (offered) {
        QString text;
        QVERIFY(RecoveryStore::readText(copies.first().path, &text));
        QVERIFY2(text != QLatin1String("mine\n"), qPrintable(text));
    }
    mine.releaseLeftovers();
    if (child.state() == QProcess::Running) {
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(waitLimitMs));
    }
}

void tst_RecoveryStore::leftoversHeldUntilReleased()
{
    // An instance that offers the leftovers holds them: another one starting meanwhile does not
    // offer them too. Released, the copies not discarded are offered again; a folder left
    // without a copy goes.
    for (int i = 0; i < 2; ++i) {
        RecoveryStore ended(m_root);
        ended.write(ended.newId(), {}, QStringLiteral("copy %1\n").arg(i));
        ended.waitForWrites();
    }
    RecoveryStore first(m_root);
    QList<RecoveryStore::Copy> copies = first.leftovers();
    QCOMPARE(copies.size(), 2);
    {
        RecoveryStore meanwhile(m_root);
        QCOMPARE(meanwhile.leftovers().size(), 0);
    }
    QVERIFY(first.discard(copies.first()));
    first.releaseLeftovers();
    QCOMPARE(instanceFolders(m_root).size(), 1);
    RecoveryStore later(m_root);
    copies = later.leftovers();
    QCOMPARE(copies.size(), 1);
    QVERIFY(later.discard(copies.first()));
    later.releaseLeftovers();
    QCOMPARE(instanceFolders(m_root), QStringList());
}

void tst_RecoveryStore::foreignFilesLeftAlone()
{
    // What is not a copy of ours (another file in an ended instance's folder, a copy of a
    // mangled header) is neither offered nor removed, and keeps its folder.
    {
        RecoveryStore ended(m_root);
        ended.write(ended.newId(), {}, QStringLiteral("text\n"));
        ended.waitForWrites();
        QVERIFY(
            writeFile(ended.folder() + QStringLiteral("/2.copy"), "Tonelith recovery copy 1\n{"));
        QVERIFY(writeFile(ended.folder() + QStringLiteral("/notes.txt"), "mine"));
    }
    RecoveryStore next(m_root);
    const QList<RecoveryStore::Copy> copies = next.leftovers();
    QCOMPARE(copies.size(), 1);
    QVERIFY(next.discard(copies.first()));
    next.releaseLeftovers();
    const QStringList folders = instanceFolders(m_root);
    QCOMPARE(folders.size(), 1);
    QCOMPARE(QDir(m_root + QLatin1Char('/') + folders.first()).entryList(QDir::Files),
             (QStringList{QStringLiteral("2.copy"), QStringLiteral("lock"),
                          QStringLiteral("notes.txt")}));
}

void tst_RecoveryStore::leftoversHoldNoDescriptorEach()
{
    // A thousand ended instances: each is listed, and while they are offered the store holds
    // no descriptor for each.
    constexpr int ended = 1000;
    QVERIFY(QDir().mkpath(m_root));
    for (int i = 0; i < ended; ++i) {
        const QString folder = m_root + QStringLiteral("/instance-x%1").arg(i);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/lock"), "1\n"));
        QVERIFY(writeFile(folder + QStringLiteral("/1.copy"),
                          QStringLiteral("Tonelith recovery copy 1\n{\"file\":\"/d/%1.csd\","
                                         "\"changed\":\"%1\",\"baseSize\":\"-1\","
                                         "\"baseTime\":\"-1\"}\ntext %1\n")
                              .arg(i)
                              .toUtf8()));
    }
    const int before = openDescriptors();
    RecoveryStore next(m_root);
    const QList<RecoveryStore::Copy> copies = next.leftovers();
    QCOMPARE(copies.size(), ended);
    QVERIFY2(openDescriptors() <= before + 2, qPrintable(QString::number(openDescriptors())));
    // Still held: another instance offers nothing meanwhile.
    QCOMPARE(RecoveryStore(m_root).leftovers().size(), 0);
    next.releaseLeftovers();
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(RecoveryStore(m_root).leftovers().size(), ended);
}

void tst_RecoveryStore::temporariesOfEndedInstances_data()
{
    QTest::addColumn<bool>("discarded");
    QTest::addRow("its copy offered again") << false;
    QTest::addRow("its copy discarded") << true;
}

void tst_RecoveryStore::temporariesOfEndedInstances()
{
    // What a write cut short left in an ended instance's folder (a crash in the middle of a
    // large copy) is no copy, and goes once that folder's copies were offered.
    QFETCH(bool, discarded);
    const QString folder = leaveCopy(m_root, QStringLiteral("kept\n"));
    const QByteArray cut = "Tonelith recovery copy 1\n" + QByteArray(1 << 20, 'x');
    QVERIFY(writeFile(folder + QStringLiteral("/.1.Ab3dEf"), cut));
    QVERIFY(writeFile(folder + QStringLiteral("/.2.copy"), cut));
    RecoveryStore next(m_root);
    const QList<RecoveryStore::Copy> copies = next.leftovers();
    QCOMPARE(copies.size(), 1);
    QCOMPARE(QFileInfo(copies.first().path).fileName(), QStringLiteral("1.copy"));
    if (discarded)
        QVERIFY(next.discard(copies.first()));
    next.releaseLeftovers();
    if (discarded) {
        QCOMPARE(instanceFolders(m_root), QStringList());
    } else {
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("1.copy"), QStringLiteral("lock")}));
    }
}

void tst_RecoveryStore::adoptedCopyStaysUntilReplaced()
{
    // A restored copy becomes the copy of this instance's document as it is: it stays on disk
    // while the document's own copy cannot be written, and goes once that one is.
    const QString endedFolder = leaveCopy(m_root, QStringLiteral("the ended instance's text\n"));
    RecoveryStore next(m_root);
    const QList<RecoveryStore::Copy> copies = next.leftovers();
    QCOMPARE(copies.size(), 1);
    const int id = next.newId();
    QVERIFY(next.adopt(id, copies.first()));
    QVERIFY(next.isKept(id));
    next.releaseLeftovers();
    QVERIFY(!QFileInfo::exists(endedFolder)); // it held nothing more
    QCOMPARE(copyFiles(m_root), QStringList{next.folder() + QStringLiteral("/%1.copy").arg(id)});
    QString text;
    {
        const FileSizeLimit full(64);
        next.write(id, {}, QStringLiteral("the restored document's text\n"));
        next.waitForWrites();
    }
    QVERIFY(RecoveryStore::readText(copyFiles(m_root).value(0), &text));
    QCOMPARE(text, QStringLiteral("the ended instance's text\n"));
    next.write(id, {}, QStringLiteral("the restored document's text\n"));
    next.waitForWrites();
    QCOMPARE(copyFiles(m_root).size(), 1);
    QVERIFY(RecoveryStore::readText(copyFiles(m_root).value(0), &text));
    QCOMPARE(text, QStringLiteral("the restored document's text\n"));
    next.remove(id);
    next.close();
    QCOMPARE(instanceFolders(m_root), QStringList());
}

void tst_RecoveryStore::problemsReportedOnce()
{
    // Copies that cannot be written are reported once, and again only after one was written.
    QObject context;
    QStringList reports;
    RecoveryStore store(m_root);
    store.setReporter(&context, [&reports](const QString &problem) { reports << problem; });
    const int id = store.newId();
    const QString text = QStringLiteral("a text longer than the limit\n").repeated(10);
    const auto writeAndWait = [&] {
        store.write(id, {}, text);
        store.waitForWrites();
        QCoreApplication::processEvents();
    };
    {
        const FileSizeLimit full(64);
        writeAndWait();
        writeAndWait();
    }
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, waitLimitMs);
    QVERIFY2(reports.first().contains(QLatin1String("cannot be written: File too large")),
             qPrintable(reports.first()));
    QVERIFY(!store.isKept(id));
    writeAndWait();
    QTRY_COMPARE_WITH_TIMEOUT(reports, (QStringList{reports.first(), QString()}), waitLimitMs);
    QVERIFY(store.isKept(id));
    writeAndWait();
    {
        const FileSizeLimit full(64);
        writeAndWait();
    }
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 3, waitLimitMs);
    QCOMPARE(reports.last(), reports.first());
    QVERIFY(store.isKept(id)); // the copy written before is whole, and still counts
    store.remove(id);
    store.close();
}

void tst_RecoveryStore::linkedRoot_data()
{
    QTest::addColumn<QString>("target"); // "own": a folder of this user's; "other": another's;
                                         // "none": nothing
    QTest::addRow("a folder of the user's") << "own";
    QTest::addRow("a folder of another user's") << "other";
    QTest::addRow("a link to nothing") << "none";
}

void tst_RecoveryStore::linkedRoot()
{
    // The recovery folder is a link: no folder's mode changes, nothing is written through it,
    // nothing is offered from it, and it is reported.
    QFETCH(QString, target);
    const QString pointed = m_dir->filePath(QStringLiteral("elsewhere"));
    if (target != QLatin1String("none")) {
        QVERIFY(QDir().mkpath(pointed));
        QVERIFY(QFile::setPermissions(pointed, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                   | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                   | QFileDevice::ExeOther));
        // A copy as an ended instance leaves it, in the folder pointed to.
        leaveCopy(pointed, QStringLiteral("not through a link\n"));
        QVERIFY(::chmod(QFile::encodeName(pointed).constData(), 0755) == 0);
    }
    if (target == QLatin1String("other")) {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(::chown(QFile::encodeName(pointed).constData(), 65534, 65534) == 0);
    }
    QVERIFY(QDir().mkpath(QFileInfo(m_root).absolutePath()));
    QVERIFY(QFile::link(pointed, m_root));
    const QStringList before =
        target == QLatin1String("none") ? QStringList() : QDir(pointed).entryList();
    QObject context;
    QStringList reports;
    RecoveryStore store(m_root);
    store.setReporter(&context, [&reports](const QString &problem) { reports << problem; });
    QCOMPARE(store.leftovers().size(), 0);
    store.releaseLeftovers();
    const int id = store.newId();
    store.write(id, {}, QStringLiteral("typed\n"));
    store.waitForWrites();
    QVERIFY(!store.isKept(id));
    QVERIFY(store.folder().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, waitLimitMs);
    QVERIFY2(reports.first().contains(QLatin1String("is no private folder of this user")),
             qPrintable(reports.first()));
    if (target != QLatin1String("none")) {
        QCOMPARE(modeOf(pointed), 0755);
        QCOMPARE(QDir(pointed).entryList(), before);
    } else {
        QVERIFY(!QFileInfo::exists(pointed));
    }
    QVERIFY(QFileInfo(m_root).isSymLink());
}

void tst_RecoveryStore::readTextBounded()
{
    // A copy larger than the limit given is not read.
    leaveCopy(m_root, QString(1000, QLatin1Char('x')));
    const QStringList copies = copyFiles(m_root);
    QCOMPARE(copies.size(), 1);
    QString text;
    QVERIFY(!RecoveryStore::readText(copies.first(), &text, 500));
    QVERIFY(text.isEmpty());
    QVERIFY(RecoveryStore::readText(copies.first(), &text, QFileInfo(copies.first()).size()));
    QCOMPARE(text, QString(1000, QLatin1Char('x')));
}

int main(int argc, char *argv[])
{
    const QString root = qEnvironmentVariable(childVariable);
    if (!root.isEmpty()) {
        QCoreApplication app(argc, argv);
        return childMain(root);
    }
    QCoreApplication app(argc, argv);
    tst_RecoveryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recoverystore.moc"
