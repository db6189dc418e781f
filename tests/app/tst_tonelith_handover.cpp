#include "fifounblocker.h"
#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/singleinstance.h"
#include "base/filenames.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "preferences/configdialog.h"
#include "tests/app/programenvironment.h"
#include "tests/testing.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// A second start of the program hands its files to the window of this test, the first
// instance, which opens them once it has read the whole message and let the connection go.

namespace {

QByteArray csdText(const QByteArray &mark)
{
    return "<CsoundSynthesizer>\n<CsInstruments>\n; " + mark
           + "\ninstr 1\nendin\n</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
             "</CsoundSynthesizer>\n";
}

/// What a second start did: its exit code (-1 when it did not end by itself) and what it
/// wrote on the terminal.
struct SecondStart
{
    int exitCode = -1;
    QByteArray errors;
};

} // namespace

class tst_TonelithHandOver : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    QString m_base; // the instance name of this test's window
    /// The second start under way, while it runs.
    QProcess *m_secondStart = nullptr;

    Tonelith *window() const { return m_fixture.window; }
    /// The open document of that file name, null when there is none.
    DocumentPage *document(const QString &fileName) const
    {
        for (DocumentPage *page : window()->documents()) {
            if (page->getFileName() == fileName)
                return page;
        }
        return nullptr;
    }
    int documentsNamed(const QString &fileName) const
    {
        int count = 0;
        for (DocumentPage *page : window()->documents())
            count += page->getFileName() == fileName ? 1 : 0;
        return count;
    }
    /// Starts the program naming `files` and waits, the event loop running (the window
    /// answers from it), until it has ended.
    SecondStart handOver(const QStringList &files) { return handOver(files, {}); }
    /// The same with the arguments' bytes as given (through a shell: a short list).
    SecondStart handOver(const QList<QByteArray> &bytes) { return handOver({}, bytes); }
    SecondStart handOver(const QStringList &files, const QList<QByteArray> &bytes)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_fixture.files.filePath(QStringLiteral("second-config")));
        environment.insert(QStringLiteral("TONELITH_INSTANCE_NAME"), m_base);
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(m_fixture.files.path());
        QSignalSpy finished(&program, &QProcess::finished);
        m_secondStart = &program;
        if (bytes.isEmpty())
            program.start(QStringLiteral(TONELITH_BINARY), files);
        else
            startWithBytes(&program, QStringLiteral(TONELITH_BINARY), bytes);
        const bool ended = finished.wait(waitLimitMs * 2);
        m_secondStart = nullptr;
        SecondStart result;
        if (!ended) {
            program.kill();
            program.waitForFinished();
            return result;
        }
        result.errors = program.readAllStandardError();
        if (program.exitStatus() == QProcess::NormalExit)
            result.exitCode = program.exitCode();
        return result;
    }
    /// Types `name` into the name box of a file dialog, as a user does.
    static void typeName(QFileDialog *files, const QString &name)
    {
        auto *box = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(box);
        box->setText(name);
    }
    /// Runs `work` as soon as a dialog of class T is the active modal widget, and sets *ran;
    /// `work` must close the dialog.
    template <class T> void whenDialogOpens(bool *ran, std::function<void(T *)> work)
    {
        auto *poll = new QTimer(this);
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, this, [poll, ran, work] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            *ran = true;
            work(dialog);
        });
        poll->start();
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init();
    void cleanup();

    void handedOverEntries_data();
    void handedOverEntries();
    void boxWhileConnectionEnds();
    void longHandOver();
    void messageInPieces();
    void refusedWhileClosing();
    void handOverDuringDialog_data();
    void handOverDuringDialog();
    void emptyPathInHandOver_data();
    void emptyPathInHandOver();
    void documentLimit_data();
    void documentLimit();
    void nameNotUtf8_data();
    void nameNotUtf8();
};

void tst_TonelithHandOver::initTestCase()
{
    m_fixture.setUp();
    m_base = QStringLiteral("tst_tonelith_handover_%1").arg(QCoreApplication::applicationPid());
}

