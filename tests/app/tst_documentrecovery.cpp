// Nothing typed is lost when the program dies: a document not saved has a recovery copy
// shortly after its typing pauses; the copy goes when the document is saved or closed and at a
// quit that asks, stays when the program is killed, crashes or quits on a signal, and is
// offered back at the next start. The deaths are those of a child process: this test program
// running the window as the program does, and the program itself.

#include "windowfixture.h"

#include "app/crashsignals.h"
#include "app/documentrecovery.h"
#include "app/recoverystore.h"
#include "base/fileencoding.h"
#include "base/quitsignals.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "tests/app/childprocess.h"
#include "tests/app/programenvironment.h"
#include "tests/app/recoverycopies.h"
#include "tests/realmessagebox.h"
#include "tests/testing.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char childVariable[] = "TONELITH_RECOVERY_CHILD";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reports a fault after the program's own line, and ends it with its own
// status.
constexpr bool sanitizerEndsFaults = true;
#else
constexpr bool sanitizerEndsFaults = false;
#endif

// Whether `process` ended as a fault ends it: by the signal `number`.
bool endedByFault(const QProcess &process, int number)
{
    if (sanitizerEndsFaults)
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() != 0;
    return process.exitStatus() == QProcess::CrashExit && process.exitCode() == number;
}

// What the child types, and what the tests type, before a Return.
const QString typedText = QStringLiteral("; typed, not saved");

// Types `text` and a Return into `editor`, as a user types.
void typeInto(QWidget *editor, const QString &text = typedText)
{
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// The text of the only copy under root; null when there is not exactly one.
QString onlyCopyText(const QString &root, RecoveryStore::Header *header = nullptr)
{
    const QStringList files = copyFiles(root);
    QString text;
    RecoveryStore::Header found;
    if (files.size() != 1 || !RecoveryStore::readText(files.first(), &text)
        || !RecoveryStore::readHeader(files.first(), &found))
        return QString();
    if (header)
        *header = found;
    return text;
}

// The section editor typing goes to: the orchestra's in the split view, else the main one.
QWidget *typingEditor(DocumentPage *page)
{
    DocumentView *view = page->getView();
    if (view->isSplitView())
        return view->findChild<QWidget *>(QStringLiteral("orcEditor"));
    return view->getMainEditor();
}

// An ended instance's folder in root, as a crash leaves it: its lock free.
QString endedFolder(const QString &root, const QString &name = QStringLiteral("instance-ended"))
{
    const QString folder = root + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder) || !writeFile(folder + QStringLiteral("/lock"), "1\n"))
        return QString();
    return folder;
}

// Plants copy `number` in `folder`, of a document of `fileName` changed at `changedMs`.
bool plantCopy(const QString &folder, int number, const QString &fileName, qint64 changedMs,
               const QByteArray &text = "<CsoundSynthesizer>\n</CsoundSynthesizer>\n")
{
    QJsonObject header;
    header.insert(QStringLiteral("file"), fileName);
    header.insert(QStringLiteral("changed"), QString::number(changedMs));
    header.insert(QStringLiteral("encoding"), 0);
    header.insert(QStringLiteral("bom"), false);
    header.insert(QStringLiteral("baseSize"), QStringLiteral("-1"));
    header.insert(QStringLiteral("baseTime"), QStringLiteral("-1"));
    return writeFile(folder + QStringLiteral("/%1.copy").arg(number),
                     "Tonelith recovery copy 1\n"
                         + QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + text);
}

// Whether a copy under root holds `text`.
bool copyHolds(const QString &root, const QString &text)
{
    for (const QString &copy : copyFiles(root)) {
        QString held;
        if (RecoveryStore::readText(copy, &held) && held.contains(text))
            return true;
    }
    return false;
}

// The child: the window as the program runs it (quit signals, crash handlers), piece.csd of
// the folder named open; it types into it and says "typed" once the copy is on disk, or
// at once for "SIGTERM" (the quit writes it), then waits for its end. For "SIGSEGV" it then
// runs csound_crash.csd, which makes Csound crash.
int childMain(int argc, char **argv, const QString &mode)
{
    QApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("TONELITH_RECOVERY_CHILD_FOLDER");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder + "/config");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + "/config");
    RecoveryStore::setDefaultRoot(qEnvironmentVariable("TONELITH_RECOVERY_CHILD_ROOT"));
    QuitSignals quitSignals;
    CrashSignals::install();
    quitSignals.start();
    auto *window = new Tonelith({folder + QStringLiteral("/piece.csd")});
    window->options()->rtAudioModule = QStringLiteral("null");
    window->recovery()->setInterval(100);
    QObject::connect(&quitSignals, &QuitSignals::received, window,
                     [window](int number) { window->forceQuit(128 + number); });
    DocumentPage *page = window->currentPage();
    if (!page)
        return 2;
    typeInto(page->getView()->getMainEditor());
    if (mode != QLatin1String("SIGTERM")
        && !QTest::qWaitFor([&] { return window->recovery()->isKept(page); }, waitLimitMs))
        return 3;
    std::printf("typed\n");
    std::fflush(stdout);
    if (mode == QLatin1String("SIGSEGV")) {
        const QString crashing = folder + QStringLiteral("/csound_crash.csd");
        if (!QFile::copy(fixture(QStringLiteral("app/csound_crash.csd")), crashing)
            || window->loadFile(crashing) < 0)
            return 4;
        window->play(true, -1);
    }
    return QuitSignals::exitStatus(app.exec());
}

} // namespace

