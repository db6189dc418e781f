// A copy of an editor's raw text taken a slice at a time, edits made meanwhile: once done it
// is the text as the document holds it then, whatever was edited where while it was taken.

#include "app/rawtextcopy.h"
#include "tests/testing.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A line of the texts copied, as a piece of an orchestra.
const QString line = QStringLiteral("  aSig oscili 0.5, 440 ; a line\n");

// Colours every line: what a highlighter's colouring reports is an edit of each line by
// its own length.
class Colouring : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        setFormat(0, int(text.size()), format);
    }
};

// Copies slices until done (a copy started first when none is under way).
bool copyWhole(RawTextCopy &copy)
{
    if (!copy.isTaking())
        copy.start();
    for (int slice = 0; slice < 1000000; ++slice) {
        if (copy.copySlice(10000))
            return true;
    }
    return false;
}

} // namespace

class tst_RawTextCopy : public QObject
{
    Q_OBJECT
private slots:
    void sameAsRawText_data();
    void sameAsRawText();
    void editsWhileCopied_data();
    void editsWhileCopied();
    void colouredWhileCopied();
    void copiesInARow_data();
    void copiesInARow();
    void cancelled();
    void severalDocuments();
    void documentGone();
};

void tst_RawTextCopy::sameAsRawText_data()
{
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::addRow("empty")               << QString();
    QTest::addRow("one line")            << "instr 1";
    QTest::addRow("ends in a line feed") << "instr 1\nendin\n";
    QTest::addRow("empty lines")         << "\n\n\na\n\n";
    QTest::addRow("kept characters")     << QStringLiteral("a\u00a0b\u2028c\nd\u2029e");
    QTest::addRow("many slices")         << line.repeated(40000);
    QTest::addRow("a long line")         << QString(300000, QLatin1Char('x')) + "\n" + line;
    // clang-format on
}

void tst_RawTextCopy::sameAsRawText()
{
    QFETCH(QString, text);
    QPlainTextEdit editor;
    editor.setPlainText(text);
    RawTextCopy copy({editor.document()});
    QVERIFY(copyWhole(copy));
    QVERIFY(copy.isDone());
    QCOMPARE(copy.take(editor.document()), editor.document()->toRawText());
}

void tst_RawTextCopy::editsWhileCopied_data()
{
    QTest::addColumn<QString>("where"); // in what is "copied", "across" it, "beyond" it, at the
                                        // "end" once all is copied, or "all" the text
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("added");
    const QString pasted = line.repeated(4000); // more than an edit made in the copy
    // clang-format off
    QTest::addRow("a key in what is copied")       << "copied" << 0    << "k";
    QTest::addRow("a Return in what is copied")    << "copied" << 0    << "\n";
    QTest::addRow("a Backspace in what is copied") << "copied" << 1    << "";
    QTest::addRow("a line replaced in the copy")   << "copied" << 33   << "endin\n";
    QTest::addRow("a paste in what is copied")     << "copied" << 0    << pasted;
    QTest::addRow("a cut across what is copied")   << "across" << 0    << "";
    QTest::addRow("typed over what is copied")     << "across" << 0    << "kEnv";
    QTest::addRow("a key beyond what is copied")   << "beyond" << 0    << "k";
    QTest::addRow("lines cut beyond it")           << "beyond" << 3300 << "";
    QTest::addRow("typed at the end once copied")  << "end"    << 0    << "; more\n";
    QTest::addRow("the end cut once copied")       << "end"    << 100  << "";
    QTest::addRow("everything replaced")           << "all"    << 0    << "instr 2\n";
    // clang-format on
}

void tst_RawTextCopy::editsWhileCopied()
{
    // Part of the text copied (or all of it), the document is edited within, across, beyond
    // or after what is copied; the copy finished then is the text as it stands.
    QFETCH(QString, where);
    QFETCH(int, removed);
    QFETCH(QString, added);
    QPlainTextEdit editor;
    QTextDocument *document = editor.document();
    editor.setPlainText(line.repeated(20000));
    RawTextCopy copy({document});
    copy.start();
    if (where == QLatin1String("end"))
        QVERIFY(copyWhole(copy));
    else
        QVERIFY(!copy.copySlice(100000)); // a part, far less than half of the text
    const int end = document->characterCount() - 1;
    QTextCursor cursor(document);
    if (where == QLatin1String("copied")) {
        cursor.setPosition(100);
        cursor.setPosition(100 + removed, QTextCursor::KeepAnchor);
    } else if (where == QLatin1String("across")) {
        cursor.setPosition(50);
        cursor.setPosition(end - 1, QTextCursor::KeepAnchor);
    } else if (where == QLatin1String("beyond")) {
        cursor.setPosition(end - removed - 10);
        cursor.setPosition(end - 10, QTextCursor::KeepAnchor);
    } else if (where == QLatin1String("end")) {
        cursor.setPosition(end - removed);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    } else {
        cursor.select(QTextCursor::Document);
    }
    cursor.insertText(added);
    QVERIFY(copyWhole(copy));
    QCOMPARE(copy.take(document), document->toRawText());
}

