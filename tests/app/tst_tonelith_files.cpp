#include "fifounblocker.h"
#include "windowfixture.h"

#include "app/privatetemp.h"
#include "base/filenames.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "language/highlighter.h"
#include "tests/closedfolder.h"
#include "tests/testing.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// One untitled document's text: a short run whose text names the document.
QString untitledText(const QString &name)
{
    return fixtureText(QStringLiteral("beep.csd"))
        .replace(QLatin1String("<CsInstruments>"),
                 QStringLiteral("<CsInstruments>\n; %1").arg(name));
}

/// Gives the file at `path` the modification time `time`, its bytes unchanged.
bool setModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(time, QFileDevice::FileModificationTime);
}

/// The format the character at `column` of line `line` of the page's text is shown in.
QTextCharFormat formatAt(DocumentPage *page, int line, int column)
{
    const QTextBlock block = page->getView()->basicTextDocument()->findBlockByNumber(line);
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange &range : ranges) {
        if (column >= range.start && column < range.start + range.length)
            return range.format;
    }
    return QTextCharFormat();
}

// A file name of `count` CJK characters (three bytes each on disk), then `suffix`.
QString cjkName(int count, const QString &suffix)
{
    QString name;
    for (int i = 0; i < count; ++i)
        name += QChar(0x4E00 + i);
    return name + suffix;
}

} // namespace

class tst_TonelithFiles : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    Tonelith *window() const { return m_fixture.window; }
    DocumentPage *current() const { return window()->documents().value(window()->currentIndex()); }
    /// A new untitled document holding untitledText(name), run (or checked) as the window
    /// runs it; null when it did not get its run file.
    DocumentPage *runUntitled(const QString &name, bool run)
    {
        window()->newFile();
        DocumentPage *page = current();
        QString text = untitledText(name);
        page->loadTextString(text);
        page->setModified(true);
        if (run) {
            window()->play();
            if (!QTest::qWaitFor([page] { return !page->isRunning(); }, waitLimitMs))
                return nullptr;
        } else {
            window()->checkSyntaxMenuAction();
        }
        return PrivateTemp::isUntitledRunPath(page->getFileName()) ? page : nullptr;
    }
    QStringList storedList(const QString &key) const
    {
        return QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
            .value(key)
            .toStringList();
    }
    int countPrompts(PromptRequest::Kind kind) const
    {
        return static_cast<int>(
            std::count_if(m_fixture.prompts.cbegin(), m_fixture.prompts.cend(),
                          [kind](const PromptRequest &request) { return request.kind == kind; }));
    }

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init()
    {
        m_fixture.reset();
        m_fixture.makeWindow();
        window()->options()->askIfTemporary = false;
    }
    void cleanup() { m_fixture.destroyWindow(); }

    void untitledRunFiles_data();
    void untitledRunFiles();
    void saveUntitledRunFileAsks();
    void closingAsksForUntitledRunFiles();
    void rememberedFiles();
    void rememberedNamesAreUtf8();
    void sessionKeepsSavedName();
    void openDialogStart_data();
    void openDialogStart();
    void reloadKeepsWork_data();
    void reloadKeepsWork();
    void crlfBlankLinesBesideEmbeddedFile_data();
    void crlfBlankLinesBesideEmbeddedFile();
    void filesOfOneSectionOpenColoured_data();
    void filesOfOneSectionOpenColoured();
    void savedUnderAnotherKindRecoloured();
    void saveOverOutsideChange_data();
    void saveOverOutsideChange();
    void oneTabPerFile_data();
    void oneTabPerFile();
    void saveAsOntoAnotherTabsFileByLink();
    void saveAsBareName_data();
    void saveAsBareName();
    void saveIntoChangedName_data();
    void saveIntoChangedName();
    void saveKeepsTheFile_data();
    void saveKeepsTheFile();
    void longNameSaved_data();
    void longNameSaved();
    void savedStampSettles();
    void openOnlyRegularFiles_data();
    void openOnlyRegularFiles();
    void openLargeFiles_data();
    void openLargeFiles();
};

void tst_TonelithFiles::untitledRunFiles_data()
{
    QTest::addColumn<bool>("run");
    QTest::addRow("checked") << false;
    QTest::addRow("run") << true;
}

void tst_TonelithFiles::untitledRunFiles()
{
    QFETCH(bool, run);
    DocumentPage *first = runUntitled(QStringLiteral("first"), run);
    QVERIFY(first);
    DocumentPage *second = runUntitled(QStringLiteral("second"), run);
    QVERIFY(second);
    const QString firstFile = first->getFileName();
    const QString secondFile = second->getFileName();
    QVERIFY2(firstFile != secondFile, qPrintable(firstFile));
    const QRegularExpression name(QStringLiteral("/tonelith-temp-[0-9]+\\.csd$"));
    QVERIFY2(name.match(firstFile).hasMatch(), qPrintable(firstFile));
    QVERIFY2(name.match(secondFile).hasMatch(), qPrintable(secondFile));
    // Each tab's text on disk, and each tab named after its own file.
    QVERIFY(readFile(firstFile).contains("; first\n"));
    QVERIFY(readFile(secondFile).contains("; second\n"));
    QTabWidget *tabs = window()->tabs();
    QCOMPARE(tabs->tabText(static_cast<int>(window()->documents().indexOf(first))),
             QFileInfo(firstFile).fileName());
    QCOMPARE(tabs->tabText(static_cast<int>(window()->documents().indexOf(second))),
             QFileInfo(secondFile).fileName());
    // A second run of the first document keeps its file, and leaves the other's alone.
    window()->tabs()->setCurrentIndex(static_cast<int>(window()->documents().indexOf(first)));
    window()->checkSyntaxMenuAction();
    QCOMPARE(first->getFileName(), firstFile);
    QVERIFY(readFile(secondFile).contains("; second\n"));
    QCOMPARE(countPrompts(PromptRequest::SaveFile), 0);
}

void tst_TonelithFiles::saveUntitledRunFileAsks()
{
    DocumentPage *first = runUntitled(QStringLiteral("first"), false);
    QVERIFY(first);
    const QString firstFile = first->getFileName();
    DocumentPage *second = runUntitled(QStringLiteral("second"), false);
    QVERIFY(second);
    const QString secondFile = second->getFileName();
    // Cancelled: nothing is written anywhere.
    m_fixture.answers = {QString()};
    QVERIFY(!window()->save());
    QCOMPARE(m_fixture.prompts.last().kind, PromptRequest::SaveFile);
    QCOMPARE(QFileInfo(m_fixture.prompts.last().text).fileName(), QStringLiteral("untitled.csd"));
    QCOMPARE(second->getFileName(), secondFile);
    QVERIFY(readFile(firstFile).contains("; first\n"));
    // Named: the text goes there, the run file is no longer needed, the other stays.
    const QString target = m_fixture.files.filePath(QStringLiteral("second.csd"));
    m_fixture.answers = {target};
    QVERIFY(window()->save());
    QCOMPARE(second->getFileName(), target);
    QVERIFY(readFile(target).contains("; second\n"));
    QVERIFY(!QFile::exists(secondFile));
    QVERIFY(readFile(firstFile).contains("; first\n"));
    QCOMPARE(first->getFileName(), firstFile);
}

void tst_TonelithFiles::closingAsksForUntitledRunFiles()
{
    DocumentPage *first = runUntitled(QStringLiteral("first"), false);
    QVERIFY(first);
    QVERIFY(!first->isModified()); // written to its run file
    const QString firstFile = first->getFileName();
    QVERIFY(runUntitled(QStringLiteral("second"), false));
    // Cancel on the first question: the window and both documents stay.
    m_fixture.prompts.clear();
    m_fixture.answers = {static_cast<int>(QMessageBox::Cancel)};
    QVERIFY(!window()->close());
    QCOMPARE(window()->documents().size(), 3); // with the window's first untitled document
    QCOMPARE(countPrompts(PromptRequest::Warning), 1);
    QVERIFY(m_fixture.prompts.last().text.contains(QLatin1String("has been modified")));
    // Let both go: both asked, the window closes, and the run files go with the documents.
    m_fixture.prompts.clear();
    m_fixture.answers = {static_cast<int>(QMessageBox::No), static_cast<int>(QMessageBox::No)};
    QVERIFY(window()->close());
    QCOMPARE(countPrompts(PromptRequest::Warning), 2);
    QVERIFY(!QFile::exists(firstFile));
}

