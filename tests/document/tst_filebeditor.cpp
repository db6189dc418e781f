/*
 * Drives a FileBEditor through its public calls and its named child buttons, and checks the
 * entries, the list widget, the written text and the files that come out. Prompts are caught by a
 * handler installed in init(), which records each request in m_prompts and answers file dialogs
 * with m_fileAnswer, so a test sets that answer before it clicks. Files live in a temporary
 * directory made anew for each run of a test. Tests that need the external encoder skip themselves
 * where it is not installed, while the missing-encoder case points the editor at a path that does
 * not exist.
 */
#include "document/filebeditor.h"

#include "base/userprompt.h"
#include "tests/testing.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_FileBEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row, so rows share no editor, files or prompts.
    void init();
    void cleanup();
    void appendText_data();
    void appendText();
    void blockWithoutFilenameIsRefused();
    void writesBlocksInListOrder_data();
    void writesBlocksInListOrder();
    void saveAsWritesTheDecodedBytes();
    void saveAsCancelledWarnsAndStops();
    void addThroughTheEncoder();
    void addWithMissingEncoderWarnsOnceAndAddsNothing();
    void addWithFailingEncoderAddsNothing();
    void addPassesTheFileNameAsOneArgument();
    void removeKeepsTheOthersInOrder();
    void clearEmptiesTheText();

private:
    void click(const char *button);
    void selectRow(int row);
    // Found by object name, so the name in the editor and the one here have to stay the same; a
    // mismatch gives a null pointer.
    QListWidget *list() const { return m_editor->findChild<QListWidget *>("fileListWidget"); }
    QString writeFile(const QString &name, const QByteArray &bytes);

    std::unique_ptr<FileBEditor> m_editor;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<PromptRequest> m_prompts;
    // The tests put a QString here for a save dialog and a QStringList for an open dialog.
    QVariant m_fileAnswer; // the answer of the next file dialog
};

void tst_FileBEditor::init()
{
    m_editor = std::make_unique<FileBEditor>();
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test function itself, so no test runs
    // without its directory.
    QVERIFY(m_dir->isValid());
    m_prompts.clear();
    m_fileAnswer = QVariant();
    // setHandler() is static, so the handler, which captures this, stays in place until cleanup()
    // clears it. Recording comes before answering, so m_prompts keeps the requests in the order
    // they were made.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        if (request.kind == PromptRequest::SaveFile || request.kind == PromptRequest::OpenFiles)
            return m_fileAnswer;
        return int(QMessageBox::Ok);
    });
}

void tst_FileBEditor::cleanup()
{
    UserPrompt::setHandler({});
    // m_dir.reset() deletes the directory with its files, so the editor goes first.
    m_editor.reset();
    m_dir.reset();
}

void tst_FileBEditor::click(const char *button)
{
    auto *pushButton = m_editor->findChild<QPushButton *>(button);
    // QVERIFY returns from this helper only: after a missing button the test is marked as failed
    // but goes on, and its next checks run without the click.
    QVERIFY(pushButton);
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

void tst_FileBEditor::selectRow(int row)
{
    list()->setCurrentRow(row);
    // item() gives a null pointer for a row outside the list, so entries have to be added before
    // one is selected.
    QVERIFY(list()->item(row)->isSelected());
}

QString tst_FileBEditor::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which hides it. An empty string tells the caller that writing failed.
    return ::writeFile(path, bytes) ? path : QString();
}

void tst_FileBEditor::appendText_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("data");
    // clang-format off
    QTest::addRow("quoted name")
        << "<CsFileB filename=\"beep.wav\">\nUklGRg==\n</CsFileB>\n"
        << "beep.wav" << "" << "UklGRg==";
    // The directory keeps its trailing slash, so "samples/drums/" and "kick.wav" joined give the
    // path back. This block also ends without a line break.
    QTest::addRow("unquoted name with directory")
        << "<CsFileB filename=samples/drums/kick.wav>\nAAAA\n</CsFileB>"
        << "kick.wav" << "samples/drums/" << "AAAA";
    // The blanks and empty line around the data go, while the line break between QUJD and REVG
    // stays.
    QTest::addRow("several lines, blanks trimmed")
        << "<CsFileB filename=\"t.txt\">\n  QUJD\nREVG  \n\n</CsFileB>\n"
        << "t.txt" << "" << "QUJD\nREVG";
    QTest::addRow("absolute path")
        << "<CsFileB filename=\"/home/me/a b.aif\">\nAA==\n</CsFileB>\n"
        << "a b.aif" << "/home/me/" << "AA==";
    QTest::addRow("another attribute first")
        << "<CsFileB  id=\"1\" filename=\"x.wav\">\nAA==\n</CsFileB>\n"
        << "x.wav" << "" << "AA==";
    // clang-format on
}

