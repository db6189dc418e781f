// The word list of a document, kept up to date line by line as the text changes.

#include "document/wordindex.h"

#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The words of `text` as one split of the whole text gives them, sorted as the index sorts.
QStringList wordsOf(const QString &text)
{
    // splitWords appends to the list it is given, so the whole text can go through it in one call.
    // The result is the reference for the tests: what the index gathered line by line must equal
    // what one pass over the final text yields.
    QStringList words;
    WordIndex::splitWords(text, words);
    words.removeDuplicates();
    std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) {
        // Case is ignored first and decides only between words that are otherwise equal. Without
        // that second comparison, words such as "kA" and "ka" would count as equivalent and
        // std::sort could leave them in either order, so comparing the lists would not be
        // reliable.
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return words;
}

// Colours every line's first character: its reports of changed lines change no text.
class FirstLetter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        // An empty line has no first character; the minimum then gives a length of 0 and nothing
        // is formatted.
        setFormat(0, std::min<int>(1, int(text.size())), format);
    }
};

} // namespace

class tst_WordIndex : public QObject
{
    Q_OBJECT

private slots:
    void splitWords_data();
    void splitWords();
    void edits_data();
    void edits();
    void undoAndRedo();
    void largeTextReadInSlices();
    void colouringKeepsTheWords();
    void followsAnotherDocument();
};

void tst_WordIndex::splitWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    // clang-format off
    QTest::addRow("empty")           << "" << QStringList{};
    QTest::addRow("blanks only")     << " \t " << QStringList{};
    // Each pair of neighbouring letters has a different separator between them, so a character
    // that failed to split would show up as one joined word, such as "a+b".
    QTest::addRow("operators")       << "a+b-c*d/e=f#g&h,i\"j'k|l[m]n(o)p<q>r.s;t:u^v"
        << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
                       "o", "p", "q", "r", "s", "t", "u", "v"};
    QTest::addRow("a csound line")   << "  aSig poscil3 iAmp*kEnv, p5 ; tone"
        << QStringList{"aSig", "poscil3", "iAmp", "kEnv", "p5", "tone"};
    // These signs stay part of the word they touch, unlike the operators above, so "{x}" comes out
    // with its braces.
    QTest::addRow("words kept whole") << "$GAIN giTab_2 {x} @y !z%"
        << QStringList{"$GAIN", "giTab_2", "{x}", "@y", "!z%"};
    // QChar::isSpace() counts U+00A0 as a space, so this row fails if the split relies on that
    // test.
    QTest::addRow("non-breaking space joins") << QStringLiteral("a\u00a0b c")
        << QStringList{QStringLiteral("a\u00a0b"), "c"};
    // clang-format on
}

void tst_WordIndex::splitWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    // The list starts with a word already in it, which shows that splitWords adds behind existing
    // entries and does not clear them.
    QStringList split{QStringLiteral("kept")};
    WordIndex::splitWords(line, split);
    QCOMPARE(split, QStringList{QStringLiteral("kept")} + words);
}

void tst_WordIndex::edits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    // Positions count characters from 0, line breaks included: the lines begin at 0, 8, 27 and 36,
    // and the text is 41 long. The rows below depend on these offsets, so a change to this text
    // means working them out again.
    const QString text = QStringLiteral("instr 1\naOne oscili 1, 440\nout aOne\nendin");
    // clang-format off
    QTest::addRow("inside a word")         << text << 10 << 0 << "X";
    QTest::addRow("a new word in a line")  << text << 13 << 0 << " kNew,";
    QTest::addRow("a line split")          << text << 13 << 0 << "\n";
    // Position 26 is the break after "440". Removing it makes "440out" of two words, so both old
    // words must go and the joined one must appear.
    QTest::addRow("two lines joined")      << text << 26 << 1 << "";
    QTest::addRow("lines inserted")        << text << 8  << 0 << "kA = 1\nkB = 2\n";
    QTest::addRow("lines removed")         << text << 8  << 28 << "";
    // Characters 3 to 32 go, which cuts into the first "instr" and the second "aOne". What is left
    // joins the insertion as "instr 9", "kC = 3" and "kDne".
    QTest::addRow("across lines replaced") << text << 3  << 30 << "tr 9\nkC = 3\nkD";
    QTest::addRow("at the very end")       << text << 41 << 0 << "\nendop";
    QTest::addRow("the whole text")        << text << 0  << 41 << "kAll\n\nkNone";
    // This removes the third line with the break before it. "out" disappears, but "aOne" has to
    // stay because the second line still holds it.
    QTest::addRow("one copy of two goes")  << text << 26 << 9 << "";
    QTest::addRow("into an empty text")    << ""   << 0  << 0 << "a\nb\n";
    // Each line takes 4 characters, so position 100 starts the 26th line and 8 characters cover
    // two lines. The "z" then runs into the next line and gives "zx", while "x" and "y" live on
    // elsewhere.
    QTest::addRow("a line of a long one")  << QString("x y\n").repeated(50) << 100 << 8 << "z";
    // clang-format on
}