void tst_TonelithFiles::rememberedFiles()
{
    QVERIFY(runUntitled(QStringLiteral("first"), true));
    const QString runFile = current()->getFileName();
    // An example saved under a name of the user's.
    QVERIFY(window()->loadFile(QStringLiteral(":/examples/hello.csd"), false) >= 0);
    const QString saved = m_fixture.files.filePath(QStringLiteral("hello.csd"));
    m_fixture.answers = {saved};
    QVERIFY(window()->saveAs());
    QCOMPARE(window()->recentFileNames(), QStringList{saved});
    m_fixture.answers = {static_cast<int>(QMessageBox::No)}; // the untitled run is let go
    QVERIFY(window()->close());
    QCOMPARE(storedList(QStringLiteral("GUI/recentFiles")), QStringList{saved});
    QCOMPARE(storedList(QStringLiteral("Options/Editor/lastfiles")), QStringList{saved});
    QCOMPARE(QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
                 .value(QStringLiteral("GUI/lastuseddir"))
                 .toString(),
             m_fixture.files.path() + QLatin1Char('/'));
    QVERIFY(!runFile.isEmpty());
    // A store of an earlier version that listed them: neither is reopened nor offered.
    {
        QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
        settings.setValue(QStringLiteral("GUI/recentFiles"),
                          QStringList{runFile, QStringLiteral(":/examples/hello.csd"), saved});
        settings.setValue(QStringLiteral("Options/Editor/lastfiles"), QStringList{runFile, saved});
    }
    QVERIFY(QFile::copy(saved, runFile));
    m_fixture.destroyWindow();
    m_fixture.makeWindow();
    QCOMPARE(window()->recentFileNames(), QStringList{saved});
    QCOMPARE(window()->documents().size(), 1);
    QCOMPARE(current()->getFileName(), saved);
    QFile::remove(runFile);
}