class tst_DocumentRecovery : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    QString root() const { return RecoveryStore::defaultRoot(); }
    Tonelith *window() const { return m_fixture.window; }
    DocumentPage *current() const { return window()->currentPage(); }
    // A window of its own, as a start makes it, copying after a short pause.
    Tonelith *start(const QStringList &files = {})
    {
        Tonelith *made = m_fixture.makeWindow(files);
        made->recovery()->setInterval(50);
        return made;
    }
    // A document the tests open: `name` in the test folder, holding a text of its kind.
    QString documentFile(const QString &name)
    {
        QByteArray text = readFile(fixture(QStringLiteral("beep.csd")));
        if (name.endsWith(QLatin1String(".py")))
            text = "print('tool')\n";
        else if (name.endsWith(QLatin1String(".orc")))
            text = "instr 1\n prints \"orc\"\nendin\n";
        else if (name.startsWith(QLatin1String("latin")))
            text.replace("<CsInstruments>", "<CsInstruments>\n; caf\xe9");
        return m_fixture.writeFile(name, text);
    }
    // The question of the last offer; null when none was asked.
    const PromptRequest *offerAsked() const
    {
        for (auto it = m_fixture.prompts.crbegin(); it != m_fixture.prompts.crend(); ++it) {
            if (it->buttons == (QMessageBox::Yes | QMessageBox::Discard))
                return &*it;
        }
        return nullptr;
    }
    // Leaves the copy of a document typed in, as an instance that ends on a signal leaves
    // it: the window keeps every copy, then closes. The text the copy holds, null on failure.
    QString leaveCopy(const QString &file, const QString &typed = typedText)
    {
        start(file.isEmpty() ? QStringList() : QStringList{file});
        DocumentPage *page = current();
        typeInto(typingEditor(page), typed);
        const auto copied = [&] {
            for (const QString &copy : copyFiles(root())) {
                QString text;
                if (RecoveryStore::readText(copy, &text) && text.contains(typed))
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(copied, waitLimitMs))
            return QString();
        const QString text = page->getFullText();
        window()->recovery()->keepAll();
        m_fixture.destroyWindow();
        return text;
    }
    // The restored document of `file` (empty: an untitled one); null when none.
    DocumentPage *documentOf(const QString &file) const
    {
        DocumentPage *found = nullptr;
        for (DocumentPage *page : window()->documents()) {
            if (page->getFileName() == file && page->isModified()) {
                if (found)
                    return nullptr; // one tab a file
                found = page;
            }
        }
        return found;
    }

    // The status bar's word that copies cannot be kept; null before it was ever said.
    QLabel *recoveryNote() const
    {
        return window()->statusBar()->findChild<QLabel *>(QStringLiteral("recoveryNote"));
    }
    // The failed writes of copies the debug log told of so far.
    int failedWrites() const
    {
        int failed = 0;
        for (const QString &line : m_fixture.logLines())
            failed += line.contains(QLatin1String("RecoveryStore:"))
                      && line.contains(QLatin1String("cannot be written"));
        return failed;
    }
private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase()
    {
        m_fixture.destroyWindow();
        m_fixture.tearDown();
    }
    void init()
    {
        m_fixture.reset();
        // A recovery folder a test made a link.
        if (QFileInfo(root()).isSymLink())
            QFile::remove(root());
        // No copy of an earlier test, but the shared window's folder.
        const QString kept =
            m_fixture.isShared() ? window()->recovery()->store()->folder() : QString();
        for (const QString &name : QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (root() + QLatin1Char('/') + name != kept)
                QDir(root() + QLatin1Char('/') + name).removeRecursively();
        }
    }
    void cleanup()
    {
        if (!m_fixture.isShared())
            m_fixture.destroyWindow();
    }

    void copyFollowsTheDocument_data();
    void copyFollowsTheDocument();
    void restore_data();
    void restore();
    void offerAnswers_data();
    void offerAnswers();
    void restoredThenEnded_data();
    void restoredThenEnded();
    void twoCopiesOfOneFile();
    void runningInstanceNotOffered();
    void programEnded_data();
    void programEnded();
    void programSaysCsoundCrashed();
    void copyOnDiskUntilReplaced_data();
    void copyOnDiskUntilReplaced();
    void failureSaidInTheWindow_data();
    void failureSaidInTheWindow();
    void questionClosedUnanswered_data();
    void questionClosedUnanswered();
    void questionFitsTheScreen();
    void questionNamesAndTimes_data();
    void questionNamesAndTimes();
    void plantedCopies_data();
    void plantedCopies();
    void leftoversUnderTheDescriptorLimit();
};

void tst_DocumentRecovery::copyFollowsTheDocument_data()
{
    QTest::addColumn<QString>("name"); // the document's file; empty: untitled
    QTest::addColumn<bool>("split");   // typed in the split view's orchestra
    QTest::addColumn<QString>("ending");
    // clang-format off
    QTest::addRow("csd, saved")                      << "piece.csd" << false << "save";
    QTest::addRow("csd, closed answering No")        << "piece.csd" << false << "close No";
    QTest::addRow("csd, closed answering Yes")       << "piece.csd" << false << "close Yes";
    QTest::addRow("csd, typing undone")              << "piece.csd" << false << "undo";
    QTest::addRow("csd, reloaded")                   << "piece.csd" << false << "reload";
    QTest::addRow("csd, a quit that asks")           << "piece.csd" << false << "quit";
    QTest::addRow("split view, saved")               << "piece.csd" << true  << "save";
    QTest::addRow("split view, closed answering No") << "piece.csd" << true  << "close No";
    QTest::addRow("py, saved")                       << "tool.py"   << false << "save";
    QTest::addRow("orc, closed answering No")        << "inst.orc"  << false << "close No";
    QTest::addRow("a long name of many bytes")       << QString(80, QChar(char16_t(0x97f3))) + ".csd" << false << "close No";
    QTest::addRow("untitled, saved as")              << ""          << false << "save";
    QTest::addRow("untitled, closed answering No")   << ""          << false << "close No";
    QTest::addRow("untitled, a quit that asks")      << ""          << false << "quit";
    // clang-format on
}