void tst_TonelithHandOver::init()
{
    m_fixture.reset();
    m_fixture.sharedWindow();
    if (window()->serverName() != SingleInstance::serverName(m_base)) {
        window()->setServerName(SingleInstance::serverName(m_base));
        QVERIFY(window()->startServer());
    }
}

void tst_TonelithHandOver::cleanup()
{
    m_fixture.answers.clear();
}

void tst_TonelithHandOver::handedOverEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");   // what is made there: "file", "missing", or makeEntry's
    QTest::addColumn<QString>("reason"); // what the message says it is; empty: it opens
    // clang-format off
    QTest::addRow("stars in the name")      << "odd***name.csd"         << "file"      << "";
    QTest::addRow("line ends in the name")  << "two\nlines\r.csd"       << "file"      << "";
    QTest::addRow("any other characters")   << "\t \"q\" 'é€😀' a\\b $(x).csd" << "file" << "";
    QTest::addRow("missing file")           << "missing.csd"            << "missing"   << "No such file";
    QTest::addRow("FIFO")                   << "pipe.csd"               << "fifo"      << "a FIFO";
    QTest::addRow("folder")                 << "folder.csd"             << "directory" << "a folder";
    QTest::addRow("device")                 << "device.csd"             << "device"    << "a character device";
    // clang-format on
}