// A name that is no UTF-8 cannot be kept in the settings file, which would give it back as
// another name: the session and the recent files leave it out, and the next start opens the
// others without a word about it.
void tst_TonelithFiles::rememberedNamesAreUtf8()
{
    const QByteArray csdText = "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n"
                               "</CsInstruments>\n<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n";
    const QString kept = m_fixture.writeFile(QStringLiteral("kept.csd"), csdText);
    QVERIFY(!kept.isEmpty());
    const QByteArray bytes = QFile::encodeName(m_fixture.files.path()) + "/\xff\xfename.csd";
    const QString latin1 = decodeFileName(bytes);
    {
        QFile file;
        QVERIFY(file.open(::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                          QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(file.write(csdText) > 0);
    }
    const auto removeLatin1 = qScopeGuard([&bytes] { ::unlink(bytes.constData()); });
    QVERIFY(window()->loadFile(kept, false) >= 0);
    QVERIFY(window()->loadFile(latin1, false) >= 0);
    QCOMPARE(current()->getFileName(), latin1);
    QCOMPARE(window()->recentFileNames(), QStringList{kept});
    QVERIFY(window()->close());
    QCOMPARE(storedList(QStringLiteral("GUI/recentFiles")), QStringList{kept});
    QCOMPARE(storedList(QStringLiteral("Options/Editor/lastfiles")), QStringList{kept});
    m_fixture.destroyWindow();
    m_fixture.prompts.clear();
    m_fixture.makeWindow();
    QCOMPARE(m_fixture.prompts.size(), 0);
    QCOMPARE(window()->documents().size(), 1);
    QCOMPARE(current()->getFileName(), kept);
}

void tst_TonelithFiles::sessionKeepsSavedName()
{
    // An edited example saved when the window closes: the session names the new file.
    QVERIFY(window()->loadFile(QStringLiteral(":/examples/hello.csd"), false) >= 0);
    current()->insertText(QStringLiteral("; mine\n"), 0);
    current()->setModified(true);
    const QString saved = m_fixture.files.filePath(QStringLiteral("mine.csd"));
    m_fixture.answers = {static_cast<int>(QMessageBox::Yes), saved};
    QVERIFY(window()->close());
    QVERIFY(readFile(saved).startsWith("; mine\n"));
    QCOMPARE(storedList(QStringLiteral("Options/Editor/lastfiles")), QStringList{saved});
    QCOMPARE(storedList(QStringLiteral("GUI/recentFiles")), QStringList{saved});
}

void tst_TonelithFiles::openDialogStart_data()
{
    QTest::addColumn<QString>("document"); // "folder", "untitled run", "example"
    QTest::addColumn<bool>("folderChosen");
    QTest::addColumn<QString>("expected"); // "document", "chosen", "home"
    // clang-format off
    QTest::addRow("document's folder")          << "folder"       << true  << "document";
    QTest::addRow("untitled run, folder chosen") << "untitled run" << true  << "chosen";
    QTest::addRow("untitled run, none chosen")  << "untitled run" << false << "home";
    QTest::addRow("example, folder chosen")     << "example"      << true  << "chosen";
    QTest::addRow("example, none chosen")       << "example"      << false << "home";
    // clang-format on
}

void tst_TonelithFiles::openDialogStart()
{
    QFETCH(QString, document);
    QFETCH(bool, folderChosen);
    QFETCH(QString, expected);
    QDir(m_fixture.files.path()).mkpath(QStringLiteral("docs"));
    QDir(m_fixture.files.path()).mkpath(QStringLiteral("chosen"));
    const QString docs = m_fixture.files.filePath(QStringLiteral("docs")) + QLatin1Char('/');
    const QString chosen = m_fixture.files.filePath(QStringLiteral("chosen")) + QLatin1Char('/');
    if (document == QLatin1String("folder")) {
        const QString path = m_fixture.writeFile(QStringLiteral("docs/a.csd"),
                                                 untitledText(QStringLiteral("a")).toUtf8());
        QVERIFY(window()->loadFile(path, false) >= 0);
    } else if (document == QLatin1String("untitled run")) {
        QVERIFY(runUntitled(QStringLiteral("first"), false));
    } else {
        QVERIFY(window()->loadFile(QStringLiteral(":/examples/hello.csd"), false) >= 0);
    }
    window()->setLastUsedDirectory(folderChosen ? chosen : QString());
    m_fixture.prompts.clear();
    window()->open();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::OpenFiles);
    const QString start = expected == QLatin1String("document") ? docs
                          : expected == QLatin1String("chosen") ? chosen
                                                                : QDir::homePath() + '/';
    QCOMPARE(m_fixture.prompts[0].text, start);
}

void tst_TonelithFiles::reloadKeepsWork_data()
{
    // "none" (untitled), "same", "changed", "deleted", "fifo" (a FIFO in the file's place)
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");     // to the question, when one is asked
    QTest::addColumn<int>("promptKind"); // of the one prompt; -1: none
    QTest::addColumn<bool>("reloaded");
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const int information = PromptRequest::Information;
    const int warning = PromptRequest::Warning;
    const int question = PromptRequest::Question;
    // clang-format off
    QTest::addRow("modified untitled")          << "none"    << true  << yes << information << false;
    QTest::addRow("modified, file deleted")     << "deleted" << true  << yes << warning     << false;
    QTest::addRow("modified, now a FIFO")       << "fifo"    << true  << yes << warning     << false;
    QTest::addRow("modified, changed, kept")    << "changed" << true  << no  << question    << false;
    QTest::addRow("modified, changed, dropped") << "changed" << true  << yes << question    << true;
    QTest::addRow("modified, same, dropped")    << "same"    << true  << yes << question    << true;
    QTest::addRow("unmodified, changed: read")  << "changed" << false << yes << -1          << true;
    QTest::addRow("unmodified, same: said")     << "same"    << false << yes << information << false;
    // clang-format on
}

// Reload never loses a text or a tab without asking: the document is replaced only once the
// file's text is read and the user agreed to drop the edits; the window keeps its one tab.
void tst_TonelithFiles::reloadKeepsWork()
{
    QFETCH(QString, file);
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(int, promptKind);
    QFETCH(bool, reloaded);
    const QString original = untitledText(QStringLiteral("on disk"));
    QString path;
    if (file != QLatin1String("none")) {
        path = m_fixture.writeFile(QStringLiteral("reload.csd"), original.toUtf8());
        QVERIFY(!path.isEmpty());
        QVERIFY(window()->loadFile(path, false) >= 0);
        window()->deleteTab(0); // the start's untitled document: the file's is the only tab
    }
    QCOMPARE(window()->documents().size(), 1);
    DocumentPage *page = current();
    if (file == QLatin1String("none")) {
        QString text = original;
        page->loadTextString(text);
    }
    if (modified) {
        page->insertText(QStringLiteral("; my edit\n"), 0);
        page->setModified(true);
    }
    const QString before = page->getBasicText();
    const QString changed = untitledText(QStringLiteral("changed on disk"));
    if (file == QLatin1String("changed"))
        QVERIFY(!m_fixture.writeFile(QStringLiteral("reload.csd"), changed.toUtf8()).isEmpty());
    else if (file == QLatin1String("deleted"))
        QVERIFY(QFile::remove(path));
    std::optional<FifoUnblocker> unblocker;
    if (file == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        unblocker.emplace(path, std::chrono::seconds(20)); // the old Reload fails, not hangs
    }
    // The next row writes its file under the same name: no FIFO may be left there.
    const auto removeFifo = qScopeGuard([&path, &file] {
        if (file == QLatin1String("fifo"))
            QFile::remove(path);
    });
    m_fixture.prompts.clear();
    m_fixture.answers = {answer};
    window()->reload();
    QCOMPARE(m_fixture.prompts.size(), promptKind < 0 ? 0 : 1);
    if (promptKind >= 0)
        QCOMPARE(static_cast<int>(m_fixture.prompts[0].kind), promptKind);
    if (file == QLatin1String("same") && !modified)
        QCOMPARE(m_fixture.prompts[0].text, QStringLiteral("The file has not changed on disk."));
    QCOMPARE(window()->documents().size(), 1);
    QCOMPARE(window()->tabs()->count(), 1);
    QCOMPARE(window()->currentIndex(), 0);
    if (reloaded) {
        QCOMPARE(current()->getFileName(), path);
        QVERIFY(!current()->isModified());
        const QString expected = file == QLatin1String("changed") ? changed : original;
        QCOMPARE(current()->getBasicText().trimmed(), expected.trimmed());
    } else {
        QCOMPARE(current(), page);
        QCOMPARE(current()->getBasicText(), before);
        QCOMPARE(current()->isModified(), modified);
    }
}

void tst_TonelithFiles::crlfBlankLinesBesideEmbeddedFile_data()
{
    QTest::addColumn<QByteArray>("beforeFile"); // between </CsScore> and the embedded file
    QTest::addColumn<QByteArray>("afterFile");  // between the embedded file and the end tag
    QTest::addColumn<int>("lineEnding");        // the one saves write: 1 CR LF, 0 LF
    const QByteArray one = "\r\n";
    const QByteArray three = "\r\n\r\n\r\n";
    // clang-format off
    QTest::addRow("one blank line before")    << one   << QByteArray() << 1;
    QTest::addRow("three blank lines before") << three << QByteArray() << 1;
    QTest::addRow("blank lines after")        << QByteArray() << three << 1;
    QTest::addRow("both sides")               << one   << one          << 1;
    QTest::addRow("both sides, saved as LF")  << three << one          << 0;
    // clang-format on
}

// In a CR LF document holding an embedded file, every blank line between the score and the
// synthesizer's end tag survives a save, and a second save changes nothing.
void tst_TonelithFiles::crlfBlankLinesBesideEmbeddedFile()
{
    QFETCH(QByteArray, beforeFile);
    QFETCH(QByteArray, afterFile);
    QFETCH(int, lineEnding);
    const QByteArray head = "<CsoundSynthesizer>\r\n<CsOptions>\r\n</CsOptions>\r\n<CsInstruments>"
                            "\r\ninstr 1\r\nendin\r\n</CsInstruments>\r\n<CsScore>\r\n"
                            "i 1 0 0.1\r\n</CsScore>\r\n";
    const QByteArray file = "<CsFileB filename=\"a.txt\">\r\nYWJj\r\n</CsFileB>\r\n";
    const QByteArray end = "</CsoundSynthesizer>\r\n";
    const QByteArray bytes = head + beforeFile + file + afterFile + end;
    const QString path = m_fixture.writeFile(QStringLiteral("crlf-fileb.csd"), bytes);
    QVERIFY(!path.isEmpty());
    window()->options()->lineEnding = lineEnding;
    QVERIFY(window()->loadFile(path, false) >= 0);
    current()->setModified(true);
    QVERIFY(window()->save());
    const QByteArray saved = readFile(path);
    auto written = [lineEnding](QByteArray text) {
        return lineEnding == 1 ? text : text.replace("\r\n", "\n");
    };
    const qsizetype endAt = saved.indexOf(written(end));
    QVERIFY(endAt > 0);
    const QByteArray synthesizer = saved.left(endAt + written(end).size());
    // Every line end is written once in the chosen form, and the blank lines are all there
    // (the embedded file is written just before the end tag).
    QCOMPARE(synthesizer.count('\n'), bytes.count('\n'));
    QCOMPARE(synthesizer.count('\r'), lineEnding == 1 ? bytes.count('\r') : 0);
    QVERIFY2(synthesizer.startsWith(written(head + beforeFile + afterFile)),
             synthesizer.constData());
    QVERIFY2(synthesizer.endsWith(written(file + end)), synthesizer.constData());
    // Opened and saved again: the same bytes.
    window()->deleteTab(window()->currentIndex());
    QVERIFY(window()->loadFile(path, false) >= 0);
    current()->setModified(true);
    QVERIFY(window()->save());
    QCOMPARE(readFile(path), saved);
}

void tst_TonelithFiles::filesOfOneSectionOpenColoured_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("scoreColouring"); // the preference "Score syntax highlighting"
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("format"); // a format's name, "any" or "none"
    // clang-format off
    QTest::addRow(".orc instr")        << "plain.orc" << "orchestra.orc" << true  << 5 << "instr"  << "inst";
    QTest::addRow(".orc opcode")       << "plain.orc" << "orchestra.orc" << true  << 7 << "vco2"   << "opcode";
    QTest::addRow(".udo opcode line")  << "plain.udo" << "opcodes.udo"   << true  << 0 << "opcode" << "inst";
    QTest::addRow(".udo xin")          << "plain.udo" << "opcodes.udo"   << true  << 1 << "xin"    << "keyword";
    QTest::addRow(".inc opcode")       << "plain.inc" << "shared.inc"    << true  << 2 << "strcpy" << "opcode";
    QTest::addRow(".sco statement")    << "plain.sco" << "notes.sco"     << true  << 1 << "i1"     << "any";
    QTest::addRow(".sco, preference off") << "plain.sco" << "notes.sco"  << false << 1 << "i1"     << "none";
    // clang-format on
}