void tst_DocumentRecovery::copyFollowsTheDocument()
{
    // Typed in: a copy holds what Save would write, under the document's name. It goes with
    // the changes: saved, closed without them, undone, at a quit that asks.
    QFETCH(QString, name);
    QFETCH(bool, split);
    QFETCH(QString, ending);
    const QString file = name.isEmpty() ? QString() : documentFile(name);
    if (ending == QLatin1String("quit")) {
        start(file.isEmpty() ? QStringList() : QStringList{file});
    } else {
        m_fixture.sharedWindow()->recovery()->setInterval(50);
        if (!file.isEmpty())
            QVERIFY(window()->loadFile(file) >= 0);
    }
    DocumentPage *page = current();
    QVERIFY(page);
    if (split) {
        window()->splitView(true);
        QVERIFY(page->getView()->isSplitView());
    }
    QVERIFY(copyFiles(root()).isEmpty()); // nothing to keep before an edit
    typeInto(typingEditor(page));
    QTRY_VERIFY_WITH_TIMEOUT(!onlyCopyText(root()).isNull(), waitLimitMs);
    RecoveryStore::Header header;
    QCOMPARE(onlyCopyText(root(), &header), page->getFullText());
    QVERIFY(page->getFullText().contains(typedText));
    QCOMPARE(header.fileName, file);
    const QString savedAs = m_fixture.files.filePath(QStringLiteral("saved.csd"));
    if (ending == QLatin1String("save")) {
        if (file.isEmpty())
            m_fixture.answers << savedAs;
        QVERIFY(window()->saveDocument(page));
    } else if (ending.startsWith(QLatin1String("close"))) {
        const bool yes = ending == QLatin1String("close Yes");
        m_fixture.answers << int(yes ? QMessageBox::Yes : QMessageBox::No);
        QVERIFY(window()->closeTab(true, window()->documents().indexOf(page)));
        QVERIFY(!window()->documents().contains(page));
    } else if (ending == QLatin1String("undo")) {
        for (int i = 0; i < 50 && page->isModified(); ++i)
            QTest::keyClick(typingEditor(page), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!page->isModified());
    } else if (ending == QLatin1String("reload")) {
        m_fixture.answers << int(QMessageBox::Yes);
        window()->reload();
        QVERIFY(!window()->documents().contains(page));
    } else {
        m_fixture.answers << int(QMessageBox::No);
        QVERIFY(window()->close());
        // Nothing of this instance is left.
        QCOMPARE(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }
    QTRY_COMPARE_WITH_TIMEOUT(copyFiles(root()), QStringList(), waitLimitMs);
}

void tst_DocumentRecovery::restore_data()
{
    QTest::addColumn<QString>("name");   // empty: untitled
    QTest::addColumn<QString>("change"); // of the file before the next start
    QTest::addColumn<bool>("reopened");  // the next start opens the file itself first
    // clang-format off
    QTest::addRow("unchanged file")         << "piece.csd" << "none"      << false;
    QTest::addRow("file changed meanwhile") << "piece.csd" << "rewritten" << false;
    QTest::addRow("file removed meanwhile") << "piece.csd" << "removed"   << false;
    QTest::addRow("file reopened first")    << "piece.csd" << "none"      << true;
    QTest::addRow("changed and reopened")   << "piece.csd" << "rewritten" << true;
    QTest::addRow("python document")        << "tool.py"   << "none"      << false;
    QTest::addRow("Latin-1 file")           << "latin.csd" << "none"      << false;
    QTest::addRow("untitled")               << ""          << "none"      << false;
    // clang-format on
}

void tst_DocumentRecovery::restore()
{
    // Restored: a modified document under its file's name, the file as it is; a save then
    // writes it, asking first when another program changed the file since the copy's document
    // read it.
    QFETCH(QString, name);
    QFETCH(QString, change);
    QFETCH(bool, reopened);
    const QString file = name.isEmpty() ? QString() : documentFile(name);
    const QString text = leaveCopy(file);
    QVERIFY(!text.isNull());
    if (change == QLatin1String("rewritten"))
        QVERIFY(::writeFile(file, readFile(file) + "; changed by another program\n"));
    else if (change == QLatin1String("removed"))
        QVERIFY(QFile::remove(file));
    const QByteArray onDisk = file.isEmpty() ? QByteArray() : readFile(file);
    start(reopened ? QStringList{file} : QStringList());
    m_fixture.answers << int(QMessageBox::Yes);
    window()->recovery()->offer();
    const PromptRequest *offer = offerAsked();
    QVERIFY(offer);
    QCOMPARE(offer->title, QStringLiteral("Tonelith"));
    QCOMPARE(offer->buttonTexts.value(QMessageBox::Yes), QStringLiteral("Restore"));
    QVERIFY2(offer->text.contains(file.isEmpty() ? QStringLiteral("untitled.csd") : file),
             qPrintable(offer->text));
    DocumentPage *page = documentOf(file);
    QVERIFY(page);
    QCOMPARE(page->getFullText(), text);
    QCOMPARE(window()->currentPage(), page);
    // The start's empty untitled document gave way to it.
    QCOMPARE(window()->documents().size(), 1);
    // Nothing was written into the file.
    if (!file.isEmpty()) {
        QCOMPARE(readFile(file), onDisk);
        QCOMPARE(QFile::exists(file), change != QLatin1String("removed"));
    }
    // The restored document has its own copy; the one offered is gone.
    QTRY_COMPARE_WITH_TIMEOUT(onlyCopyText(root()), text, waitLimitMs);
    // Saved: another program's change is not replaced unasked.
    m_fixture.prompts.clear();
    const QString savedAs = m_fixture.files.filePath(QStringLiteral("untitled.csd"));
    if (file.isEmpty())
        m_fixture.answers << savedAs;
    else if (change == QLatin1String("rewritten"))
        m_fixture.answers << int(QMessageBox::Cancel);
    const bool saved = window()->saveDocument(page);
    bool asked = false;
    for (const PromptRequest &request : std::as_const(m_fixture.prompts))
        asked = asked
                || (request.kind == PromptRequest::Warning
                    && request.buttons == (QMessageBox::Save | QMessageBox::Cancel));
    QCOMPARE(asked, change == QLatin1String("rewritten"));
    QCOMPARE(saved, !asked);
    if (asked) {
        QCOMPARE(readFile(file), onDisk);
        QVERIFY(page->isModified());
        return;
    }
    // Written in the encoding the file came in.
    const FileEncoding encoding(name.startsWith(QLatin1String("latin")) ? FileEncoding::Latin1
                                                                        : FileEncoding::Utf8);
    QCOMPARE(readFile(file.isEmpty() ? savedAs : file), encoding.encode(text));
    QTRY_COMPARE_WITH_TIMEOUT(copyFiles(root()), QStringList(), waitLimitMs);
}

void tst_DocumentRecovery::offerAnswers_data()
{
    QTest::addColumn<int>("answer"); // NoButton: the question closed without a choice
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("kept"); // offered again at a later start
    // clang-format off
    QTest::addRow("Restore")             << int(QMessageBox::Yes)      << false << false;
    QTest::addRow("Discard")             << int(QMessageBox::Discard)  << false << false;
    QTest::addRow("closed unanswered")   << int(QMessageBox::NoButton) << false << true;
    QTest::addRow("a signal meanwhile")  << int(QMessageBox::Yes)      << true  << true;
    // clang-format on
}

void tst_DocumentRecovery::offerAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, unattended);
    QFETCH(bool, kept);
    const QString file = documentFile(QStringLiteral("piece.csd"));
    const QByteArray onDisk = readFile(file);
    QDateTime changed(QDate(2031, 5, 6), QTime(7, 8, 9));
    start({file});
    window()->recovery()->setClock([changed] { return changed.toMSecsSinceEpoch(); });
    typeInto(typingEditor(current()));
    QTRY_VERIFY_WITH_TIMEOUT(!onlyCopyText(root()).isNull(), waitLimitMs);
    window()->recovery()->keepAll();
    m_fixture.destroyWindow();
    start();
    m_fixture.answers << answer;
    UserPrompt::setUnattended(unattended);
    window()->recovery()->offer();
    UserPrompt::setUnattended(false);
    const bool restored = answer == QMessageBox::Yes && !unattended;
    QCOMPARE(documentOf(file) != nullptr, restored);
    if (!unattended) {
        // Each copy named by its file, with the time of its last change.
        const PromptRequest *offer = offerAsked();
        QVERIFY(offer);
        QVERIFY2(
            offer->text.contains(QStringLiteral("%1, last changed %2")
                                     .arg(file, QLocale().toString(changed, QLocale::ShortFormat))),
            qPrintable(offer->text));
    }
    QCOMPARE(readFile(file), onDisk);
    m_fixture.destroyWindow(); // the restored document closed answering No
    QTRY_COMPARE_WITH_TIMEOUT(copyFiles(root()).size(), kept ? 1 : 0, waitLimitMs);
    m_fixture.prompts.clear();
    start();
    window()->recovery()->offer();
    QCOMPARE(offerAsked() != nullptr, kept);
}

