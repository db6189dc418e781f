/*
 * Checks that a TextSnapshot copies a document's text in slices over several turns of the event
 * loop and hands it over in one finished() signal. Each test fills a QPlainTextEdit, starts a
 * snapshot on its document and then looks at a QSignalSpy: the text must equal plainTextOf(), or
 * no signal may have come. Edits during the copy, the loss of the document and a cancel are
 * covered. Results arrive while events are processed, so a test waits or calls processEvents()
 * before it judges the spy.
 */
#include "app/textsnapshot.h"
#include "document/texteditor.h"
#include "tests/testing.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <memory>

class tst_TextSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void sameAsPlainText_data();
    void sameAsPlainText();
    void editDuringCopy();
    void editsInARow();
    void documentGone();
    void cancelled();
};

void tst_TextSnapshot::sameAsPlainText_data()
{
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::addRow("empty")                << QString();
    QTest::addRow("one line")             << "instr 1";
    QTest::addRow("ends in a line feed")  << "instr 1\nendin\n";
    QTest::addRow("empty lines")          << "\n\n\na\n\n";
    // QTextDocument::toPlainText() would turn the no-break space into a blank and the line
    // separator into a line feed, so the result is compared with plainTextOf() instead.
    QTest::addRow("kept characters")      << QStringLiteral("a\u00a0b\u2028c\nd");
    // 32 characters a line times 40000 lines give 1280000 characters.
    QTest::addRow("many slices")          << QString("  aSig oscili 0.5, 440 ; a line\n").repeated(40000);
    // clang-format on
}

void tst_TextSnapshot::sameAsPlainText()
{
    QFETCH(QString, text);
    QPlainTextEdit editor;
    editor.setPlainText(text);
    TextSnapshot snapshot;
    QSignalSpy finished(&snapshot, &TextSnapshot::finished);
    snapshot.start(editor.document());
    QVERIFY(snapshot.isRunning());
    QVERIFY(finished.isEmpty()); // never on the caller's turn of the event loop
    QVERIFY(finished.wait(waitLimitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toString(), plainTextOf(&editor));
    QVERIFY(!snapshot.isRunning());
}

void tst_TextSnapshot::editDuringCopy()
{
    QPlainTextEdit editor;
    editor.setPlainText(QString("line of text\n").repeated(100000));
    TextSnapshot snapshot;
    QSignalSpy finished(&snapshot, &TextSnapshot::finished);
    snapshot.start(editor.document());
    // One slice copies part of the text; then the text changes at its start.
    QCoreApplication::processEvents();
    // Were the 1.3 million characters copied in one turn, the edit below would come too late to
    // disturb the copy.
    QVERIFY(snapshot.isRunning());
    QTextCursor cursor(editor.document());
    // A new cursor stands at position 0, inside the part already copied; a copy that simply went
    // on would lack "edited ".
    cursor.insertText(QStringLiteral("edited "));
    QVERIFY(finished.wait(waitLimitMs));
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished[0][0].toString().startsWith(QLatin1String("edited line of text\n")));
    QCOMPARE(finished[0][0].toString(), plainTextOf(&editor));
}

void tst_TextSnapshot::editsInARow()
{
    // Keys typed one after another while a copy is under way: one copy comes, of the text
    // after the last of them.
    QPlainTextEdit editor;
    editor.setPlainText(QString("line of text\n").repeated(100000));
    TextSnapshot snapshot;
    QSignalSpy finished(&snapshot, &TextSnapshot::finished);
    snapshot.start(editor.document());
    QCoreApplication::processEvents();
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::End);
    // Ten keys, each followed by one turn of the event loop, so the copy gets ten chances to
    // finish with an outdated text.
    for (const char key : QByteArray("typed\nkeys")) {
        cursor.insertText(QString(QLatin1Char(key)));
        QCoreApplication::processEvents();
    }
    QVERIFY(finished.isEmpty()); // no copy of a text some key had already changed
    QTRY_VERIFY_WITH_TIMEOUT(!snapshot.isRunning(), waitLimitMs);
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished[0][0].toString().endsWith(QLatin1String("line of text\ntyped\nkeys")));
    QCOMPARE(finished[0][0].toString(), plainTextOf(&editor));
}

void tst_TextSnapshot::documentGone()
{
    auto editor = std::make_unique<QPlainTextEdit>();
    editor->setPlainText(QString("line\n").repeated(1000));
    TextSnapshot snapshot;
    QSignalSpy finished(&snapshot, &TextSnapshot::finished);
    snapshot.start(editor->document());
    // The editor takes its document with it before the event loop has run once since start().
    editor.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!snapshot.isRunning(), waitLimitMs);
    QCoreApplication::processEvents();
    QVERIFY(finished.isEmpty());
}

void tst_TextSnapshot::cancelled()
{
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("instr 1\nendin\n"));
    TextSnapshot snapshot;
    QSignalSpy finished(&snapshot, &TextSnapshot::finished);
    snapshot.start(editor.document());
    snapshot.cancel();
    QVERIFY(!snapshot.isRunning());
    QCoreApplication::processEvents();
    QVERIFY(finished.isEmpty());
}

QTEST_MAIN(tst_TextSnapshot)
#include "tst_textsnapshot.moc"