// A file holding one section of a csd and no section tags opens coloured as that section.
void tst_TonelithFiles::filesOfOneSectionOpenColoured()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, fileName);
    QFETCH(bool, scoreColouring);
    QFETCH(int, line);
    QFETCH(QString, word);
    QFETCH(QString, format);
    const QString path =
        m_fixture.writeFile(fileName, readFile(fixture("plainfiles/" + fixtureName)));
    QVERIFY(!path.isEmpty());
    window()->options()->highlightScore = scoreColouring;
    QVERIFY(window()->loadFile(path, false) >= 0);
    DocumentPage *page = current();
    QCOMPARE(page->getFileName(), path);
    const QString text = page->getView()->basicTextDocument()->findBlockByNumber(line).text();
    const int column = int(text.indexOf(word));
    QVERIFY(column >= 0);
    Highlighter *highlighter = page->getView()->getHighlighter();
    if (format == QLatin1String("none")) {
        // The line's comment shows that it has been coloured.
        const QTextCharFormat comment = highlighter->getFormat(QStringLiteral("singleLineComment"));
        QTRY_VERIFY_WITH_TIMEOUT(formatAt(page, line, int(text.indexOf(';'))) == comment,
                                 waitLimitMs);
        QVERIFY(formatAt(page, line, column) == QTextCharFormat());
    } else if (format == QLatin1String("any")) {
        QTRY_VERIFY_WITH_TIMEOUT(formatAt(page, line, column) != QTextCharFormat(), waitLimitMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(formatAt(page, line, column) == highlighter->getFormat(format),
                                 waitLimitMs);
    }
}

// Saving a text under the name of another kind colours it as that kind from then on.
void tst_TonelithFiles::savedUnderAnotherKindRecoloured()
{
    window()->newFile();
    DocumentPage *page = current();
    QString text = fixtureText(QStringLiteral("plainfiles/plain.orc"));
    QVERIFY(!text.isEmpty());
    page->loadTextString(text);
    Highlighter *highlighter = page->getView()->getHighlighter();
    const QTextCharFormat comment = highlighter->getFormat(QStringLiteral("singleLineComment"));
    const QTextCharFormat inst = highlighter->getFormat(QStringLiteral("inst"));
    const int commentColumn = int(text.split('\n').at(7).indexOf(';'));
    // An untitled document is a csd: outside its sections only the comments are coloured.
    QTRY_VERIFY_WITH_TIMEOUT(formatAt(page, 7, commentColumn) == comment, waitLimitMs);
    QVERIFY(formatAt(page, 5, 0) == QTextCharFormat());

    QVERIFY(window()->saveFile(m_fixture.files.filePath(QStringLiteral("saved.orc"))));
    QTRY_VERIFY_WITH_TIMEOUT(formatAt(page, 5, 0) == inst, waitLimitMs);
    QVERIFY(!page->isModified());

    QVERIFY(window()->saveFile(m_fixture.files.filePath(QStringLiteral("saved.csd"))));
    QTRY_VERIFY_WITH_TIMEOUT(formatAt(page, 5, 0) == QTextCharFormat(), waitLimitMs);
    QVERIFY(formatAt(page, 7, commentColumn) == comment);
}

void tst_TonelithFiles::saveOverOutsideChange_data()
{
    // What another program does to the file after it was opened: "none", "size" (a line
    // added), "time" (only its modification time), "content" (other bytes of the same size,
    // its time set back), "removed", "reloaded" (a line added, then the document reloaded).
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("via");  // "save", "run" (which saves first), "close" (its prompt)
    QTest::addColumn<int>("answer");   // to the question; -1: nobody there (unattended)
    QTest::addColumn<bool>("asked");   // the question came
    QTest::addColumn<bool>("written"); // the document's text is in the file now
    const int save = QMessageBox::Save;
    const int cancel = QMessageBox::Cancel;
    // clang-format off
    QTest::addRow("unchanged")                   << "none"     << "save"  << save   << false << true;
    QTest::addRow("size, overwritten")           << "size"     << "save"  << save   << true  << true;
    QTest::addRow("size, kept")                  << "size"     << "save"  << cancel << true  << false;
    QTest::addRow("time only, overwritten")      << "time"     << "save"  << save   << true  << true;
    QTest::addRow("time only, kept")             << "time"     << "save"  << cancel << true  << false;
    QTest::addRow("same size, overwritten")      << "content"  << "save"  << save   << true  << true;
    QTest::addRow("same size, kept")             << "content"  << "save"  << cancel << true  << false;
    QTest::addRow("removed")                     << "removed"  << "save"  << cancel << false << true;
    QTest::addRow("reloaded")                    << "reloaded" << "save"  << cancel << false << true;
    QTest::addRow("run, overwritten")            << "size"     << "run"   << save   << true  << true;
    QTest::addRow("run, kept")                   << "size"     << "run"   << cancel << true  << false;
    QTest::addRow("close prompt, overwritten")   << "size"     << "close" << save   << true  << true;
    QTest::addRow("close prompt, kept")          << "size"     << "close" << cancel << true  << false;
    QTest::addRow("unattended")                  << "size"     << "save"  << -1     << false << false;
    // clang-format on
}

// A save never writes over what another program put in the document's file without asking;
// the answer is done as said, and a save that wrote the file asks nothing next time.
void tst_TonelithFiles::saveOverOutsideChange()
{
    QFETCH(QString, change);
    QFETCH(QString, via);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    const QByteArray original = untitledText(QStringLiteral("original")).toUtf8();
    const QString path = m_fixture.writeFile(QStringLiteral("outside.csd"), original);
    QVERIFY(!path.isEmpty());
    // The window's untitled document stays: closing the file's tab ends no session.
    const int index = window()->loadFile(path, false);
    QVERIFY(index >= 0);
    DocumentPage *page = window()->documents().value(index);
    QVERIFY(page);
    const QDateTime opened = QFileInfo(path).lastModified();
    auto edit = [&page](const QString &line) {
        page->insertText(line, 0);
        page->setModified(true);
    };
    edit(QStringLiteral("; my edit\n"));
    if (change == QLatin1String("size") || change == QLatin1String("reloaded")) {
        QVERIFY(writeFile(path, original + "; changed outside\n"));
    } else if (change == QLatin1String("time")) {
        QVERIFY(setModificationTime(path, opened.addSecs(-3600)));
    } else if (change == QLatin1String("content")) {
        QByteArray other = original;
        other.replace("original", "ORIGINAL");
        QCOMPARE(other.size(), original.size());
        QVERIFY(writeFile(path, other));
        QVERIFY(setModificationTime(path, opened));
        QCOMPARE(QFileInfo(path).lastModified(), opened);
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    }
    if (change == QLatin1String("reloaded")) {
        m_fixture.answers = {static_cast<int>(QMessageBox::Yes)}; // drop the edit
        window()->reload();
        page = current();
        QVERIFY(page->getBasicText().contains(QLatin1String("; changed outside")));
        edit(QStringLiteral("; my edit\n"));
    }
    const QByteArray onDisk = readFile(path);
    m_fixture.prompts.clear();
    m_fixture.answers.clear();
    if (via == QLatin1String("close"))
        m_fixture.answers.append(static_cast<int>(QMessageBox::Yes)); // save before closing
    if (answer >= 0)
        m_fixture.answers.append(answer);
    UserPrompt::setUnattended(answer < 0);
    const auto attended = qScopeGuard([] { UserPrompt::setUnattended(false); });
    if (via == QLatin1String("save")) {
        QCOMPARE(window()->save(), written);
    } else if (via == QLatin1String("run")) {
        window()->options()->savechanges = true;
        window()->play(true, static_cast<int>(window()->documents().indexOf(page)));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning(), waitLimitMs);
    } else {
        QCOMPARE(window()->closeTab(false, static_cast<int>(window()->documents().indexOf(page))),
                 written);
    }
    UserPrompt::setUnattended(false);
    const auto questions = std::count_if(
        m_fixture.prompts.cbegin(), m_fixture.prompts.cend(), [](const PromptRequest &request) {
            return request.kind == PromptRequest::Warning
                   && request.buttons == (QMessageBox::Save | QMessageBox::Cancel);
        });
    QCOMPARE(questions, asked ? 1 : 0);
    if (asked) {
        const PromptRequest &question = m_fixture.prompts.last();
        QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Cancel);
        QVERIFY2(question.text.contains(path), qPrintable(question.text));
    }
    if (!written) {
        QCOMPARE(readFile(path), onDisk);
        QVERIFY(window()->documents().contains(page));
        QVERIFY(page->isModified());
        return;
    }
    QVERIFY(readFile(path).startsWith("; my edit\n"));
    if (via == QLatin1String("close")) {
        QVERIFY(!window()->documents().contains(page));
        return;
    }
    QVERIFY(!page->isModified());
    // Written: the file is the document's again, and the next save asks nothing.
    edit(QStringLiteral("; another edit\n"));
    m_fixture.prompts.clear();
    QVERIFY(window()->save());
    QVERIFY(m_fixture.prompts.isEmpty());
    QVERIFY(readFile(path).contains("; another edit\n"));
}