void tst_DocumentRecovery::restoredThenEnded_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addRow("saved") << "save";
    QTest::addRow("closed answering No") << "close No";
    QTest::addRow("a quit that asks, answered No") << "quit";
}

void tst_DocumentRecovery::restoredThenEnded()
{
    QFETCH(QString, ending);
    const QString file = documentFile(QStringLiteral("piece.csd"));
    QVERIFY(!leaveCopy(file).isNull());
    start();
    m_fixture.answers << int(QMessageBox::Yes);
    window()->recovery()->offer();
    DocumentPage *page = documentOf(file);
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(copyFiles(root()).size(), 1, waitLimitMs);
    if (ending == QLatin1String("save")) {
        QVERIFY(window()->saveDocument(page));
    } else if (ending == QLatin1String("close No")) {
        m_fixture.answers << int(QMessageBox::No);
        QVERIFY(window()->closeTab(true, window()->documents().indexOf(page)));
    } else {
        m_fixture.answers << int(QMessageBox::No);
        QVERIFY(window()->close());
    }
    QTRY_COMPARE_WITH_TIMEOUT(copyFiles(root()), QStringList(), waitLimitMs);
}

void tst_DocumentRecovery::twoCopiesOfOneFile()
{
    // Two instances typed into one file and ended: the newer copy takes the file's name, the
    // older opens untitled, one tab a file.
    const QString file = documentFile(QStringLiteral("piece.csd"));
    const QString older = leaveCopy(file, QStringLiteral("; the older"));
    QVERIFY(!older.isNull());
    const QString newer = leaveCopy(file, QStringLiteral("; the newer"));
    QVERIFY(!newer.isNull());
    start();
    m_fixture.answers << int(QMessageBox::Yes);
    window()->recovery()->offer();
    DocumentPage *named = documentOf(file);
    DocumentPage *untitled = documentOf(QString());
    QVERIFY(named);
    QVERIFY(untitled);
    QCOMPARE(named->getFullText(), newer);
    QCOMPARE(untitled->getFullText(), older);
}

void tst_DocumentRecovery::runningInstanceNotOffered()
{
    // Another instance typing beside this one keeps its copy to itself: a start meanwhile
    // offers nothing, and its copies go with it.
    const QString file = documentFile(QStringLiteral("piece.csd"));
    start({file});
    typeInto(typingEditor(current()));
    QTRY_VERIFY_WITH_TIMEOUT(!onlyCopyText(root()).isNull(), waitLimitMs);
    {
        DocumentRecovery beside(window(), root());
        beside.offer();
        QVERIFY(!offerAsked());
    }
    QCOMPARE(copyFiles(root()).size(), 1);
}