void tst_FileBEditor::appendText()
{
    QFETCH(QString, block);
    QFETCH(QString, name);
    QFETCH(QString, directory);
    QFETCH(QString, data);
    QVERIFY(m_editor->appendText(block));
    // The size is checked first because constFirst() needs a non-empty list; QCOMPARE leaves the
    // function on a mismatch.
    QCOMPARE(m_editor->entries().size(), 1);
    const FileBEditor::Entry entry = m_editor->entries().constFirst();
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.directory, directory);
    QCOMPARE(entry.data, data);
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->item(0)->text(), name);
}

void tst_FileBEditor::blockWithoutFilenameIsRefused()
{
    // The message has to be announced before the call that emits it, and the test fails if it
    // never comes. The name attribute must not pass for filename.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no filename"));
    QVERIFY(!m_editor->appendText("<CsFileB name=\"x.wav\">\nAA==\n</CsFileB>\n"));
    QVERIFY(m_editor->entries().isEmpty());
    QCOMPARE(list()->count(), 0);
}

void tst_FileBEditor::writesBlocksInListOrder_data()
{
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("expected");
    QTest::addRow("quoted") << true
                            << "<CsFileB filename=\"dir/a.wav\">\nAAAA\n</CsFileB>\n"
                               "<CsFileB filename=\"b.txt\">\nQQ==\n</CsFileB>\n";
    QTest::addRow("unquoted") << false
                              << "<CsFileB filename=dir/a.wav>\nAAAA\n</CsFileB>\n"
                                 "<CsFileB filename=b.txt>\nQQ==\n</CsFileB>\n";
}

void tst_FileBEditor::writesBlocksInListOrder()
{
    QFETCH(bool, quoted);
    QFETCH(QString, expected);
    // One block comes in unquoted and without a final line break, the other quoted and with one.
    // toPlainText() writes both in the style asked for, each ending in a line break.
    QVERIFY(m_editor->appendText("<CsFileB filename=dir/a.wav>\nAAAA\n</CsFileB>"));
    QVERIFY(m_editor->appendText("<CsFileB filename=\"b.txt\">\nQQ==\n</CsFileB>\n"));
    QCOMPARE(m_editor->toPlainText(quoted), expected);
}

void tst_FileBEditor::saveAsWritesTheDecodedBytes()
{
    QByteArray bytes(1234, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    bytes[0] = '\n'; // no line end may be added or taken away
    bytes[1233] = '\r';
    // A second entry stands ahead of the one under test: saving row 0 by mistake would write a
    // single zero byte, which is what AA== decodes to, in place of the 1234 bytes.
    QVERIFY(m_editor->appendText("<CsFileB filename=\"other.bin\">\nAA==\n</CsFileB>\n"));
    QVERIFY(m_editor->appendText("<CsFileB filename=\"noise.bin\">\n"
                                 + bytes.toBase64(QByteArray::Base64Encoding) + "\n</CsFileB>\n"));
    selectRow(1);
    const QString target = m_dir->filePath("out.bin");
    m_fileAnswer = target;

    click("saveAsButton");

    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::SaveFile);
    QCOMPARE(m_prompts[0].title, QString("Select destination file name for file noise.bin"));
    QCOMPARE(m_prompts[0].text, QString("noise.bin"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), 1234);
    QCOMPARE(file.readAll(), bytes);
    // A name typed without a suffix gets the embedded file's.
    m_prompts.clear();
    // The handler hands this path back as it is, so the suffix has to be added after the answer.
    m_fileAnswer = m_dir->filePath("bare");
    click("saveAsButton");
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].defaultSuffix, QString("bin"));
    QVERIFY(!QFile::exists(m_dir->filePath("bare")));
    QCOMPARE(readFile(m_dir->filePath("bare.bin")), bytes);
}

void tst_FileBEditor::saveAsCancelledWarnsAndStops()
{
    QVERIFY(m_editor->appendText("<CsFileB filename=\"a.bin\">\nAA==\n</CsFileB>\n"));
    selectRow(0);
    m_fileAnswer = QString(); // cancelled

    click("saveAsButton");

    // The save dialog is prompt 0 and the warning prompt 1; a third would mean that the editor
    // went on asking after the cancelled dialog.
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[1].kind, PromptRequest::Warning);
    QCOMPARE(m_prompts[1].title, QString("Tonelith"));
    QCOMPARE(m_prompts[1].text, QString("Error saving embedded file. Aborting."));
}

void tst_FileBEditor::addThroughTheEncoder()
{
    if (!QFileInfo(FileBEditor::defaultEncoderPath()).isExecutable())
        QSKIP("csb64enc is not installed");
    QCOMPARE(m_editor->encoderPath(), QString("/usr/bin/csb64enc"));
    // The length is counted by hand: 24 characters of text, the line break and three more bytes
    // make 28. It must follow any change of the literal.
    const QByteArray bytes("RIFF and some more bytes\n\x01\x02\xff", 28);
    const QString path = writeFile("table.bin", bytes);
    QVERIFY(!path.isEmpty());
    m_fileAnswer = QStringList{path};
    // Spied from before the click, so the count below covers the whole operation: one signal for
    // one added file.
    QSignalSpy changed(m_editor.get(), &FileBEditor::filesChanged);

    click("addButton");

    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::OpenFiles);
    QCOMPARE(m_prompts[0].title, QString("Select files to embed"));
    QCOMPARE(m_editor->entries().size(), 1);
    QCOMPARE(m_editor->entries()[0].name, QString("table.bin"));
    // Compared after decoding: fromBase64() skips characters outside its alphabet, so line breaks
    // in the encoder's output make no difference.
    QCOMPARE(QByteArray::fromBase64(m_editor->entries()[0].data.toLatin1()), bytes);
    QCOMPARE(list()->count(), 1);
    QCOMPARE(changed.count(), 1);
}