void tst_TonelithFiles::oneTabPerFile_data()
{
    // Names relative to a folder holding d/real.csd, e/real.csd (another file), link.csd (a
    // link to d/real.csd), hard.csd (a second name of d/real.csd) and folder (a link to d).
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("oneTab");
    // clang-format off
    QTest::addRow("a link, then its file")   << "link.csd"   << "d/real.csd"      << true;
    QTest::addRow("a file, then a link")     << "d/real.csd" << "link.csd"        << true;
    QTest::addRow("through a linked folder") << "d/real.csd" << "folder/real.csd" << true;
    QTest::addRow("through ..")              << "d/real.csd" << "e/../d/real.csd" << true;
    QTest::addRow("a file, then a hard link") << "d/real.csd" << "hard.csd"       << true;
    QTest::addRow("a hard link, then its file") << "hard.csd" << "d/real.csd"     << true;
    QTest::addRow("another file, one name")  << "d/real.csd" << "e/real.csd"      << false;
    // clang-format on
}

// A file opened again under another name shows the tab already there, which keeps the name it
// was opened by; another file of the same name gets a tab of its own.
void tst_TonelithFiles::oneTabPerFile()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, oneTab);
    QTemporaryDir top(m_fixture.files.filePath(QStringLiteral("linksXXXXXX")));
    QVERIFY(top.isValid());
    const QDir dir(top.path());
    QVERIFY(dir.mkpath(QStringLiteral("d")) && dir.mkpath(QStringLiteral("e")));
    const QByteArray text = untitledText(QStringLiteral("real")).toUtf8();
    QVERIFY(writeFile(dir.filePath(QStringLiteral("d/real.csd")), text));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("e/real.csd")), text));
    QVERIFY(QFile::link(QStringLiteral("d/real.csd"), dir.filePath(QStringLiteral("link.csd"))));
    QVERIFY(QFile::link(QStringLiteral("d"), dir.filePath(QStringLiteral("folder"))));
    QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("d/real.csd"))).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("hard.csd"))).constData()),
             0);
    const int tabs = static_cast<int>(window()->documents().size());
    const int firstIndex = window()->loadFile(dir.filePath(first), false);
    QVERIFY(firstIndex >= 0);
    DocumentPage *page = window()->documents().value(firstIndex);
    window()->tabs()->setCurrentIndex(0);
    const int secondIndex = window()->loadFile(dir.filePath(second), false);
    QVERIFY(secondIndex >= 0);
    QCOMPARE(window()->documents().value(secondIndex) == page, oneTab);
    QCOMPARE(window()->documents().size(), tabs + (oneTab ? 1 : 2));
    QCOMPARE(window()->tabs()->count(), window()->documents().size());
    QCOMPARE(window()->currentIndex(), secondIndex);
    QCOMPARE(page->getFileName(), dir.filePath(first));
    QCOMPARE(window()->tabs()->tabText(static_cast<int>(window()->documents().indexOf(page))),
             QFileInfo(first).fileName());
    if (!oneTab)
        QCOMPARE(window()->documents().value(secondIndex)->getFileName(), dir.filePath(second));
}

// Save As onto another tab's file, named through a link, is refused: that tab keeps its file.
void tst_TonelithFiles::saveAsOntoAnotherTabsFileByLink()
{
    const QByteArray text = untitledText(QStringLiteral("theirs")).toUtf8();
    const QString theirs = m_fixture.writeFile(QStringLiteral("theirs.csd"), text);
    QVERIFY(!theirs.isEmpty());
    const QString link = m_fixture.files.filePath(QStringLiteral("theirs-link.csd"));
    QFile::remove(link);
    QVERIFY(QFile::link(theirs, link));
    QVERIFY(window()->loadFile(theirs, false) >= 0);
    window()->newFile();
    DocumentPage *mine = current();
    QString untitled = untitledText(QStringLiteral("mine"));
    mine->loadTextString(untitled);
    m_fixture.prompts.clear();
    m_fixture.answers = {link};
    QVERIFY(!window()->saveAs());
    QCOMPARE(m_fixture.prompts.last().kind, PromptRequest::Critical);
    QVERIFY(m_fixture.prompts.last().text.contains(QLatin1String("already open in another tab")));
    QCOMPARE(readFile(theirs), text);
    QVERIFY(mine->getFileName().isEmpty());
}

void tst_TonelithFiles::saveAsBareName_data()
{
    // route: "save as", "export" (without widgets), "close prompt" (Yes on an untitled
    // document), "template", "qml" (the Qt Quick export)
    // name: the name typed is always "mywork"; "replace, kept": a file of that name with the
    // suffix is there and the question is answered No; "replace, replaced": answered Yes;
    // "open in another tab": that file is another tab's; "dotted folder": a folder whose name
    // holds a dot; "python document": the document is a .py; "filter chosen": the Python
    // filter is chosen in the dialog.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("name");
    const QStringList routes{"save as", "export", "close prompt", "template", "qml"};
    const QStringList names{"replace, kept", "replace, replaced", "open in another tab",
                            "dotted folder", "python document",   "filter chosen"};
    for (const QString &route : routes) {
        for (const QString &name : names) {
            // Only a document of a file can be a .py; only the document dialog lists Python.
            const bool documentRoute = route == "save as" || route == "export";
            if ((name == "python document" && !documentRoute)
                || (name == "filter chosen" && route != "save as"))
                continue;
            QTest::addRow("%s, %s", qPrintable(route), qPrintable(name)) << route << name;
        }
    }
}