void tst_DocumentRecovery::programEnded_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("said"); // on standard error as it ends
    // clang-format off
    QTest::addRow("kill -9")       << int(SIGKILL) << QByteArray();
    QTest::addRow("Csound's crash") << int(SIGSEGV)
        << QByteArray("tonelith: Csound crashed: Segmentation fault. The unsaved documents will "
                      "be offered back at the next start.\n");
    QTest::addRow("SIGTERM")       << int(SIGTERM)
        << QByteArray("quitting without saving the changes to FILE; they will be offered back "
                      "at the next start");
    // clang-format on
}

void tst_DocumentRecovery::programEnded()
{
    // The window types into a document and is ended from outside or by a fault of Csound's;
    // the next start brings the text back, the file as it was.
    QFETCH(int, number);
    QFETCH(QByteArray, said);
    const QString folder = m_fixture.files.path();
    const QString file = documentFile(QStringLiteral("piece.csd"));
    const QByteArray onDisk = readFile(file);
    QProcess child;
    const QString mode = number == SIGTERM   ? QStringLiteral("SIGTERM")
                         : number == SIGSEGV ? QStringLiteral("SIGSEGV")
                                             : QStringLiteral("SIGKILL");
    QByteArray seen;
    QVERIFY2(startChild(child,
                        {{QLatin1String(childVariable), mode},
                         {QStringLiteral("TONELITH_RECOVERY_CHILD_FOLDER"), folder},
                         {QStringLiteral("TONELITH_RECOVERY_CHILD_ROOT"), root()}},
                        "typed\n", &seen),
             seen.constData());
    if (number != SIGSEGV)
        ::kill(pid_t(child.processId()), number);
    QVERIFY(child.waitForFinished(waitLimitMs));
    const QByteArray errors = child.readAllStandardError();
    if (number == SIGTERM) {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 128 + SIGTERM);
    } else if (number == SIGKILL) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), number);
    } else {
        QVERIFY(endedByFault(child, number));
    }
    said.replace("FILE", file.toUtf8());
    QVERIFY2(errors.contains(said), errors.constData());
    QCOMPARE(readFile(file), onDisk);
    // The next start.
    start();
    m_fixture.answers << int(QMessageBox::Yes);
    window()->recovery()->offer();
    DocumentPage *page = documentOf(file);
    QVERIFY(page);
    QVERIFY(page->getFullText().startsWith(typedText + QLatin1Char('\n')));
    QCOMPARE(readFile(file), onDisk);
}