// Every name a file can have arrives whole; what cannot be read gives its message, at once,
// and the window lives on, also when that message is still open as the second start ends.
void tst_TonelithHandOver::handedOverEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_fixture.files.filePath(name);
    if (kind == QLatin1String("file"))
        QVERIFY(writeFile(path, csdText("handed over")));
    else if (kind == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    else if (kind != QLatin1String("missing"))
        QVERIFY(makeEntry(kind, path));
    std::optional<FifoUnblocker> unblocker;
    if (kind == QLatin1String("fifo"))
        unblocker.emplace(path, std::chrono::milliseconds(waitLimitMs));
    const auto pagesBefore = window()->documents().size();
    // The message box stays open until the second start has gone, its connection with it.
    bool secondStartGoneFirst = false;
    const UserPrompt::Handler answer =
        UserPrompt::setHandler([this, &answer, &secondStartGoneFirst](const PromptRequest &r) {
            if (m_secondStart && m_secondStart->state() != QProcess::NotRunning)
                QSignalSpy(m_secondStart, &QProcess::finished).wait(waitLimitMs);
            secondStartGoneFirst = !m_secondStart || m_secondStart->state() == QProcess::NotRunning;
            return answer(r);
        });
    const SecondStart second = handOver({path});
    UserPrompt::setHandler(answer);
    QCOMPARE(second.exitCode, 0);
    if (reason.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(documentsNamed(path), 1, waitLimitMs);
        QVERIFY(document(path)->getFullText().contains(QLatin1String("; handed over")));
        QCOMPARE(window()->documents().size(), pagesBefore + 1);
        QCOMPARE(m_fixture.prompts.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.prompts.size(), 1, waitLimitMs);
    QCOMPARE(m_fixture.prompts.first().kind, PromptRequest::Warning);
    const QString text = m_fixture.prompts.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("Cannot read file %1:\n").arg(path)), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY(secondStartGoneFirst);
    QCOMPARE(window()->documents().size(), pagesBefore);
    // The window goes on answering.
    bool answered = false;
    QTimer::singleShot(0, this, [&answered] { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, waitLimitMs);
}

// The message of a file that cannot be read stays open while the connection that brought the
// file ends, its socket going (as when the second start is gone before the window reads):
// the window lives on once the message is answered.
void tst_TonelithHandOver::boxWhileConnectionEnds()
{
    const QString missing = m_fixture.files.filePath(QStringLiteral("gone.csd"));
    QLocalSocket secondStart;
    int boxes = 0;
    const UserPrompt::Handler answer =
        UserPrompt::setHandler([&answer, &boxes, &secondStart](const PromptRequest &request) {
            ++boxes;
            // The second start goes while the box is open, and the box's own event loop runs
            // for some turns.
            secondStart.disconnectFromServer();
            QEventLoop box;
            int turns = 0;
            QTimer turn;
            turn.setInterval(0);
            connect(&turn, &QTimer::timeout, &box, [&box, &turns] {
                if (++turns == 50)
                    box.quit();
            });
            turn.start();
            box.exec();
            return answer(request);
        });
    secondStart.connectToServer(window()->serverName());
    QVERIFY(secondStart.waitForConnected(waitLimitMs));
    secondStart.write(SingleInstance::handOverMessage({missing}));
    QVERIFY(secondStart.waitForBytesWritten(waitLimitMs));
    QTRY_COMPARE_WITH_TIMEOUT(boxes, 1, waitLimitMs);
    UserPrompt::setHandler(answer);
    QCOMPARE(m_fixture.prompts.size(), 1);
    QVERIFY(m_fixture.prompts.first().text.startsWith(
        QStringLiteral("Cannot read file %1:\n").arg(missing)));
    bool answered = false;
    QTimer::singleShot(0, this, [&answered] { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, waitLimitMs);
}

// A message longer than one read arrives whole: 50 long names (about 145 KB), in order.
void tst_TonelithHandOver::longHandOver()
{
    QStringList paths;
    for (int i = 0; i < 50; ++i) {
        QString folder = m_fixture.files.filePath(QStringLiteral("deep"));
        for (int depth = 0; depth < 14; ++depth)
            folder += QStringLiteral("/d%1_").arg(i, 2, 10, QLatin1Char('0'))
                      + QString(200, QLatin1Char('x'));
        QVERIFY(QDir().mkpath(folder));
        paths.append(folder + QStringLiteral("/f%1.csd").arg(i, 2, 10, QLatin1Char('0')));
    }
    QVERIFY(SingleInstance::handOverMessage(paths).size() > 140000);
    const SecondStart second = handOver(paths); // none of them there: each gets its message
    QCOMPARE(second.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.prompts.size(), paths.size(), waitLimitMs);
    for (int i = 0; i < paths.size(); ++i) {
        QVERIFY2(m_fixture.prompts[i].text.startsWith(
                     QStringLiteral("Cannot read file %1:\n").arg(paths[i])),
                 qPrintable(QStringLiteral("file %1: %2").arg(i).arg(m_fixture.prompts[i].text)));
    }
}

// A message that comes in pieces, each seen by the window before the next is sent, is read
// whole: the names are neither cut nor split.
void tst_TonelithHandOver::messageInPieces()
{
    const QStringList paths{m_fixture.files.filePath(QStringLiteral("one***two.csd")),
                            m_fixture.files.filePath(QStringLiteral("three\nfour.csd"))};
    for (const QString &path : paths)
        QVERIFY(writeFile(path, csdText("in pieces")));
    const QByteArray message = SingleInstance::handOverMessage(paths);
    QLocalSocket secondStart;
    secondStart.connectToServer(window()->serverName());
    QVERIFY(secondStart.waitForConnected(waitLimitMs));
    for (qsizetype start = 0; start < message.size(); start += 7) {
        secondStart.write(message.mid(start, 7));
        QVERIFY(secondStart.waitForBytesWritten(waitLimitMs));
        for (int turn = 0; turn < 20; ++turn) // the window's turns to read what came
            QCoreApplication::processEvents();
    }
    for (const QString &path : paths)
        QTRY_COMPARE_WITH_TIMEOUT(documentsNamed(path), 1, waitLimitMs);
    QCOMPARE(m_fixture.prompts.size(), 0);
}

// A window that is closing takes no files: the second start says so and ends with 1.
void tst_TonelithHandOver::refusedWhileClosing()
{
    const QString handed = m_fixture.files.filePath(QStringLiteral("late.csd"));
    QVERIFY(writeFile(handed, csdText("late")));
    window()->currentPage()->setModified(true);
    SecondStart second;
    bool asked = false;
    const UserPrompt::Handler answer = UserPrompt::setHandler(
        [this, &answer, &asked, &second, &handed](const PromptRequest &request) -> QVariant {
            if (request.kind != PromptRequest::Warning || asked)
                return answer(request);
            asked = true; // "save the changes before closing?", while the window closes
            second = handOver({handed});
            return int(QMessageBox::Cancel);
        });
    window()->close();
    UserPrompt::setHandler(answer);
    QVERIFY(asked);
    QVERIFY(!window()->isClosing()); // the user kept the document
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.errors.contains("The running Tonelith did not take the files."),
             second.errors.constData());
    QCoreApplication::processEvents();
    QCOMPARE(documentsNamed(handed), 0);
}

void tst_TonelithHandOver::handOverDuringDialog_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("shown"); // a modal dialog of the window; else one it cannot see
    // (a native dialog), answered by the prompt handler
    // clang-format off
    QTest::addRow("Save As")                         << "save as"      << true;
    QTest::addRow("Save As, native")                 << "save as"      << false;
    QTest::addRow("close prompt, then Save As")      << "close prompt" << true;
    QTest::addRow("close prompt, native Save As")    << "close prompt" << false;
    QTest::addRow("preferences")                     << "preferences"  << true;
    // clang-format on
}