// A name typed without its suffix gets the document's own (or the chosen filter's) before
// anything is asked: the replace question and the one-tab refusal are for the name written,
// whatever the folder's name holds, on every route that asks for a name to write.
void tst_TonelithFiles::saveAsBareName()
{
    QFETCH(QString, route);
    QFETCH(QString, name);
    QTemporaryDir row(m_fixture.files.filePath(QStringLiteral("bareXXXXXX")));
    QVERIFY(row.isValid());
    QString folder = row.path();
    if (name == QLatin1String("dotted folder")) {
        folder += QStringLiteral("/album.2024");
        QVERIFY(QDir().mkpath(folder));
    }
    const QString suffix =
        route == QLatin1String("qml") ? QStringLiteral("qml")
        : name == QLatin1String("python document") || name == QLatin1String("filter chosen")
            ? QStringLiteral("py")
            : QStringLiteral("csd");
    const QString typed = folder + QStringLiteral("/mywork");
    const QString written = typed + QLatin1Char('.') + suffix;
    const QByteArray precious = "; PRECIOUS EXISTING WORK\n";
    const bool existing =
        name.startsWith(QLatin1String("replace")) || name == QLatin1String("open in another tab");
    if (existing)
        QVERIFY(writeFile(written, precious));
    if (name == QLatin1String("open in another tab"))
        QVERIFY(window()->loadFile(written, false) >= 0);
    // The document, the answers that lead to the dialog, and the dialog's caption.
    QList<QVariant> answers;
    QString caption = QStringLiteral("Save File As");
    DocumentPage *page = nullptr;
    QString templateFile;
    if (route == QLatin1String("close prompt")) {
        window()->newFile();
        page = current();
        QString text = untitledText(QStringLiteral("draft"));
        page->loadTextString(text);
        page->setModified(true);
        answers << static_cast<int>(QMessageBox::Yes);
    } else if (route == QLatin1String("template")) {
        templateFile = row.filePath(QStringLiteral("t.csd"));
        QVERIFY(writeFile(templateFile, untitledText(QStringLiteral("draft")).toUtf8()));
        caption = QStringLiteral("Save Template As");
    } else {
        const QString document =
            row.filePath(name == QLatin1String("python document") ? QStringLiteral("tool.py")
                                                                  : QStringLiteral("draft.csd"));
        QVERIFY(writeFile(document, name == QLatin1String("python document")
                                        ? QByteArray("print('draft')\n")
                                        : untitledText(QStringLiteral("draft")).toUtf8()));
        QVERIFY(window()->loadFile(document, false) >= 0);
        page = current();
        page->insertText(QStringLiteral("; draft edit\n"), 0);
        page->setModified(true);
        if (route == QLatin1String("qml"))
            caption = QStringLiteral("Save Qml File");
    }
    if (name == QLatin1String("filter chosen"))
        answers << QStringList{typed, QStringLiteral("Python Files (*.py)")};
    else
        answers << typed;
    if (name == QLatin1String("replace, kept"))
        answers << static_cast<int>(QMessageBox::No) << QString(); // the dialog again: cancelled
    else if (name == QLatin1String("replace, replaced"))
        answers << static_cast<int>(QMessageBox::Yes);
    m_fixture.prompts.clear();
    m_fixture.answers = answers;
    if (route == QLatin1String("save as"))
        window()->mainActions()->saveAsAct->trigger();
    else if (route == QLatin1String("export"))
        window()->mainActions()->exportNoWidgetsAct->trigger();
    else if (route == QLatin1String("close prompt"))
        window()->closeTab(false, static_cast<int>(window()->documents().indexOf(page)));
    else if (route == QLatin1String("template"))
        window()->openTemplateFile(templateFile);
    else
        window()->saveWidgetsToQml();
    QVERIFY(m_fixture.answers.isEmpty());

    const auto replaceQuestions = std::count_if(
        m_fixture.prompts.cbegin(), m_fixture.prompts.cend(), [&](const PromptRequest &request) {
            return request.kind == PromptRequest::Warning && request.title == "Tonelith"
                   && request.text
                          == QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                 .arg(written);
        });
    QCOMPARE(replaceQuestions, name.startsWith(QLatin1String("replace")) ? 1 : 0);
    QCOMPARE(countPrompts(PromptRequest::Critical), name == QLatin1String("open in another tab"));
    QVERIFY(!QFile::exists(typed));
    const QList<PromptRequest> dialogs = [this] {
        QList<PromptRequest> found;
        for (const PromptRequest &request : std::as_const(m_fixture.prompts)) {
            if (request.kind == PromptRequest::SaveFile)
                found << request;
        }
        return found;
    }();
    QVERIFY(!dialogs.isEmpty());
    QCOMPARE(dialogs.first().title, caption);
    if (name == QLatin1String("replace, kept")) {
        // Back in the dialog with the name it would have written.
        QCOMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.last().text, written);
    }
    const bool refused =
        name == QLatin1String("replace, kept") || name == QLatin1String("open in another tab");
    if (refused) {
        QCOMPARE(readFile(written), precious);
        if (page) {
            QVERIFY(window()->documents().contains(page));
            QVERIFY(page->isModified());
        }
        return;
    }
    const QByteArray bytes = readFile(written);
    QVERIFY2(!bytes.isEmpty() && bytes != precious, bytes.constData());
    if (route == QLatin1String("qml"))
        return;
    QVERIFY(bytes.contains("draft"));
    if (route == QLatin1String("close prompt")) {
        QVERIFY(!window()->documents().contains(page));
        return;
    }
    // The document (or the template's copy) has the name written.
    QCOMPARE(current()->getFileName(), written);
    QVERIFY(!current()->isModified());
}

void tst_TonelithFiles::saveIntoChangedName_data()
{
    // What the document's name has become since it was opened: "device link" (a link to
    // /dev/null), "fifo link", "fifo" (a FIFO in its place), "folder", "other file" (a link to
    // another regular file); "save as device link": Save As onto a link to /dev/null.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("via");    // "save", "close" (the close prompt's Yes)
    QTest::addColumn<int>("answer");     // to the question about another file
    QTest::addColumn<QString>("reason"); // of a refusal; empty: asked
    const int save = QMessageBox::Save;
    const int cancel = QMessageBox::Cancel;
    // clang-format off
    QTest::addRow("device link")           << "device link" << "save"  << 0      << "a character device";
    QTest::addRow("device link, closing")  << "device link" << "close" << 0      << "a character device";
    QTest::addRow("FIFO link")             << "fifo link"   << "save"  << 0      << "a FIFO";
    QTest::addRow("FIFO in its place")     << "fifo"        << "save"  << 0      << "a FIFO";
    QTest::addRow("folder in its place")   << "folder"      << "save"  << 0      << "a folder";
    QTest::addRow("other file, saved")     << "other file"  << "save"  << save   << "";
    QTest::addRow("other file, kept")      << "other file"  << "save"  << cancel << "";
    QTest::addRow("other file, closing")   << "other file"  << "close" << save   << "";
    QTest::addRow("save as device link")   << "save as device link" << "save" << 0 << "a character device";
    // clang-format on
}

// A save writes only a regular file: a name that has become (or leads to) a device, a FIFO or
// a folder is refused with a message and the document stays modified; a name that has become
// a link to another file is written only when the user, asked where the text would go, says so.
void tst_TonelithFiles::saveIntoChangedName()
{
    QFETCH(QString, entry);
    QFETCH(QString, via);
    QFETCH(int, answer);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const QByteArray original = untitledText(QStringLiteral("n")).toUtf8();
    const QString path = dir.filePath(QStringLiteral("n.csd"));
    QVERIFY(writeFile(path, original));
    // The superuser's save, were it mended wrongly, could replace /dev/null itself: a device of
    // the test's own stands in for it (the same device, made where the test may make one).
    QString device = QStringLiteral("/dev/null");
    if (::geteuid() == 0) {
        device = dir.filePath(QStringLiteral("null"));
        QCOMPARE(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const QString other = dir.filePath(QStringLiteral("other.csd"));
    const QByteArray otherText = "; the other file\n";
    QVERIFY(writeFile(other, otherText));
    QString target = path; // where the entry leads
    if (entry == QLatin1String("save as device link")) {
        window()->newFile();
        target = dir.filePath(QStringLiteral("dev.csd"));
        QVERIFY(QFile::link(device, target));
    } else {
        QVERIFY(window()->loadFile(path, false) >= 0);
    }
    DocumentPage *page = current();
    page->insertText(QStringLiteral("; my unsaved line\n"), 0);
    page->setModified(true);
    if (entry != QLatin1String("save as device link"))
        QVERIFY(QFile::remove(path));
    if (entry == QLatin1String("device link")) {
        target = device;
        QVERIFY(QFile::link(device, path));
    } else if (entry == QLatin1String("fifo link")) {
        target = dir.filePath(QStringLiteral("pipe"));
        QVERIFY(makeEntry(QStringLiteral("fifo"), target));
        QVERIFY(QFile::link(target, path));
    } else if (entry == QLatin1String("fifo") || entry == QLatin1String("folder")) {
        QVERIFY(
            makeEntry(entry == QLatin1String("fifo") ? entry : QStringLiteral("directory"), path));
    } else if (entry == QLatin1String("other file")) {
        target = other;
        QVERIFY(QFile::link(other, path));
    }
    m_fixture.prompts.clear();
    m_fixture.answers.clear();
    if (via == QLatin1String("close"))
        m_fixture.answers << static_cast<int>(QMessageBox::Yes);
    if (entry == QLatin1String("save as device link"))
        m_fixture.answers << dir.filePath(QStringLiteral("dev.csd"))
                          << static_cast<int>(QMessageBox::Yes); // replace it
    if (answer)
        m_fixture.answers << answer;
    const int index = static_cast<int>(window()->documents().indexOf(page));
    const bool done =
        via == QLatin1String("close") ? window()->closeTab(false, index) : window()->save();
    QVERIFY(m_fixture.answers.isEmpty());
    const PromptRequest &said = m_fixture.prompts.last();
    QVERIFY2(said.text.contains(target), qPrintable(said.text));
    if (!reason.isEmpty()) {
        // Refused, said why; nothing written anywhere.
        QVERIFY(!done);
        QCOMPARE(said.kind, PromptRequest::Warning);
        QCOMPARE(said.buttons, QMessageBox::Ok);
        QCOMPARE(said.title, QStringLiteral("Tonelith"));
        QVERIFY2(said.text.contains(reason), qPrintable(said.text));
        QVERIFY(window()->documents().contains(page));
        QVERIFY(page->isModified());
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(device).constData(), &status), 0);
        QVERIFY(S_ISCHR(status.st_mode));
        QCOMPARE(readFile(other), otherText);
        return;
    }
    // Asked where the text would go: into the other file, through the link, or nowhere.
    QCOMPARE(said.title, QStringLiteral("Tonelith"));
    QCOMPARE(said.buttons, QMessageBox::Save | QMessageBox::Cancel);
    QVERIFY2(said.text.contains(QStringLiteral("is now a link to %1").arg(other)),
             qPrintable(said.text));
    QCOMPARE(done, answer == QMessageBox::Save);
    QVERIFY(QFileInfo(path).isSymLink());
    if (answer != QMessageBox::Save) {
        QCOMPARE(readFile(other), otherText);
        QVERIFY(page->isModified());
        return;
    }
    QVERIFY(readFile(other).startsWith("; my unsaved line\n"));
    if (via == QLatin1String("save")) {
        // The link is the document's file from now on: the next save asks nothing.
        page->insertText(QStringLiteral("; more\n"), 0);
        page->setModified(true);
        m_fixture.prompts.clear();
        QVERIFY(window()->save());
        QVERIFY(m_fixture.prompts.isEmpty());
    }
}