void tst_DocumentRecovery::programSaysCsoundCrashed()
{
    // The program itself, running an orchestra Csound crashes on: it ends with the crash,
    // and says so as the csound program does.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config/tonelith")));
    QVERIFY(::writeFile(home.filePath(QStringLiteral("config/tonelith/tonelith.conf")),
                        "[Options]\nRun\\rtAudioModule=null\n"));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(
        home.path(),
        QStringLiteral("tst_documentrecovery_%1").arg(QCoreApplication::applicationPid())));
    program.setWorkingDirectory(home.path());
    const QString crashing = home.filePath(QStringLiteral("csound_crash.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("app/csound_crash.csd")), crashing));
    program.start(QStringLiteral(TONELITH_BINARY), {QStringLiteral("--play"), crashing});
    QVERIFY(program.waitForStarted(waitLimitMs));
    QVERIFY(program.waitForFinished(waitLimitMs));
    QVERIFY(endedByFault(program, SIGSEGV));
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(errors.contains("tonelith: Csound crashed: Segmentation fault.\n"),
             errors.constData());
}

void tst_DocumentRecovery::copyOnDiskUntilReplaced_data()
{
    QTest::addColumn<QString>("way");  // how the copy goes
    QTest::addColumn<bool>("failing"); // the store's writes fail (a full disk)
    for (const char *way : {"restore", "save", "close No", "reload", "quit", "discard"}) {
        QTest::addRow("%s, writes succeed", way) << QString::fromLatin1(way) << false;
        QTest::addRow("%s, writes fail", way) << QString::fromLatin1(way) << true;
    }
}

void tst_DocumentRecovery::copyOnDiskUntilReplaced()
{
    // A copy of the text typed is on disk until what replaces it is: a newer copy, the file
    // saved, or nothing when the user throws the changes away. A store whose writes fail
    // keeps the copy it last wrote.
    QFETCH(QString, way);
    QFETCH(bool, failing);
    const QString file = documentFile(QStringLiteral("piece.csd"));
    const QByteArray onDisk = readFile(file);
    const QString first = QStringLiteral("; the text kept");
    const QString later = QStringLiteral("; typed while the disk is full");
    if (way == QLatin1String("restore") || way == QLatin1String("discard")) {
        QVERIFY(!leaveCopy(file, first).isNull());
        start();
        FileSizeLimit full(failing ? 64 : RLIM_INFINITY);
        m_fixture.answers << int(way == QLatin1String("restore") ? QMessageBox::Yes
                                                                 : QMessageBox::Discard);
        window()->recovery()->offer();
        if (way == QLatin1String("discard")) {
            QCOMPARE(copyFiles(root()), QStringList());
            return;
        }
        DocumentPage *page = documentOf(file);
        QVERIFY(page);
        // The copy offered is this instance's now, whole, until the document's own replaces it.
        QVERIFY(copyHolds(root(), first));
        if (failing)
            QTRY_COMPARE_WITH_TIMEOUT(failedWrites(), 1, waitLimitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(window()->recovery()->isKept(page), waitLimitMs);
        QCOMPARE(copyFiles(root()).size(), 1);
        QVERIFY(copyHolds(root(), first));
        // A crash now, and the next start.
        window()->recovery()->keepAll();
        full.lift();
        m_fixture.destroyWindow();
        start();
        m_fixture.answers << int(QMessageBox::Yes);
        window()->recovery()->offer();
        QVERIFY(documentOf(file));
        QVERIFY(documentOf(file)->getFullText().contains(first));
        return;
    }
    start({file});
    DocumentPage *page = current();
    typeInto(typingEditor(page), first);
    QTRY_VERIFY_WITH_TIMEOUT(copyHolds(root(), first), waitLimitMs);
    FileSizeLimit full(failing ? 64 : RLIM_INFINITY);
    typeInto(typingEditor(page), later);
    if (failing) {
        QTRY_COMPARE_WITH_TIMEOUT(failedWrites(), 1, waitLimitMs);
        QVERIFY(copyHolds(root(), first)); // the copy written before, whole
        QVERIFY(!copyHolds(root(), later));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(copyHolds(root(), later), waitLimitMs);
    }
    if (way == QLatin1String("save")) {
        // A save on the full disk fails too: the copy stays; a save that is written replaces it.
        QCOMPARE(window()->saveDocument(page), !failing);
        if (failing) {
            QVERIFY(page->isModified());
            QCOMPARE(readFile(file), onDisk);
            QVERIFY(copyHolds(root(), first));
            full.lift();
            return;
        }
        QVERIFY(readFile(file).contains(later.toUtf8()));
    } else if (way == QLatin1String("close No")) {
        m_fixture.answers << int(QMessageBox::No);
        QVERIFY(window()->closeTab(true, window()->documents().indexOf(page)));
    } else if (way == QLatin1String("reload")) {
        m_fixture.answers << int(QMessageBox::Yes);
        window()->reload();
    } else {
        full.lift(); // the settings are written as the window closes
        m_fixture.answers << int(QMessageBox::No);
        QVERIFY(window()->close());
    }
    QTRY_COMPARE_WITH_TIMEOUT(copyFiles(root()), QStringList(), waitLimitMs);
}

void tst_DocumentRecovery::failureSaidInTheWindow_data()
{
    QTest::addColumn<bool>("linkedRoot"); // the recovery folder a link, else a full disk
    QTest::addRow("a full disk") << false;
    QTest::addRow("a recovery folder that is a link") << true;
}

void tst_DocumentRecovery::failureSaidInTheWindow()
{
    // While copies cannot be written, the status bar says so, once; after a copy written
    // again, a new failure says it again.
    QFETCH(bool, linkedRoot);
    QLoggingCategory::setFilterRules(QStringLiteral("tonelith.app.debug=true"));
    const QString file = documentFile(QStringLiteral("piece.csd"));
    const QString real = root() + QStringLiteral(".real");
    if (linkedRoot) {
        QVERIFY(QDir().mkpath(real));
        QDir(root()).removeRecursively();
        QVERIFY(QFile::link(real, root()));
    }
    start({file});
    window()->show(); // the status bar as the user sees it
    DocumentPage *page = current();
    int shown = 0;
    std::unique_ptr<FileSizeLimit> full;
    if (!linkedRoot)
        full = std::make_unique<FileSizeLimit>(64);
    typeInto(typingEditor(page), QStringLiteral("; first"));
    QTRY_VERIFY_WITH_TIMEOUT(recoveryNote() && recoveryNote()->isVisible(), waitLimitMs);
    QVERIFY2(recoveryNote()->toolTip().startsWith(
                 QLatin1String("Unsaved changes cannot be kept for recovery: ")),
             qPrintable(recoveryNote()->toolTip()));
    QVERIFY2(recoveryNote()->toolTip().contains(linkedRoot ? QLatin1String("symbolic link")
                                                           : QLatin1String("File too large")),
             qPrintable(recoveryNote()->toolTip()));
    struct ShowCounter : QObject
    {
        int *shown;
        explicit ShowCounter(int *count)
            : shown(count)
        {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            *shown += event->type() == QEvent::Show;
            return false;
        }
    } counter(&shown);
    recoveryNote()->installEventFilter(&counter);
    // Failing again says nothing more.
    if (!linkedRoot) {
        typeInto(typingEditor(page), QStringLiteral("; second"));
        QTRY_COMPARE_WITH_TIMEOUT(failedWrites(), 2, waitLimitMs);
        QCoreApplication::processEvents();
    }
    QCOMPARE(shown, 0);
    QVERIFY(recoveryNote()->isVisible());
    // Written again: the word goes.
    if (linkedRoot) {
        QVERIFY(QFile::remove(root()));
        QVERIFY(QDir().rename(real, root()));
    } else {
        full.reset();
    }
    typeInto(typingEditor(page), QStringLiteral("; third"));
    QTRY_VERIFY_WITH_TIMEOUT(copyHolds(root(), QStringLiteral("; third")), waitLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!recoveryNote()->isVisible(), waitLimitMs);
    // A new failure: said again.
    full = std::make_unique<FileSizeLimit>(64);
    typeInto(typingEditor(page), QStringLiteral("; fourth"));
    QTRY_VERIFY_WITH_TIMEOUT(recoveryNote()->isVisible(), waitLimitMs);
    QCOMPARE(shown, 1);
    full.reset();
}

void tst_DocumentRecovery::questionClosedUnanswered_data()
{
    QTest::addColumn<bool>("escape"); // Escape, else closed as the window manager closes it
                                      // (the title bar's close button, Alt+F4)
    QTest::addRow("Escape") << true;
    QTest::addRow("the close button, Alt+F4") << false;
}

void tst_DocumentRecovery::questionClosedUnanswered()
{
    QFETCH(bool, escape);
    const QString file = documentFile(QStringLiteral("piece.csd"));
    const QString text = leaveCopy(file);
    QVERIFY(!text.isNull());
    start();
    QVERIFY(actOnRealBox([this] { window()->recovery()->offer(); },
                         [escape](QMessageBox *box) {
                             if (escape)
                                 QTest::keyClick(box, Qt::Key_Escape);
                             else
                                 box->close();
                         }));
    QVERIFY(!documentOf(file));
    QCOMPARE(copyFiles(root()).size(), 1);
    // Kept for the next start.
    m_fixture.destroyWindow();
    start();
    m_fixture.answers << int(QMessageBox::Yes);
    window()->recovery()->offer();
    QVERIFY(documentOf(file));
    QCOMPARE(documentOf(file)->getFullText(), text);
}

void tst_DocumentRecovery::questionFitsTheScreen()
{
    // Ten thousand copies: the question names twenty, fits the screen, and its buttons answer.
    const QString folder = endedFolder(root());
    QVERIFY(!folder.isEmpty());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 1; i <= 10000; ++i)
        QVERIFY(plantCopy(folder, i, QStringLiteral("/music/piece%1.csd").arg(i), now + i));
    start();
    QRect box;
    QRect screen;
    QString text;
    QVERIFY(actOnRealBox([this] { window()->recovery()->offer(); },
                         [&](QMessageBox *question) {
                             box = question->frameGeometry();
                             screen = question->screen()->availableGeometry();
                             text = question->text();
                             for (QAbstractButton *button : question->buttons()) {
                                 if (button->text() == QLatin1String("Discard"))
                                     QTest::mouseClick(button, Qt::LeftButton);
                             }
                         }));
    QVERIFY2(box.height() <= screen.height() && box.width() <= screen.width(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(screen.width())
                            .arg(screen.height())));
    QVERIFY(text.contains(QLatin1String("/music/piece20.csd, last changed")));
    QVERIFY(!text.contains(QLatin1String("/music/piece21.csd")));
    QVERIFY2(text.contains(QLatin1String("and 9980 more")), qPrintable(text));
    QCOMPARE(copyFiles(root()), QStringList()); // Discard answered
}

void tst_DocumentRecovery::questionNamesAndTimes_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("changedMs");
    QTest::addColumn<QString>("line"); // the question's line for the copy
    const qint64 real = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)).toMSecsSinceEpoch();
    const QString realTime =
        QLocale().toString(QDateTime::fromMSecsSinceEpoch(real), QLocale::ShortFormat);
    // clang-format off
    QTest::addRow("a real time")          << "/music/a.csd" << real
                                          << "/music/a.csd, last changed " + realTime;
    QTest::addRow("far before any date")  << "/music/a.csd" << qint64(-99999999999999999)
                                          << "/music/a.csd, last changed at an unknown time";
    QTest::addRow("far after any date")   << "/music/a.csd" << qint64(99999999999999999)
                                          << "/music/a.csd, last changed at an unknown time";
    QTest::addRow("the epoch")            << "/music/a.csd" << qint64(0)
                                          << "/music/a.csd, last changed at an unknown time";
    QTest::addRow("a line feed")          << "/music/a\nb.csd" << real
                                          << "/music/a\\nb.csd, last changed " + realTime;
    QTest::addRow("escape and return")    << "/music/\x1b[2J\r.csd" << real
                                          << "/music/\\x1b[2J\\r.csd, last changed " + realTime;
    QTest::addRow("a line separator")     << QStringLiteral("/music/a\u2028b\u0085.csd") << real
                                          << "/music/a\\u2028b\\u0085.csd, last changed " + realTime;
    QTest::addRow("untitled")             << "" << real << "untitled.csd, last changed " + realTime;
    // clang-format on
}