// A file handed over while a dialog is open: the document the dialog was opened for is the
// one saved or closed, and the handed-over file opens, as a document of its own. Behind a
// dialog of the window it waits until the dialog has closed.
void tst_TonelithHandOver::handOverDuringDialog()
{
    QFETCH(QString, dialog);
    QFETCH(bool, shown);
    const QString handed = m_fixture.files.filePath(QStringLiteral("b.csd"));
    const QString chosen = m_fixture.files.filePath(QStringLiteral("c.csd"));
    QVERIFY(writeFile(handed, csdText("THIS IS B")));
    QFile::remove(chosen);
    DocumentPage *asked = window()->currentPage(); // untitled, holding a's text
    QString text = QString::fromUtf8(csdText("THIS IS A"));
    asked->loadTextString(text);
    asked->setModified(true);
    // While the dialog is open: the hand-over, and whether the file waits for the dialog.
    // (Checked once the dialog is closed: a check that fails must not leave it open.)
    SecondStart second;
    bool waitedForDialog = false;
    bool openedAtOnce = false;
    const auto handOverNow = [&] {
        second = handOver({handed});
        if (shown) {
            waitedForDialog = QTest::qWaitFor(
                [&] { return m_fixture.logContains(QStringLiteral("waits for a dialog")); },
                waitLimitMs);
            waitedForDialog = waitedForDialog && documentsNamed(handed) == 0;
        } else {
            // Nothing the window can see is open: the file opens at once.
            openedAtOnce =
                QTest::qWaitFor([&] { return documentsNamed(handed) == 1; }, waitLimitMs);
        }
    };
    bool ran = false;
    UserPrompt::Handler previous;
    if (shown && dialog != QLatin1String("preferences")) {
        previous = UserPrompt::setHandler({}); // the window's own dialogs
    } else if (!shown) {
        previous = UserPrompt::setHandler([&](const PromptRequest &request) -> QVariant {
            ran = true;
            if (request.kind != PromptRequest::SaveFile)
                return int(QMessageBox::Yes); // the close prompt
            handOverNow(); // inside Save As, also the one the close prompt's Yes brings
            return chosen;
        });
    }
    if (dialog == QLatin1String("save as")) {
        if (shown) {
            whenDialogOpens<QFileDialog>(&ran, [&](QFileDialog *files) {
                handOverNow();
                typeName(files, chosen);
                static_cast<QDialog *>(files)->accept(); // QFileDialog::accept()
            });
        }
        window()->mainActions()->saveAsAct->trigger();
    } else if (dialog == QLatin1String("close prompt")) {
        if (shown) {
            whenDialogOpens<QMessageBox>(&ran, [&](QMessageBox *box) {
                handOverNow();
                whenDialogOpens<QFileDialog>(&ran, [&](QFileDialog *files) {
                    typeName(files, chosen);
                    static_cast<QDialog *>(files)->accept(); // QFileDialog::accept()
                });
                box->button(QMessageBox::Yes)->click();
            });
        }
        QVERIFY(window()->closeTab(true));
    } else {
        whenDialogOpens<ConfigDialog>(&ran, [&](ConfigDialog *preferences) {
            handOverNow();
            preferences->accept();
        });
        window()->configure();
    }
    if (previous)
        UserPrompt::setHandler(previous);
    QVERIFY(ran);
    QCOMPARE(second.exitCode, 0);
    QVERIFY(shown ? waitedForDialog : openedAtOnce);
    // The handed-over file opens as itself.
    QTRY_COMPARE_WITH_TIMEOUT(documentsNamed(handed), 1, waitLimitMs);
    QVERIFY(document(handed)->getFullText().contains(QLatin1String("THIS IS B")));
    QVERIFY(!document(handed)->isModified());
    QVERIFY(readFile(handed).contains("THIS IS B"));
    if (dialog == QLatin1String("preferences")) {
        // Nothing was saved or closed: the document of before keeps its text, unsaved.
        QVERIFY(window()->documents().contains(asked));
        QVERIFY(asked->isModified());
        QVERIFY(asked->getFullText().contains(QLatin1String("THIS IS A")));
        return;
    }
    // The chosen name received the document the dialog was opened for.
    QVERIFY2(readFile(chosen).contains("THIS IS A"), readFile(chosen).constData());
    QVERIFY(!readFile(chosen).contains("THIS IS B"));
    if (dialog == QLatin1String("save as")) {
        QCOMPARE(asked->getFileName(), chosen);
        QVERIFY(!asked->isModified());
    } else {
        // Closed: the handed-over document is the one left (the closed one's address may be
        // that of a document made since).
        QCOMPARE(window()->documents().size(), 1);
        QCOMPARE(documentsNamed(chosen), 0);
    }
}