void tst_TonelithFiles::saveKeepsTheFile_data()
{
    QTest::addColumn<QString>("file");    // "one name", "hard link" (opened by its second name)
    QTest::addColumn<int>("mode");        // given to the file before it is opened
    QTest::addColumn<int>("readOnly");    // made 0444: 0 never, 1 after it was opened, 2 before
    QTest::addColumn<bool>("otherOwner"); // owned by another user (the superuser only)
    // clang-format off
    QTest::addRow("one name, 0644")           << "one name"  << 0644 << 0 << false;
    QTest::addRow("one name, 0640")           << "one name"  << 0640 << 0 << false;
    QTest::addRow("one name, 0600")           << "one name"  << 0600 << 0 << false;
    QTest::addRow("one name, another owner")  << "one name"  << 0664 << 0 << true;
    QTest::addRow("hard link, 0644")          << "hard link" << 0644 << 0 << false;
    QTest::addRow("hard link, 0640")          << "hard link" << 0640 << 0 << false;
    QTest::addRow("made read-only")           << "one name"  << 0644 << 1 << false;
    QTest::addRow("hard link made read-only") << "hard link" << 0644 << 1 << false;
    QTest::addRow("read-only when opened")    << "one name"  << 0444 << 2 << false;
    // clang-format on
}

// A save keeps the file it writes as it was: its mode, its owner, and every name it has (a hard
// link is written into, not replaced). A file that is read-only for the user, the superuser
// included, is not written: the user is told and the document stays modified.
void tst_TonelithFiles::saveKeepsTheFile()
{
    QFETCH(QString, file);
    QFETCH(int, mode);
    QFETCH(int, readOnly);
    QFETCH(bool, otherOwner);
    if (otherOwner && ::geteuid() != 0)
        QSKIP("only the superuser gives a file to another user");
    const QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("b.csd"));
    const QString second = dir.filePath(QStringLiteral("bh.csd"));
    const QByteArray original = untitledText(QStringLiteral("b")).toUtf8();
    QVERIFY(writeFile(first, original));
    const QByteArray native = QFile::encodeName(first);
    QCOMPARE(::chmod(native.constData(), mode), 0);
    const uid_t owner = otherOwner ? 4242 : ::geteuid();
    const gid_t group = otherOwner ? 4343 : ::getegid();
    if (otherOwner)
        QCOMPARE(::chown(native.constData(), owner, group), 0);
    const bool linked = file == QLatin1String("hard link");
    if (linked)
        QCOMPARE(::link(native.constData(), QFile::encodeName(second).constData()), 0);
    struct stat before;
    QCOMPARE(::stat(native.constData(), &before), 0);
    QVERIFY(window()->loadFile(linked ? second : first, false) >= 0);
    DocumentPage *page = current();
    page->insertText(QStringLiteral("; saved\n"), 0);
    page->setModified(true);
    if (readOnly == 1)
        QCOMPARE(::chmod(native.constData(), 0444), 0);
    m_fixture.prompts.clear();
    m_fixture.answers.clear(); // a name asked for is not given
    QCOMPARE(window()->save(), !readOnly);
    struct stat after;
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, readOnly == 1 ? 0444u : unsigned(mode));
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    if (readOnly) {
        // Said before anything is written; a file read-only from the start is edited as a
        // copy, Save asking for another name, for the superuser as for anyone.
        QCOMPARE(m_fixture.prompts.size(), 1);
        if (readOnly == 2) {
            QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::SaveFile);
        } else {
            QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Warning);
            QVERIFY2(m_fixture.prompts[0].text.contains(QLatin1String("read-only")),
                     qPrintable(m_fixture.prompts[0].text));
        }
        QCOMPARE(readFile(first), original);
        QVERIFY(page->isModified());
        return;
    }
    QVERIFY(m_fixture.prompts.isEmpty());
    QVERIFY(readFile(first).startsWith("; saved\n"));
    if (linked) {
        // Both names still reach one file, which holds the text saved.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(readFile(second), readFile(first));
    }
    // Nothing is left beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             linked ? QStringList({QStringLiteral("b.csd"), QStringLiteral("bh.csd")})
                    : QStringList{QStringLiteral("b.csd")});
}

void tst_TonelithFiles::longNameSaved_data()
{
    // route: "save" (of a document opened from its file; "hard link": it has a second name;
    // "closed folder": its folder takes no new file), "save as", "export" (without widgets),
    // "close prompt" (Yes on an untitled document), "template", "qml" (the Qt Quick export of
    // a document named without a suffix, whose proposed name is cut to fit)
    QTest::addColumn<QString>("route");
    for (const char *route : {"save", "save, hard link", "save, closed folder", "save as", "export",
                              "close prompt", "template", "qml"})
        QTest::newRow(route) << QString::fromLatin1(route);
}