void tst_DocumentRecovery::questionNamesAndTimes()
{
    // What cannot be a time a copy was made at shows as unknown; a name's control characters
    // are shown, not obeyed.
    QFETCH(QString, fileName);
    QFETCH(qint64, changedMs);
    QFETCH(QString, line);
    const QString folder = endedFolder(root());
    QVERIFY(plantCopy(folder, 1, fileName, changedMs));
    start();
    m_fixture.answers << int(QMessageBox::NoButton);
    window()->recovery()->offer();
    const PromptRequest *offer = offerAsked();
    QVERIFY(offer);
    QVERIFY2(offer->text.split(QLatin1Char('\n')).contains(line), qPrintable(offer->text));
}

void tst_DocumentRecovery::plantedCopies_data()
{
    QTest::addColumn<QString>("copy");  // what the copy is, or what it names
    QTest::addColumn<QString>("asked"); // the kind of box it gets first; empty: none
    QTest::addColumn<bool>("offered");  // it is in the question
    QTest::addColumn<bool>("restored"); // Restore (and No to a question) opens it
    // clang-format off
    QTest::addRow("3 GB, sparse")           << "3 GB"       << "refusal"    << true  << false;
    QTest::addRow("300 MB, sparse")         << "300 MB"     << "question"   << true  << false;
    QTest::addRow("naming /proc/self/mem")  << "/proc/self/mem" << ""       << true  << true;
    QTest::addRow("naming /dev/zero")       << "/dev/zero"  << ""           << true  << true;
    QTest::addRow("naming a FIFO")          << "fifo"       << ""           << true  << true;
    QTest::addRow("naming a folder")        << "folder"     << ""           << true  << true;
    QTest::addRow("a FIFO as a copy")       << "a FIFO"     << ""           << false << false;
    QTest::addRow("a folder as a copy")     << "a folder"   << ""           << false << false;
    // clang-format on
}