void tst_WordIndex::edits()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QTextDocument document(text);
    WordIndex index(&document);
    // No event loop has run since the index was made, so words() has to bring itself up to date
    // before it answers.
    QCOMPARE(index.words(), wordsOf(text));

    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    // insertText first removes the selection, so this one call covers insertion, removal and
    // replacement. With nothing removed, the selection is empty.
    cursor.insertText(inserted);
    const QString changed = text.left(position) + inserted + text.mid(position + removed);
    // Confirms that the string arithmetic above describes the same edit as the cursor made;
    // otherwise the next comparison would test the wrong text.
    QCOMPARE(document.toPlainText(), changed);
    QCOMPARE(index.words(), wordsOf(changed));
    QTRY_VERIFY(index.isUpToDate());
    // A second edit on top of the first, read without a pause between.
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(QStringLiteral("kFirst "));
    QCOMPARE(index.words(), wordsOf(QStringLiteral("kFirst ") + changed));
}

void tst_WordIndex::undoAndRedo()
{
    QTextDocument document(QStringLiteral("kOld = 1\nkKeep = 2"));
    WordIndex index(&document);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\nkTyped = kOld"));
    cursor.setPosition(0);
    // Moving to the next block with the anchor kept selects the first line together with its line
    // break, so no empty line remains.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // "kOld" is still expected although its own line is gone, since the typed line uses it too.
    QCOMPARE(index.words(), wordsOf(QStringLiteral("kKeep = 2\nkTyped = kOld")));
    document.undo();
    QCOMPARE(index.words(), wordsOf(QStringLiteral("kOld = 1\nkKeep = 2\nkTyped = kOld")));
    document.undo();
    QCOMPARE(index.words(), wordsOf(QStringLiteral("kOld = 1\nkKeep = 2")));
    // Both steps are redone before the words are asked for, so the index has to take in two
    // changes at once.
    document.redo();
    document.redo();
    QCOMPARE(index.words(), wordsOf(QStringLiteral("kKeep = 2\nkTyped = kOld")));
}

void tst_WordIndex::largeTextReadInSlices()
{
    // Line i also names line i / 2, so many words occur on several lines, yet no name goes beyond
    // kLine19999.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("kLine%1 = kLine%2 + 1 ; step\n").arg(i).arg(i / 2);
    QTextDocument document;
    WordIndex index(&document);
    // The index follows the document while it is still empty, so the whole text reaches it as one
    // change.
    document.setPlainText(text);
    // The lines are read a few milliseconds at a time, not all at once.
    QVERIFY(!index.isUpToDate());
    QTRY_VERIFY_WITH_TIMEOUT(index.isUpToDate(), 30000);
    const QStringList words = index.words();
    // There are 20000 different kLine names, plus "1" and "step".
    QCOMPARE(words.size(), 20000 + 2);
    QVERIFY(words.contains(QStringLiteral("kLine19999")));
    // An edit far down is read by the next request.
    QTextCursor cursor(document.findBlockByNumber(19999));
    // kLine19999 stands on this line only, because the right-hand sides end at kLine9999.
    // Replacing the line must therefore remove the word from the index.
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText(QStringLiteral("kLast"));
    QVERIFY(index.words().contains(QStringLiteral("kLast")));
    QVERIFY(!index.words().contains(QStringLiteral("kLine19999")));
}

void tst_WordIndex::colouringKeepsTheWords()
{
    QTextDocument document(QStringLiteral("kOne = 1\nkTwo = 2\n"));
    WordIndex index(&document);
    FirstLetter highlighter(&document);
    // Runs the highlighter at once, without waiting for the event loop, so its reports arrive
    // before the words are read.
    highlighter.rehighlight();
    QCOMPARE(index.words(), wordsOf(document.toPlainText()));
    QTextCursor cursor(&document);
    // A new cursor stands at position 0, so every existing line moves down by one before the
    // second colouring.
    cursor.insertText(QStringLiteral("kZero = 0\n"));
    highlighter.rehighlight();
    QCOMPARE(index.words(), wordsOf(document.toPlainText()));
}

void tst_WordIndex::followsAnotherDocument()
{
    QTextDocument first(QStringLiteral("kFirst = 1\n"));
    QTextDocument second(QStringLiteral("kSecond = 2\n"));
    WordIndex index(&first);
    QTRY_VERIFY(index.isUpToDate());
    index.setDocument(&second);
    QTRY_VERIFY(index.isUpToDate());
    QCOMPARE(index.words(), wordsOf(second.toPlainText()));
    // Only the followed document's edits count from now on.
    QTextCursor(&first).insertText(QStringLiteral("kGone "));
    QTextCursor(&second).insertText(QStringLiteral("kTyped "));
    QCOMPARE(index.words(), wordsOf(second.toPlainText()));
    // Following it again changes nothing; following none leaves no word.
    index.setDocument(&second);
    // Checked without running the event loop: setting the same document must not start the reading
    // over.
    QVERIFY(index.isUpToDate());
    QCOMPARE(index.words(), wordsOf(second.toPlainText()));
    index.setDocument(nullptr);
    QCOMPARE(index.words(), QStringList());
}

QTEST_MAIN(tst_WordIndex)
#include "tst_wordindex.moc"