void tst_FileBEditor::addWithMissingEncoderWarnsOnceAndAddsNothing()
{
    m_editor->setEncoderPath(m_dir->filePath("no-such-encoder"));
    // Three files but one warning: the editor stops at the first failure, so two prompts come in
    // total and not four.
    m_fileAnswer =
        QStringList{writeFile("a.wav", "a"), writeFile("b.wav", "b"), writeFile("c.wav", "c")};
    QSignalSpy changed(m_editor.get(), &FileBEditor::filesChanged);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^FileBEditor::add\\(\\) Error: "));

    click("addButton");

    QCOMPARE(m_prompts.size(), 2); // the file dialog and one warning
    QCOMPARE(m_prompts[1].kind, PromptRequest::Warning);
    QCOMPARE(m_prompts[1].title, QString("Tonelith"));
    QCOMPARE(m_prompts[1].text, QString("Error encoding file. Aborting."));
    QVERIFY(m_editor->entries().isEmpty());
    QCOMPARE(list()->count(), 0);
    QCOMPARE(changed.count(), 0);
}

void tst_FileBEditor::addWithFailingEncoderAddsNothing()
{
    // An encoder that starts but fails (here: the file is gone) writes no block: its output
    // must not become an entry.
    if (!QFileInfo(FileBEditor::defaultEncoderPath()).isExecutable())
        QSKIP("csb64enc is not installed");
    // The path lies in the temporary directory, but no file is written there. The encoder path
    // keeps its default, so here the process can start.
    m_fileAnswer = QStringList{m_dir->filePath("vanished.wav")};
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^FileBEditor::add\\(\\) Error: "));

    click("addButton");

    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[1].text, QString("Error encoding file. Aborting."));
    QVERIFY(m_editor->entries().isEmpty());
}

void tst_FileBEditor::addPassesTheFileNameAsOneArgument()
{
    // A file name with shell syntax in it is a name, never a command.
    if (!QFileInfo(FileBEditor::defaultEncoderPath()).isExecutable())
        QSKIP("csb64enc is not installed");
    // Passed through a shell, this name would be split at its blanks and semicolons and could
    // create pwned or pwned2. The relative checks below look in the test's own working directory.
    const QString name = "x; touch pwned; $(touch pwned2) 'q'.wav";
    const QString path = writeFile(name, "data");
    QVERIFY(!path.isEmpty());
    m_fileAnswer = QStringList{path};

    click("addButton");

    QCOMPARE(m_editor->entries().size(), 1);
    QCOMPARE(m_editor->entries()[0].name, name);
    QCOMPARE(QByteArray::fromBase64(m_editor->entries()[0].data.toLatin1()), QByteArray("data"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("pwned")));
    QVERIFY(!QFileInfo::exists("pwned"));
    QVERIFY(!QFileInfo::exists("pwned2"));
}

void tst_FileBEditor::removeKeepsTheOthersInOrder()
{
    for (const char *name : {"1.wav", "2.wav", "3.wav", "4.wav", "5.wav"})
        QVERIFY(m_editor->appendText(
            QString("<CsFileB filename=\"%1\">\nAA==\n</CsFileB>\n").arg(name)));
    // Row 1 is 2.wav, so entries stand on both sides of the gap and a wrong shift would show in
    // the order.
    selectRow(1);
    QSignalSpy changed(m_editor.get(), &FileBEditor::filesChanged);

    click("removeButton");

    QStringList names;
    for (const FileBEditor::Entry &entry : m_editor->entries())
        names << entry.name;
    QCOMPARE(names, QStringList({"1.wav", "3.wav", "4.wav", "5.wav"}));
    QStringList rows;
    for (int i = 0; i < list()->count(); ++i)
        rows << list()->item(i)->text();
    // Rows and entries must agree index by index, since the selected row decides which entry is
    // saved or removed.
    QCOMPARE(rows, names);
    QCOMPARE(m_editor->toPlainText(true).count("<CsFileB "), 4);
    QCOMPARE(m_editor->toPlainText(true).count("</CsFileB>"), 4);
    QCOMPARE(changed.count(), 1);
}

void tst_FileBEditor::clearEmptiesTheText()
{
    QVERIFY(m_editor->appendText("<CsFileB filename=\"a.bin\">\nAA==\n</CsFileB>\n"));
    m_editor->clear();
    QCOMPARE(m_editor->toPlainText(true), QString());
    QCOMPARE(list()->count(), 0);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_FileBEditor)
#include "tst_filebeditor.moc"