void tst_DocumentRecovery::plantedCopies()
{
    // Copies planted in an ended instance's folder are read as File > Open reads a file (the
    // question above 256 MB, the refusal above 2 GB, each naming the copy); the file a copy
    // names is opened only when it is a regular file; what is no copy is not offered. Memory
    // stays bounded, nothing waits.
    QFETCH(QString, copy);
    QFETCH(QString, asked);
    QFETCH(bool, offered);
    QFETCH(bool, restored);
    const QString folder = endedFolder(root());
    const QString path = folder + QStringLiteral("/1.copy");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString fifo = m_fixture.files.filePath(QStringLiteral("named.fifo"));
    QString named;
    if (copy == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        named = fifo;
    } else if (copy == QLatin1String("folder")) {
        named = m_fixture.files.path();
    } else if (copy.startsWith(QLatin1Char('/'))) {
        named = copy;
    }
    if (copy == QLatin1String("a FIFO")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (copy == QLatin1String("a folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QVERIFY(plantCopy(folder, 1, named, now));
        if (copy.endsWith(QLatin1String(" GB")) || copy.endsWith(QLatin1String(" MB"))) {
            const qint64 size = copy.section(QLatin1Char(' '), 0, 0).toLongLong()
                                << (copy.endsWith(QLatin1String("GB")) ? 30 : 20);
            QVERIFY(::truncate(QFile::encodeName(path).constData(), size) == 0);
        }
    }
    // Whether anybody opens the FIFO the copy names: a writer waiting for a reader.
    std::atomic<bool> fifoOpened{false};
    std::thread writer;
    if (copy == QLatin1String("fifo")) {
        writer = std::thread([&fifoOpened, fifo] {
            const int descriptor = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            fifoOpened = true;
            if (descriptor >= 0)
                ::close(descriptor);
        });
    }
    start();
    const qint64 resident = residentBytes();
    m_fixture.answers << int(QMessageBox::Yes) << int(QMessageBox::No);
    window()->recovery()->offer();
    const qint64 grown = residentBytes() - resident;
    const PromptRequest *offer = offerAsked();
    QCOMPARE(offer != nullptr, offered);
    if (offered && !asked.isEmpty()) {
        // The box after the question names the copy.
        const qsizetype at = offer - m_fixture.prompts.constData();
        QVERIFY(at + 1 < m_fixture.prompts.size());
        const PromptRequest &next = m_fixture.prompts.at(at + 1);
        QCOMPARE(next.kind, asked == QLatin1String("question") ? PromptRequest::Question
                                                               : PromptRequest::Warning);
        QVERIFY2(next.text.contains(path), qPrintable(next.text));
    }
    QCOMPARE(documentOf(named) != nullptr, restored);
    if (restored && !named.isEmpty())
        QCOMPARE(documentOf(named)->getFullText(),
                 QStringLiteral("<CsoundSynthesizer>\n</CsoundSynthesizer>\n"));
    // Not restored, a copy stays for the next start; what is no copy stays as it is.
    QCOMPARE(QFileInfo::exists(path), !restored);
#if !defined(__SANITIZE_ADDRESS__) // its shadow memory and quarantine grow on their own
    QVERIFY2(grown < 256 * 1024 * 1024, qPrintable(QString::number(grown)));
#else
    Q_UNUSED(grown);
#endif
    if (writer.joinable()) {
        QVERIFY(!fifoOpened);
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(reader);
    }
}

void tst_DocumentRecovery::leftoversUnderTheDescriptorLimit()
{
    // Three thousand ended instances under the usual limit of 1,024 descriptors: the question
    // holds no descriptor for each, names them all, Restore opens as many as the document
    // limit allows and says which stay; those are offered again at the next start.
    constexpr int ended = 3000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 1; i <= ended; ++i) {
        const QString folder = endedFolder(root(), QStringLiteral("instance-p%1").arg(i));
        QVERIFY(plantCopy(folder, 1, QStringLiteral("/music/piece%1.csd").arg(i), now + i));
    }
    struct rlimit previous = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    struct rlimit lowered = previous;
    lowered.rlim_cur = std::min<rlim_t>(1024, previous.rlim_cur);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    start();
    const int before = openDescriptors();
    int whileAsked = 0;
    const UserPrompt::Handler previousHandler =
        UserPrompt::setHandler([&](const PromptRequest &request) -> QVariant {
            m_fixture.prompts.append(request);
            if (request.buttons == (QMessageBox::Yes | QMessageBox::Discard)) {
                whileAsked = openDescriptors();
                return int(QMessageBox::Yes);
            }
            return int(QMessageBox::Ok);
        });
    window()->recovery()->offer();
    UserPrompt::setHandler(previousHandler);
    QVERIFY2(whileAsked <= before + 4,
             qPrintable(QStringLiteral("%1 then %2").arg(before).arg(whileAsked)));
    const PromptRequest *offer = offerAsked();
    QVERIFY(offer);
    QVERIFY2(offer->text.contains(QLatin1String("and 2980 more")), qPrintable(offer->text));
    QCOMPARE(window()->documents().size(), Tonelith::maxDocuments - 1);
    bool limitSaid = false;
    for (const PromptRequest &request : std::as_const(m_fixture.prompts)) {
        QVERIFY2(!request.text.contains(QLatin1String("could not be restored")),
                 qPrintable(request.text));
        if (request.text.startsWith(QLatin1String("At most"))) {
            limitSaid = true;
            QVERIFY2(request.text.contains(QLatin1String("and 2949 more")),
                     qPrintable(request.text));
        }
    }
    QVERIFY(limitSaid);
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            for (DocumentPage *page : window()->documents()) {
                if (!window()->recovery()->isKept(page))
                    return false;
            }
            return true;
        }(),
        waitLimitMs);
    QVERIFY(!m_fixture.logContains(QStringLiteral("Too many open files")));
    m_fixture.destroyWindow(); // the restored documents closed answering No
    ::setrlimit(RLIMIT_NOFILE, &previous);
    m_fixture.prompts.clear();
    start();
    m_fixture.answers << int(QMessageBox::Discard);
    window()->recovery()->offer();
    QVERIFY(offerAsked());
    QVERIFY2(offerAsked()->text.contains(QStringLiteral("and %1 more").arg(ended - 31 - 20)),
             qPrintable(offerAsked()->text));
}

int main(int argc, char *argv[])
{
    const QString mode = qEnvironmentVariable(childVariable);
    if (!mode.isEmpty())
        return childMain(argc, argv, mode);
    QApplication app(argc, argv);
    tst_DocumentRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentrecovery.moc"
