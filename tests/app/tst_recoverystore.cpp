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