void tst_TonelithHandOver::emptyPathInHandOver_data()
{
    QTest::addColumn<bool>("withFile"); // a file is handed over with the empty path
    QTest::addRow("an empty path alone") << false;
    QTest::addRow("an empty path before a file") << true;
}

// An empty path names no file (nor the untitled document, which has no name either): it is
// not taken, and the answer says so; the rest of the message is.
void tst_TonelithHandOver::emptyPathInHandOver()
{
    QFETCH(bool, withFile);
    const QString shown = m_fixture.files.filePath(QStringLiteral("shown.csd"));
    const QString handed = m_fixture.files.filePath(QStringLiteral("handed.csd"));
    QVERIFY(writeFile(shown, csdText("shown")));
    QVERIFY(writeFile(handed, csdText("handed")));
    QVERIFY(window()->loadFile(shown, false) >= 0); // beside the untitled document
    const auto pagesBefore = window()->documents().size();
    const QStringList files = withFile ? QStringList{QString(), handed} : QStringList{QString()};
    QLocalSocket secondStart;
    secondStart.connectToServer(window()->serverName());
    QVERIFY(secondStart.waitForConnected(waitLimitMs));
    secondStart.write(SingleInstance::handOverMessage(files));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += secondStart.readAll(),
                              SingleInstance::answerSize(answer) > 0
                                  && answer.size() >= SingleInstance::answerSize(answer)),
                             waitLimitMs);
    QCOMPARE(answer, SingleInstance::answerNotTaken({QString()}));
    if (withFile) {
        QTRY_COMPARE_WITH_TIMEOUT(documentsNamed(handed), 1, waitLimitMs);
        QCOMPARE(window()->documents()[window()->currentIndex()]->getFileName(), handed);
    } else {
        // The window's turns to do what a taken file would.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(window()->documents()[window()->currentIndex()]->getFileName(), shown);
    }
    QCOMPARE(window()->documents().size(), pagesBefore + (withFile ? 1 : 0));
    QCOMPARE(m_fixture.prompts.size(), 0);
}

void tst_TonelithHandOver::documentLimit_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("opened"); // of the 40 files
    // clang-format off
    QTest::addRow("a second start")  << "hand-over"    << 31; // beside the untitled document
    QTest::addRow("File, Open")      << "open"         << 31;
    QTest::addRow("the command line") << "command line" << 32;
    // clang-format on
}