// A file whose name is as long as the system takes, in bytes (80 CJK characters and ".csd":
// 244 bytes; 85 of them for the Qt Quick export's document: 255), is saved by every route that
// writes a document's file, and nothing is left beside it.
void tst_TonelithFiles::longNameSaved()
{
    QFETCH(QString, route);
    QTemporaryDir row(m_fixture.files.filePath(QStringLiteral("longXXXXXX")));
    QVERIFY(row.isValid());
    const QString written = row.filePath(cjkName(80, QStringLiteral(".csd")));
    const QByteArray draft = untitledText(QStringLiteral("draft")).toUtf8();
    QStringList entries;
    std::unique_ptr<ClosedFolder> closed;
    if (route.startsWith(QLatin1String("save,")) || route == QLatin1String("save")) {
        QVERIFY(writeFile(written, draft));
        entries << QFileInfo(written).fileName();
        if (route == QLatin1String("save, hard link")) {
            QCOMPARE(
                ::link(QFile::encodeName(written).constData(),
                       QFile::encodeName(row.filePath(QStringLiteral("second.csd"))).constData()),
                0);
            entries << QStringLiteral("second.csd");
        }
        QVERIFY(window()->loadFile(written, false) >= 0);
        DocumentPage *page = current();
        page->insertText(QStringLiteral("; saved\n"), 0);
        page->setModified(true);
        if (route == QLatin1String("save, closed folder")) {
            closed = std::make_unique<ClosedFolder>(row.path());
            if (!closed->isClosed())
                QSKIP("no folder here can be made to take no new file");
        }
        m_fixture.prompts.clear();
        QVERIFY(window()->save());
        closed.reset();
        QVERIFY(m_fixture.prompts.isEmpty());
        QVERIFY(readFile(written).startsWith("; saved\n"));
        QVERIFY(!page->isModified());
    } else if (route == QLatin1String("qml")) {
        // The document's own name takes the whole limit: the export's is cut to fit.
        const QString document = row.filePath(cjkName(85, QString()));
        QVERIFY(writeFile(document, draft));
        QVERIFY(window()->loadFile(document, false) >= 0);
        entries << QFileInfo(document).fileName();
        m_fixture.prompts.clear();
        window()->saveWidgetsToQml(); // the dialog cancelled: only its proposal is seen
        QCOMPARE(m_fixture.prompts.size(), 1);
        const QString proposed = m_fixture.prompts.first().text;
        const QString proposedName = QFileInfo(proposed).fileName();
        QVERIFY2(QFile::encodeName(proposedName).size() <= 255, qPrintable(proposedName));
        QVERIFY(proposedName.endsWith(QLatin1String(".qml")));
        QVERIFY(proposedName.startsWith(cjkName(80, QString())));
        m_fixture.answers << proposed;
        window()->saveWidgetsToQml();
        QVERIFY(m_fixture.answers.isEmpty());
        QVERIFY(!readFile(proposed).isEmpty());
        entries << proposedName;
    } else {
        const QString typed = row.filePath(cjkName(80, QString())); // the suffix comes
        if (route == QLatin1String("close prompt")) {
            window()->newFile();
            QString text = QString::fromUtf8(draft);
            current()->loadTextString(text);
            current()->setModified(true);
            m_fixture.answers << static_cast<int>(QMessageBox::Yes) << typed;
            window()->closeTab(false, window()->currentIndex());
        } else if (route == QLatin1String("template")) {
            const QString templateFile = m_fixture.writeFile(QStringLiteral("t.csd"), draft);
            m_fixture.answers << typed;
            window()->openTemplateFile(templateFile);
        } else {
            const QString document = row.filePath(QStringLiteral("draft.csd"));
            QVERIFY(writeFile(document, draft));
            entries << QStringLiteral("draft.csd");
            QVERIFY(window()->loadFile(document, false) >= 0);
            current()->insertText(QStringLiteral("; saved\n"), 0);
            m_fixture.answers << typed;
            if (route == QLatin1String("save as"))
                window()->mainActions()->saveAsAct->trigger();
            else
                window()->mainActions()->exportNoWidgetsAct->trigger();
        }
        QVERIFY(m_fixture.answers.isEmpty());
        QVERIFY2(readFile(written).contains("draft"),
                 qPrintable(m_fixture.logLines().join(QLatin1Char('\n'))));
        entries << QFileInfo(written).fileName();
        if (route != QLatin1String("close prompt"))
            QCOMPARE(current()->getFileName(), written);
    }
    entries.sort();
    QCOMPARE(QDir(row.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             entries);
}

// A save (as an opening) leaves a stamp that must read the file back while the time cannot
// tell; a moment later it is settled off the GUI thread, and the next save reads nothing back.
void tst_TonelithFiles::savedStampSettles()
{
    const QString path = m_fixture.writeFile(QStringLiteral("settles.csd"),
                                             untitledText(QStringLiteral("settles")).toUtf8());
    QVERIFY(!path.isEmpty());
    QVERIFY(window()->loadFile(path, false) >= 0);
    DocumentPage *page = current();
    page->insertText(QStringLiteral("; saved\n"), 0);
    page->setModified(true);
    QVERIFY(window()->save());
    QVERIFY(page->fileStamp.needsBytes());
    QTRY_VERIFY_WITH_TIMEOUT(!page->fileStamp.needsBytes(), waitLimitMs);
    QCOMPARE(page->fileStamp.fileName(), path);
    // Settled, it still tells a change the time shows.
    QVERIFY(!page->fileStamp.isChangedOnDisk());
    QVERIFY(writeFile(path, "; changed outside\n"));
    QVERIFY(page->fileStamp.isChangedOnDisk());
}

void tst_TonelithFiles::openOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // what the message says the entry is
    // clang-format off
    QTest::addRow("FIFO")           << "fifo"           << "a FIFO";
    QTest::addRow("link to a FIFO") << "link to a fifo" << "a FIFO";
    QTest::addRow("folder")         << "directory"      << "a folder";
    QTest::addRow("device")         << "device"         << "a character device";
    QTest::addRow("socket")         << "socket"         << "a socket";
    // clang-format on
}

// Open reads only regular files: anything else gets its message at once, without a wait on
// the entry, and the window goes on answering.
void tst_TonelithFiles::openOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("entry.csd"));
    const QString fifo = kind == QLatin1String("fifo") ? path : path + QStringLiteral(".fifo");
    QLocalServer socket;
    if (kind.endsWith(QLatin1String("fifo")))
        QVERIFY(makeEntry(QStringLiteral("fifo"), fifo));
    if (kind == QLatin1String("link to a fifo"))
        QVERIFY(QFile::link(fifo, path));
    else if (kind == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    else if (kind == QLatin1String("socket"))
        QVERIFY(socket.listen(path));
    else if (kind == QLatin1String("directory"))
        QVERIFY(makeEntry(kind, path));
    std::optional<FifoUnblocker> unblocker;
    if (kind.endsWith(QLatin1String("fifo")))
        unblocker.emplace(fifo, std::chrono::milliseconds(waitLimitMs));
    const auto pages = window()->documents().size();
    m_fixture.prompts.clear();
    m_fixture.answers = {QStringList{path}};
    window()->mainActions()->openAct->trigger();
    QCOMPARE(window()->documents().size(), pages);
    QCOMPARE(countPrompts(PromptRequest::Warning), 1);
    const QString text = m_fixture.prompts.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("Cannot read file %1:\n").arg(path)), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    bool answered = false;
    QTimer::singleShot(0, this, [&answered] { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, waitLimitMs);
}

void tst_TonelithFiles::openLargeFiles_data()
{
    QTest::addColumn<qint64>("size"); // of a sparse file: nothing of it is read
    QTest::addColumn<bool>("asked");  // else refused
    // clang-format off
    QTest::addRow("above the limit: asked, declined") << (qint64(1) << 30)     << true;
    QTest::addRow("more than a document holds")       << (qint64(3) << 30)     << false;
    // clang-format on
}

// A file above the size limit opens only when the user says so; one larger than a document
// can hold is refused. Either is said before anything is read.
void tst_TonelithFiles::openLargeFiles()
{
    QFETCH(qint64, size);
    QFETCH(bool, asked);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csd"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    const auto pages = window()->documents().size();
    m_fixture.prompts.clear();
    m_fixture.answers = {QStringList{path}, int(QMessageBox::No)};
    window()->mainActions()->openAct->trigger();
    QCOMPARE(window()->documents().size(), pages);
    QCOMPARE(m_fixture.prompts.size(), 2); // the Open dialog, then the question or the refusal
    const PromptRequest &said = m_fixture.prompts.last();
    const QLocale locale;
    const QString shown = locale.formattedDataSize(size, 2, QLocale::DataSizeTraditionalFormat);
    if (asked) {
        QCOMPARE(said.kind, PromptRequest::Question);
        QCOMPARE(said.title, QStringLiteral("Tonelith"));
        QVERIFY2(said.text.startsWith(QStringLiteral("The file %1 holds %2.").arg(path, shown)),
                 qPrintable(said.text));
        QCOMPARE(said.defaultButton, QMessageBox::No);
    } else {
        const QString most =
            locale.formattedDataSize(Tonelith::maxFileBytes, 0, QLocale::DataSizeTraditionalFormat);
        QCOMPARE(said.kind, PromptRequest::Warning);
        QVERIFY2(said.text.startsWith(
                     QStringLiteral("Cannot read file %1:\nit holds %2, more than the %3 a "
                                    "document can hold")
                         .arg(path, shown, most)),
                 qPrintable(said.text));
    }
}

QTEST_MAIN(tst_TonelithFiles)
#include "tst_tonelith_files.moc"