void tst_RawTextCopy::colouredWhileCopied()
{
    // The colouring reports each line as edited: the copy keeps the text.
    QPlainTextEdit editor;
    editor.setPlainText(line.repeated(20000));
    RawTextCopy copy({editor.document()});
    copy.start();
    QVERIFY(!copy.copySlice(200000));
    Colouring colouring(editor.document());
    QTextCursor(editor.document()).insertText(QStringLiteral("; typed\n"));
    QVERIFY(copyWhole(copy));
    QCOMPARE(copy.take(editor.document()), editor.document()->toRawText());
}

void tst_RawTextCopy::copiesInARow_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("whileCopied"); // edits also while each copy is under way
    for (int seed = 1; seed <= 4; ++seed) {
        QTest::addRow("edits between copies, %d", seed) << seed << false;
        QTest::addRow("edits between and during copies, %d", seed) << seed << true;
    }
}

void tst_RawTextCopy::copiesInARow()
{
    // Copy after copy, what is unchanged taken from the last one: edits of every kind at any
    // place between them (and typing while they are taken), each copy the text as it stands.
    QFETCH(int, seed);
    QFETCH(bool, whileCopied);
    QRandomGenerator random{quint32(seed)};
    QPlainTextEdit editor;
    QTextDocument *document = editor.document();
    editor.setPlainText(line.repeated(3000));
    RawTextCopy copy({document});
    // An edit of any kind at any place; while a copy is under way, as typing edits: a key, a
    // line, a deletion.
    const auto editSomewhere = [&](bool typing) {
        QTextCursor cursor(document);
        const int end = document->characterCount() - 1;
        const int at = random.bounded(end + 1);
        cursor.setPosition(at);
        cursor.setPosition(std::min(end, at + random.bounded(3) * random.bounded(200)),
                           QTextCursor::KeepAnchor);
        switch (random.bounded(typing ? 3 : 4)) {
        case 0:
            cursor.insertText(QStringLiteral("k"));
            break;
        case 1:
            cursor.insertText(QStringLiteral("\nkEnv linseg 0, 1, 1\n"));
            break;
        case 2:
            cursor.removeSelectedText();
            break;
        default:
            cursor.insertText(line.repeated(random.bounded(1, 3000)));
            break;
        }
    };
    for (int round = 0; round < 30; ++round) {
        for (int edits = random.bounded(6); edits > 0; --edits)
            editSomewhere(false);
        copy.start();
        while (!copy.copySlice(20000)) {
            if (whileCopied && random.bounded(3) == 0)
                editSomewhere(true);
        }
        QCOMPARE(copy.take(document), document->toRawText());
    }
}

void tst_RawTextCopy::cancelled()
{
    // A copy dropped half-way, the text edited, the next copy is whole; the same for a copy
    // that takes what is unchanged from the last one.
    QPlainTextEdit editor;
    editor.setPlainText(line.repeated(20000));
    RawTextCopy copy({editor.document()});
    for (int round = 0; round < 2; ++round) {
        QTextCursor(editor.document()).insertText(QStringLiteral("; first\n"));
        copy.start();
        QVERIFY(!copy.copySlice(0)); // a step
        copy.cancel();
        QVERIFY(!copy.isTaking());
        QTextCursor cursor(editor.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("; last"));
        QVERIFY(copyWhole(copy));
        QCOMPARE(copy.take(editor.document()), editor.document()->toRawText());
    }
}

void tst_RawTextCopy::severalDocuments()
{
    // The split view's editors, each copied whole, each edited meanwhile.
    QPlainTextEdit orchestra;
    QPlainTextEdit options;
    orchestra.setPlainText(line.repeated(20000));
    options.setPlainText(QStringLiteral("-odac"));
    RawTextCopy copy({orchestra.document(), options.document()});
    QCOMPARE(copy.documents(), (QList<QTextDocument *>{orchestra.document(), options.document()}));
    copy.start();
    QVERIFY(!copy.copySlice(100000));
    QTextCursor(options.document()).insertText(QStringLiteral("-d "));
    QTextCursor(orchestra.document()).insertText(QStringLiteral("instr 1\n"));
    QVERIFY(copyWhole(copy));
    QCOMPARE(copy.take(options.document()), QStringLiteral("-d -odac"));
    // A text given away is no longer followed: the other one still is.
    QTextCursor(options.document()).insertText(QStringLiteral("x"));
    QTextCursor(orchestra.document()).insertText(QStringLiteral("; more"));
    QVERIFY(copy.isDone());
    QCOMPARE(copy.take(orchestra.document()), orchestra.document()->toRawText());
}

void tst_RawTextCopy::documentGone()
{
    auto *editor = new QPlainTextEdit;
    editor->setPlainText(line.repeated(1000));
    RawTextCopy copy({editor->document()});
    QVERIFY(copy.isValid());
    delete editor;
    QVERIFY(!copy.isValid());
    QVERIFY(!copy.isDone());
    QVERIFY(!copy.copySlice(100000));
}

QTEST_MAIN(tst_RawTextCopy)
#include "tst_rawtextcopy.moc"