// Forty files at once where 32 documents at most can be open: those with room open, and one
// message names every file left out; a second start that handed them over says which the
// window did not open and ends with 1.
void tst_TonelithHandOver::documentLimit()
{
    QFETCH(QString, route);
    QFETCH(int, opened);
    QStringList paths;
    for (int i = 1; i <= 40; ++i) {
        paths << m_fixture.files.filePath(QStringLiteral("many%1.csd").arg(i));
        QVERIFY(writeFile(paths.last(), csdText("many")));
    }
    const QStringList left = paths.mid(opened);
    SecondStart second;
    if (route == QLatin1String("hand-over")) {
        second = handOver(paths);
    } else if (route == QLatin1String("open")) {
        m_fixture.answers << QVariant(paths);
        window()->open();
    } else {
        m_fixture.makeWindow(paths);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.prompts.size(), route == "open" ? 2 : 1, waitLimitMs);
    const PromptRequest said = m_fixture.prompts.last();
    QCOMPARE(said.kind, PromptRequest::Warning);
    QCOMPARE(said.title, QStringLiteral("Tonelith"));
    for (const QString &path : paths)
        QCOMPARE(said.text.contains(path + QLatin1Char('\n')), left.contains(path));
    QCOMPARE(window()->documents().size(), 32);
    for (const QString &path : paths)
        QCOMPARE(documentsNamed(path), left.contains(path) ? 0 : 1);
    if (route == QLatin1String("hand-over")) {
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.errors.contains("The running Tonelith did not open these files: "
                                        + left.join(QStringLiteral(", ")).toUtf8() + ".\n"),
                 second.errors.constData());
    }
    if (!m_fixture.isShared())
        m_fixture.destroyWindow(); // the next test gets the shared window again
}

void tst_TonelithHandOver::nameNotUtf8_data()
{
    QTest::addColumn<bool>("handedOver"); // else named on the window's command line
    QTest::addRow("a hand-over") << true;
    QTest::addRow("the window's command line") << false;
}

// A file whose name is no UTF-8 (as csound plays it) opens under its own name, from a second
// start and from the window's command line, plays, and is saved where it is: no other file
// appears beside it.
void tst_TonelithHandOver::nameNotUtf8()
{
    QFETCH(bool, handedOver);
    QTemporaryDir dir;
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xff\xfename.csd";
    const QString name = decodeFileName(bytes);
    {
        QFile file;
        QVERIFY(file.open(::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                          QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        file.write("<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n<CsInstruments>\n"
                   "instr 1\nprints \"PLAYED-NOT-UTF-8\\n\"\nendin\n</CsInstruments>\n"
                   "<CsScore>\ni 1 0 0.01\n</CsScore>\n</CsoundSynthesizer>\n");
    }
    if (handedOver) {
        const SecondStart second = handOver(QList<QByteArray>{bytes});
        QVERIFY2(second.exitCode == 0, second.errors.constData());
    } else {
        m_fixture.makeWindow({name});
    }
    QTRY_VERIFY_WITH_TIMEOUT(document(name), waitLimitMs);
    DocumentPage *page = document(name);
    QCOMPARE(m_fixture.prompts.size(), 0);
    window()->play(true, int(window()->documents().indexOf(page)));
    QTRY_VERIFY_WITH_TIMEOUT(page->getConsole()->toPlainText().contains("PLAYED-NOT-UTF-8"),
                             waitLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning(), waitLimitMs);
    page->insertText(QStringLiteral("; saved in place\n"), 0);
    QVERIFY(window()->saveDocument(page));
    QFile saved;
    QVERIFY(saved.open(::open(bytes.constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                       QFileDevice::AutoCloseHandle));
    QVERIFY(saved.readAll().startsWith("; saved in place\n"));
    // Only the file itself is there (Qt lists no name it cannot decode: the system's list).
    QList<QByteArray> entries;
    if (DIR *folder = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                entries << QByteArray(entry->d_name);
        }
        ::closedir(folder);
    }
    QCOMPARE(entries, QList<QByteArray>{"\xff\xfename.csd"});
    window()->deleteTab(int(window()->documents().indexOf(page)));
    QCOMPARE(::unlink(bytes.constData()), 0);
}

QTEST_MAIN(tst_TonelithHandOver)
#include "tst_tonelith_handover.moc"
