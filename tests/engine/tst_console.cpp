/*
 * Feeds a Console widget the message pieces Csound prints, and the key, focus and menu events a
 * user causes, then checks its text, colours, error lists and signals. Tests get a fresh Console,
 * black on white, and the data functions supply rows to the test of the same name. Text without a
 * line end is held: it shows only after the event loop has run, so tests wait for it with
 * QTRY_COMPARE or processEvents, while an ended line is compared at once. The recorded Csound
 * messages serve as input for the error tests, and one test runs the installed Csound on fixtures
 * to compare.
 */
#include "engine/console.h"

#include "base/boundedlines.h"
#include "engine/csoundcompat.h"
#include "tests/testing.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// init() sets black on white, so a row that expects black means the plain text colour.
const QColor black(Qt::black);
const QColor white(Qt::white);
// The beat report's colour does not depend on the chosen text and background: recolourKeepsTheText
// expects it unchanged for each pair.
const QColor beat("#4040FF");
// The warning and error colours expected when the text is darker than the background. The other
// colour pairs expect orange and #FF4040 instead.
const QColor darkWarning("#AC7F00");
const QColor darkError("#AC0000");

// What Csound 6.18 hands the message callback, message by message, while compiling
// tests/fixtures/syntax-error.csd (line 12 lacks a comma): a parser error.
// clang-format off
const QStringList syntaxErrorMessages = {
    "UnifiedCSD:  syntax-error.csd\n",
    "\nerror: syntax error, unexpected T_IDENT, expecting NEWLINE or ','  (token \"aSig\")\n",
    " from file syntax-error.csd (1),",
    " line 12:\n >>> ",
    " ", " ", "o", "u", "t", "s", " ", "a", "S", "i", "g", " ", "a", "S", "i", "g",
    QString(), // Csound prints the NUL that ends its line buffer
    " <<<\n",
    "Parsing failed due to invalid input!\n",
    "Stopping on parser failure\n",
    "cannot compile orchestra",
    "\n",
};
// clang-format on
const QString syntaxErrorText = "error: syntax error, unexpected T_IDENT, expecting NEWLINE or "
                                "',' (token \"aSig\") from file syntax-error.csd (1), line 12:";

// Errors Csound 6.18 finds in a file that the document includes ("#include"), and an init error
// of the header, which refuses the run's start: message by message.
// clang-format off
const QStringList includedSyntaxErrorMessages = {
    "\nerror: syntax error, unexpected '*'  (token \"* \")\n",
    " from file inc.udo (2),",
    " from file /home/u/incl.csd (1),",
    " line 3:\n >>> ",
    "  aout = kx +* 2",
    " <<<\n",
    "Parsing failed due to 1 syntax error!\n",
};
// Here the line number comes before the " from file" pieces, so whether it belongs to the document
// can be told only from what follows the numbered line.
const QStringList includedUndefinedVariableMessages = {
    "error:  ",
    "Variable 'aUndef' used before defined\nLine 2\n",
    "\n",
    " from file inc.udo (2),",
    " from file incl.csd (1),",
    "error:  ",
    "Variable type for aUndef could not be determined.\n",
    "\n",
    " from file inc.udo (2),",
    " from file incl.csd (1),",
    "Parsing failed due to syntax errors\n",
};
const QStringList headerInitErrorMessages = {
    "INIT ERROR in instr 0 (opcode ftgen.iS) line 10: ",
    "ftgen error",
    "\n",
    " from file hdr.csd (1),",
    "giTab\t", "ftgen.iS\t", "1\t", "0\t", "0\t", "1\t", "\"nope.wav\"\t", "0\t", "0\t", "0\t",
    "\n",
    "header init errors",
    "\n",
};
const QStringList includedHeaderInitErrorMessages = {
    "INIT ERROR in instr 0 (opcode ftgen.iS) line 4: ",
    "ftgen error",
    "\n",
    " from file inc.udo (2),",
    " from file hdr.csd (1),",
    "giT\t", "ftgen.iS\t", "1\t", "\n",
    "header init errors",
    "\n",
};
// clang-format on

// The same for "aX oscilx 0.2, 440" on line 12 (no such opcode).
const QStringList unknownOpcodeMessages = {
    "error:  ",
    "Unable to find opcode entry for 'oscilx' with matching argument types:\n",
    "\n",
    "Found: a oscilx cc\n",
    "       aX oscilx 0.2 ...\n",
    "Line: 12\n",
    " from file unknownop.csd (1),",
    "Parsing failed due to syntax errors\n",
};

// The same for "outs aSig, aUndef" on line 12 (a variable never assigned).
const QStringList undefinedVariableMessages = {
    "error:  ",
    "Variable 'aUndef' used before defined\nLine 12\n",
    "\n",
    " from file undef.csd (1),",
    "error:  ",
    "Variable type for aUndef could not be determined.\n",
    "\n",
    " from file undef.csd (1),",
    "Parsing failed due to syntax errors\n",
};

// The same for 'kx = "a" + 1' (reported on line 13).
const QStringList typeErrorMessages = {
    "error:  ",
    "error: opcode '##add' for expression with arg types Sc not found, line 13\n",
    "\n",
    " from file expr.csd (1),",
};

// Every foreground colour used by non-blank text in the console, in order of first use.
QList<QColor> textColors(const QTextEdit &console)
{
    QList<QColor> colors;
    // A fragment is a run of characters in one format, so one look at each fragment of each line
    // covers the whole text.
    for (QTextBlock block = console.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The colour of blank text can't be seen, so a blank run left in another format must
            // not count.
            if (fragment.text().trimmed().isEmpty())
                continue;
            const QColor color = fragment.charFormat().foreground().color();
            // Keeping the order of first use lets a test compare the list directly and so check
            // which line has which colour.
            if (!colors.contains(color))
                colors.append(color);
        }
    }
    return colors;
}

void sendKey(QWidget *widget, QEvent::Type type, int key, const QString &text,
             bool autoRepeat = false)
{
    // sendEvent delivers the event before it returns, so the caller can check the console's
    // signals straight away, without focus or a visible window. The event may live on the stack
    // because sendEvent does not take ownership.
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs the private slots as tests, apart from init, cleanup and the names that end in
// _data, which fill the table for the test they are named after. A data function must therefore
// keep its test's name plus that suffix.
class tst_Console : public QObject
{
    Q_OBJECT
private slots:
    // Run before and after each test function, and for a test with a table before and after each
    // row, so no row sees text or errors from another.
    void init();
    void cleanup();

    void holdsPartialLines_data();
    void holdsPartialLines();
    void heldLineTakesItsColourOnceEnded();
    void longLinesAreCut_data();
    void longLinesAreCut();
    void linesAsATerminalShowsThem_data();
    void linesAsATerminalShowsThem();
    void coloursLines_data();
    void coloursLines();
    void extractsErrorLines_data();
    void extractsErrorLines();
    void extractsLinesFromCsoundItself_data();
    void extractsLinesFromCsoundItself();
    void setColorsPicksReadableColours_data();
    void setColorsPicksReadableColours();
    void recolourKeepsTheText_data();
    void recolourKeepsTheText();
    void resetKeepsPendingText();
    void appendsAtTheEndWhatever_isSelected();
    void mapsKeys_data();
    void mapsKeys();
    void keysDownWhenTheKeyboardLeaves();
    void echoesATypedKeyOnce();
    void keyRepeat_data();
    void keyRepeat();
    void contextMenuClears();
    void destructionKeepsDestroyedSignal();

private:
    // Held by pointer so that a test can destroy the console early, as
    // destructionKeepsDestroyedSignal does; the reset in cleanup() then does nothing.
    std::unique_ptr<Console> m_console;
};

void tst_Console::init()
{
    m_console = std::make_unique<Console>();
    // Fixed colours make the expected values independent of the desktop's palette. They are set
    // before any text, since setColors empties the console.
    m_console->setColors(black, white);
}

void tst_Console::cleanup()
{
    m_console.reset();
}

void tst_Console::holdsPartialLines_data()
{
    // The two lists run in parallel: shownAfterEach holds the console's whole text after the
    // message with the same index, not just what that message added.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("shownAfterEach");
    // clang-format off
    QTest::addRow("shown before its line feed")
        << QStringList{"abc", "def\n"} << QStringList{"abc", "abcdef\n"};
    // The first line has ended and "two" is held; the lone line feed then ends it without adding a
    // blank line.
    QTest::addRow("several lines at once")
        << QStringList{"one\ntwo", "\n"} << QStringList{"one\ntwo", "one\ntwo\n"};
    QTest::addRow("a parser error is one line")
        << QStringList{"\nerror: x  (token \"y\")\n", " from file f.csd (1),", " line 3:\n >>> "}
        << QStringList{"error: x  (token \"y\")", "error: x  (token \"y\") from file f.csd (1),",
                       "error: x  (token \"y\") from file f.csd (1), line 3:\n >>> "};
    // An empty message shows nothing but must still come out of logMessage, as the test counts one
    // signal for each message.
    QTest::addRow("empty message")
        << QStringList{"", "a\n"} << QStringList{"", "a\n"};
    // An empty message must neither end the held "a" nor drop it.
    QTest::addRow("empty message while holding")
        << QStringList{"a", "", "b\n"} << QStringList{"a", "a", "ab\n"};
    // clang-format on
}

void tst_Console::holdsPartialLines()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, shownAfterEach);
    QSignalSpy logged(m_console.get(), &Console::logMessage);
    for (int i = 0; i < messages.size(); ++i) {
        m_console->appendMessage(messages.at(i));
        // Held text appears only once the event loop has run, and QTRY_COMPARE runs it until the
        // text matches or time is up.
        QTRY_COMPARE(m_console->toPlainText(), shownAfterEach.at(i));
    }
    // One signal for each appendMessage: the pieces are passed on singly and not joined into lines
    // as they are on screen.
    QCOMPARE(logged.size(), messages.size());
    QCOMPARE(logged.last().at(0).toString(), messages.last()); // as received
    QCOMPARE(textColors(*m_console).size(), 1);                // shown once whole, in one colour
}

void tst_Console::heldLineTakesItsColourOnceEnded()
{
    m_console->appendMessage(QStringLiteral("plain\n"));
    // The word "error" is already here, but a line is given its colour by its whole text, which
    // isn't known until the line feed.
    m_console->appendMessage(QStringLiteral("INIT error in"));
    m_console->appendMessage(QStringLiteral(" instr 1"));
    QTRY_COMPARE(m_console->toPlainText(), QStringLiteral("plain\nINIT error in instr 1"));
    QCOMPARE(textColors(*m_console), QList<QColor>{black}); // not classified while held
    m_console->appendMessage(QStringLiteral("\n"));
    // No waiting here: the line feed alone must bring the final text, in place of the held version
    // rather than after it.
    QCOMPARE(m_console->toPlainText(), QStringLiteral("plain\nINIT error in instr 1\n"));
    // The black comes from "plain" alone; the whole INIT line has changed to the error colour.
    QCOMPARE(textColors(*m_console), (QList<QColor>{black, darkError}));
    // A new held line must start below the ended one and not replace it.
    m_console->appendMessage(QStringLiteral("next"));
    QTRY_COMPARE(m_console->toPlainText(), QStringLiteral("plain\nINIT error in instr 1\nnext"));
}

void tst_Console::longLinesAreCut_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("pieces");     // sent one after the other, without a line end
    QTest::addColumn<QString>("ending"); // the message that ends the line
    // The limit for a line still being held. Once ended, a line may be longer, up to
    // maxShownLineBytes.
    const int limit = BoundedLines::maxLineBytes;
    // clang-format off
    QTest::addRow("printks without a line end")
        << QString(100, QLatin1Char('7')) << 100000 << QStringLiteral("\n");
    // Three characters but nine bytes to a piece, 180,000 bytes in all. The limits and the note
    // count UTF-8 bytes, so counting characters would give a third of the size.
    QTest::addRow("three-byte characters")
        << QStringLiteral("\u65e5\u672c\u8a9e") << 20000 << QStringLiteral("\n");
    // Passes the limit by one byte in a single message, so the cut can't depend on the line having
    // grown piece by piece.
    QTest::addRow("one message past the limit")
        << QString(limit + 1, QLatin1Char('x')) << 1 << QStringLiteral("\n");
    // The line is 50,000 bytes plus "end", 50,003 in all, and "next" after the feed must start a
    // line of its own.
    QTest::addRow("ended inside a message")
        << QStringLiteral("0123456789") << 5000 << QStringLiteral("end\nnext");
    QTest::addRow("a prints of 10,000 bytes")
        << QStringLiteral("0123456789").repeated(1000) << 1 << QStringLiteral("\n");
    // The ten-byte pieces and the remainder add up to exactly maxShownLineBytes, which is still
    // shown whole. With a limit of 1,234 that would be 123 pieces and four x.
    QTest::addRow("just within the shown limit")
        << QStringLiteral("0123456789") << BoundedLines::maxShownLineBytes / 10
        << QString(BoundedLines::maxShownLineBytes % 10, QLatin1Char('x')) + '\n';
    // The same sum plus one byte, the shortest line that must be cut.
    QTest::addRow("one byte past the shown limit")
        << QStringLiteral("0123456789") << BoundedLines::maxShownLineBytes / 10
        << QString(BoundedLines::maxShownLineBytes % 10 + 1, QLatin1Char('x')) + '\n';
    // clang-format on
}

// A line without an end is shown as it grows, cut at maxLineBytes with a note of its size so
// far: the document stays the same size whatever the number of pieces. Once ended it is shown
// whole, or, past maxShownLineBytes, its start and a note of its full size; the next line is
// whole.
void tst_Console::longLinesAreCut()
{
    QFETCH(QString, piece);
    QFETCH(int, pieces);
    QFETCH(QString, ending);
    // Counted in UTF-8 because the size in the note is in bytes, while QString::size() counts
    // UTF-16 units.
    const qsizetype pieceBytes = piece.toUtf8().size();
    // An ended line ahead of the long one shows that cutting and redrawing the held line leaves
    // earlier text alone.
    const QString intro = QStringLiteral("new alloc for instr 1:\n");
    m_console->appendMessage(intro);
    int largest = 0;
    for (int i = 1; i <= pieces; ++i) {
        m_console->appendMessage(piece);
        if (i % 69 == 0) // a pass of the dispatcher, as the engine hands messages on
            QCoreApplication::processEvents();
        // Measured after each piece, also between passes of the event loop, so a brief growth of
        // the document is caught too.
        largest = std::max(largest, m_console->document()->characterCount());
        // Reads the text back at every 997th piece and at the last one: for 5,000 pieces that is
        // five stops, then the end. Doing so for each of 100,000 pieces would make the test slow.
        if (i % 997 == 0 || i == pieces) {
            QCoreApplication::processEvents();
            const QByteArray shown = m_console->toPlainText().mid(intro.size()).toUtf8();
            // The limit covers the note as well, so the shown start must be shortened to make room
            // for it.
            QVERIFY(shown.size() <= BoundedLines::maxLineBytes);
            // The note gives the size received so far, not the size shown: with 100-byte pieces,
            // the stop at piece 997 expects 99700 bytes.
            if (pieceBytes * i > BoundedLines::maxLineBytes) {
                const QByteArray note =
                    " [... cut: the line has " + QByteArray::number(pieceBytes * i) + " bytes]";
                QVERIFY2(shown.endsWith(note), shown.right(80).constData());
            }
        }
    }
    // The extra one is the final paragraph end that characterCount() includes even for an empty
    // document. A limit in bytes also bounds the characters, as text never has more UTF-16 units
    // than UTF-8 bytes.
    QVERIFY(largest <= intro.size() + BoundedLines::maxLineBytes + 1);
    m_console->appendMessage(ending);
    const QStringList lines = m_console->toPlainText().split(QLatin1Char('\n'));
    // The intro, the long line, and what follows its line feed, which is empty unless the ending
    // goes on after it.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), intro.chopped(1));
    // Rebuilds the line as it was sent, up to the line feed; the rest of the ending belongs to the
    // next line.
    const QString whole = piece.repeated(pieces) + ending.left(ending.indexOf(QLatin1Char('\n')));
    const qsizetype fullBytes = whole.toUtf8().size();
    const QByteArray shown = lines.at(1).toUtf8();
    if (fullBytes <= BoundedLines::maxShownLineBytes) {
        QCOMPARE(lines.at(1), whole);
    } else {
        QVERIFY(shown.size() <= BoundedLines::maxShownLineBytes);
        // Guards against cutting too much: the note for ten million bytes takes 39 bytes, so a
        // loss of 100 or more would mean text dropped without need.
        QVERIFY(shown.size() > BoundedLines::maxShownLineBytes - 100); // most of it is shown
        QVERIFY2(
            shown.endsWith(" [... cut: the line has " + QByteArray::number(fullBytes) + " bytes]"),
            shown.right(80).constData());
        // What stands before the note must be an exact start of the line. A character cut in the
        // middle would decode to a replacement character and fail here.
        QVERIFY(whole.startsWith(QString::fromUtf8(shown.left(shown.indexOf(" [...")))));
    }
    // Checked without a pass of the event loop: text after the line feed in the same message must
    // show together with the ended line.
    QCOMPARE(lines.at(2), ending.mid(ending.indexOf(QLatin1Char('\n')) + 1));
}

void tst_Console::linesAsATerminalShowsThem_data()
{
    QTest::addColumn<QStringList>("messages"); // the last one ends the line
    QTest::addColumn<QString>("meanwhile");    // shown before the last message
    QTest::addColumn<QString>("shown");        // once it has come
    QStringList progress;
    // Each piece returns to the line's start, so only the last one shows. "AFTER CR" is as long as
    // "progress", eight characters, and therefore leaves " 1999" standing.
    for (int i = 0; i < 2000; ++i)
        progress << QStringLiteral("progress %1\r").arg(i);
    // 3,000 bytes: more than a held line may show, but within what an ended line may.
    const QString digits = QStringLiteral("0123456789").repeated(300);
    // clang-format off
    QTest::addRow("2,000 progress pieces, then a line")
        << progress + QStringList{"AFTER CR\n"} << "progress 1999" << "AFTER CR 1999\n";
    // A return erases nothing: "ab" covers "12" and "345" stays.
    QTest::addRow("a shorter piece keeps the rest")
        << QStringList{"12345\r", "ab\n"} << "12345" << "ab345\n";
    // The return affects only its own line: "new" covers "old", while "x" has ended and is out of
    // reach.
    QTest::addRow("written over within a message")
        << QStringList{"x\nold text\rnew", "\n"} << "x\nnew text" << "x\nnew text\n";
    // The pair is split over two messages, so the return must be remembered until the next one;
    // with only a line feed after it, nothing is written over.
    QTest::addRow("CR LF ends the line as it is")
        << QStringList{"done\r", "\n"} << "done" << "done\n";
    // Writing over goes by characters, not bytes: two characters of two bytes each replace "ab"
    // and leave "c". Going by bytes would have used up the "c" as well.
    QTest::addRow("two-byte characters over one-byte ones")
        << QStringList{"abc\r", "\u00e9\u00e9\n"} << "abc" << "\u00e9\u00e9c\n";
    // The other way round: "ab" replaces two characters, four bytes, and one is left. Going by
    // bytes would replace only the first and leave two.
    QTest::addRow("one-byte characters over two-byte ones")
        << QStringList{"\u00e9\u00e9\u00e9\r", "ab\n"} << "\u00e9\u00e9\u00e9" << "ab\u00e9\n";
    // The note is 35 bytes long, so the digits shown before it fill the rest of maxLineBytes. Once
    // ended, the line has all its digits from the fourth on: the cut is for display only and the
    // held text stays whole.
    QTest::addRow("a long line written over at its start")
        << QStringList{digits + '\r', "ABC\n"}
        << digits.left(BoundedLines::maxLineBytes - 35) + " [... cut: the line has 3000 bytes]"
        << "ABC" + digits.mid(3) + '\n';
    // clang-format on
}

// A carriage return brings the line back to its start, and what follows writes over it, as a
// terminal shows it: meanwhile the console shows the line's latest state, and once it has
// ended, the line whole, the text after the return included.
void tst_Console::linesAsATerminalShowsThem()
{
    QFETCH(QStringList, messages);
    QFETCH(QString, meanwhile);
    QFETCH(QString, shown);
    QSignalSpy logged(m_console.get(), &Console::logMessage);
    // All but the last message, which ends the line and is sent after the held state has been
    // checked.
    for (const QString &message : messages.mid(0, messages.size() - 1))
        m_console->appendMessage(message);
    QTRY_COMPARE(m_console->toPlainText(), meanwhile);
    m_console->appendMessage(messages.last());
    QCOMPARE(m_console->toPlainText(), shown);
    // What a copy of the console's text takes makes the same lines.
    BoundedLines copy(BoundedLines::maxShownLineBytes);
    QByteArray copied;
    // Replays the messages as logMessage sent them, in order, through a separate BoundedLines. The
    // result must equal the final text alone, so states that were later written over may not get
    // into the copy.
    for (const QVariantList &message : std::as_const(logged))
        copied += copy.take(message.at(0).toString());
    QCOMPARE(QString::fromUtf8(copied), shown);
}

void tst_Console::coloursLines_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("color");
    // clang-format off
    QTest::addRow("plain")              << "orch now loaded\n"                           << black;
    // Recognised by the "B" that starts the line; the row with a B inside a line must stay plain.
    QTest::addRow("beat report")        << "B  0.000 ..  0.500 T  0.500 TT  0.500 M:  0.20000  0.20000\n" << beat;
    // Both lines must take the beat colour, since the test allows a single colour for the whole
    // message.
    QTest::addRow("rtevent")            << "new alloc for instr 1:\nRTEVENT: i 1 0 1\n"   << beat;
    QTest::addRow("evaluated")          << "Code Evaluated.\n"                            << beat;
    QTest::addRow("B inside a line")    << "a B line\n"                                   << black;
    // The word counts in any case: the row below has it in small letters.
    QTest::addRow("warning in capitals")<< "WARNING: could not open library\n"           << darkWarning;
    // A line with both words takes the error colour; error goes before warning.
    QTest::addRow("warning and error")  << "warning: an error\n"                          << darkError;
    QTest::addRow("error any case")     << "INIT ERROR in instr 1 (opcode oscili) line 11\n" << darkError;
    // Takes the error colour for its wording, even though the count reported is 0.
    QTest::addRow("samples out of range") << "\t   overall samples out of range:        0\n" << darkError;
    // Neither "error" nor "warning" occurs in this row or the two below; they have the error
    // colour through other words.
    QTest::addRow("disabled")           << "displays disabled\n"                          << darkError;
    QTest::addRow("found")              << "Found: a oscilx cc\n"                         << darkError;
    QTest::addRow("score reader")       << "sread: unexpected char x\n"                   << darkError;
    // clang-format on
}

void tst_Console::coloursLines()
{
    QFETCH(QString, message);
    QFETCH(QColor, color);
    m_console->appendMessage(message);
    QCOMPARE(m_console->toPlainText(), message);
    QCOMPARE(textColors(*m_console), QList<QColor>{color});
    QVERIFY(m_console->errorLines.isEmpty());
}

void tst_Console::extractsErrorLines_data()
{
    QTest::addColumn<QStringList>("messages");
    // The lists "lines" and "texts" run in parallel, one entry for each error found, in order of
    // arrival.
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("marked"); // text in the line whose colour is checked
    QTest::addColumn<QColor>("color");
    // 10,000 characters, used to push a line number far behind the start of its line.
    const QString longName = QStringLiteral("0123456789").repeated(1000);

    // clang-format off
    QTest::addRow("full stops form")
        << QStringList{"error:...line 12:\n"} << QList<int>{12}
        << QStringList{"error:...line 12:"} << "error:" << black;
    // The marker between "line" and the number is skipped, and the leading blanks stay in the
    // recorded text.
    QTest::addRow("full stops form with marker")
        << QStringList{"  error:.line >>> 7:\n"} << QList<int>{7}
        << QStringList{"  error:.line >>> 7:"} << "error:" << black;
    // This form carries no description, so the text recorded is the fixed word "Error", and the
    // line keeps the plain colour.
    QTest::addRow("Line: form")
        << QStringList{"Line: 7\n"} << QList<int>{7} << QStringList{"Error"} << "Line:" << black;
    // Still recorded as an error, but with 0 because no number was read: the blanks shift the
    // place where it is expected.
    QTest::addRow("Line: after two blanks")
        << QStringList{"  Line: 7\n"} << QList<int>{0} << QStringList{"Error"} << "Line:" << black;
    QTest::addRow("Line: without blank")
        << QStringList{"Line:9\n"} << QList<int>{9} << QStringList{"Error"} << "Line:" << black;
    // An entry with 0 rather than none, so the two lists stay of equal length.
    QTest::addRow("Line: not a number")
        << QStringList{"Line: x\n"} << QList<int>{0} << QStringList{"Error"} << "Line:" << black;
    // An error that names no line is coloured but not recorded, as there is no line to mark.
    QTest::addRow("error without line")
        << QStringList{"error: could not open file\n"} << QList<int>{}
        << QStringList{} << "error:" << darkError;
    QTest::addRow("Csound syntax error")
        << syntaxErrorMessages << QList<int>{12} << QStringList{syntaxErrorText} << "line 12" << darkError;
    // Several pieces tell of this one error, but only "Line: 12" makes an entry.
    QTest::addRow("Csound unknown opcode")
        << unknownOpcodeMessages << QList<int>{12} << QStringList{"Error"} << "Line: 12" << black;
    // Csound reports the variable twice; the second report has no line number and so adds no
    // entry.
    QTest::addRow("Csound undefined variable")
        << undefinedVariableMessages << QList<int>{12}
        << QStringList{"error: Variable 'aUndef' used before defined Line 12"} << "Line 12" << darkError;
    // The word "error:" comes twice because Csound sends its prefix as a piece of its own. The two
    // blanks between them become one in the recorded text.
    QTest::addRow("Csound type error")
        << typeErrorMessages << QList<int>{13}
        << QStringList{"error: error: opcode '##add' for expression with arg types Sc not found, line 13"}
        << "line 13" << darkError;
    QTest::addRow("two errors")
        << QStringList{"Line: 3\n", "error:...line 5\n"} << QList<int>{3, 5}
        << QStringList{"Error", "error:...line 5"} << "Line: 3" << black;
    // A line Csound read from an included file is not the document's: nothing is marked.
    QTest::addRow("Csound syntax error in an included file")
        << includedSyntaxErrorMessages << QList<int>{} << QStringList{} << "line 3" << darkError;
    QTest::addRow("Csound undefined variable in an included file")
        << includedUndefinedVariableMessages << QList<int>{} << QStringList{} << "Line 2" << darkError;
    // The included file's error must leave nothing behind that would make the document's own error
    // be skipped.
    QTest::addRow("an included file's error, then the document's")
        << includedSyntaxErrorMessages + syntaxErrorMessages << QList<int>{12}
        << QStringList{syntaxErrorText} << "line 12" << darkError;
    QTest::addRow("the document's error, then an included file's")
        << syntaxErrorMessages + includedUndefinedVariableMessages << QList<int>{12}
        << QStringList{syntaxErrorText} << "line 12" << darkError;
    // The header's init error refuses the start; it names its line.
    QTest::addRow("Csound init error of the header")
        << headerInitErrorMessages << QList<int>{10}
        << QStringList{"INIT ERROR in instr 0 (opcode ftgen.iS) line 10: ftgen error"} << "line 10" << darkError;
    QTest::addRow("Csound init error of an included header")
        << includedHeaderInitErrorMessages << QList<int>{} << QStringList{} << "line 4" << darkError;
    // The number comes after more than 10,000 bytes, far beyond what a held line shows, so it must
    // be read from the whole line and not from the cut display.
    QTest::addRow("Csound syntax error, its line after 10,000 bytes")
        << QStringList{"\nerror: syntax error, unexpected T_IDENT, expecting NEWLINE or ','  (token \"k" + longName + "\")\n",
                       " from file long.csd (1),", " line 12:\n >>> ", "prints", " <<<\n"}
        << QList<int>{12}
        << QStringList{"error: syntax error, unexpected T_IDENT, expecting NEWLINE or ',' (token \"k" + longName + "\") from file long.csd (1), line 12:"}
        << "line 12" << darkError;
    // clang-format on
}

void tst_Console::extractsErrorLines()
{
    QFETCH(QStringList, messages);
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, texts);
    QFETCH(QString, marked);
    QFETCH(QColor, color);
    for (const QString &message : messages)
        m_console->appendMessage(message);
    QCOMPARE(m_console->errorLines, lines);
    QCOMPARE(m_console->errorTexts, texts);
    // Line ends and runs of blanks differ between the display and the recorded text, so both are
    // reduced to single blanks before comparing.
    const QString shown = m_console->toPlainText().simplified();
    for (const QString &text : texts) // each error's line is shown whole
        QVERIFY(text == QLatin1String("Error") || shown.contains(text.simplified()));

    const QTextCursor found =
        m_console->document()->find(marked, 0, QTextDocument::FindCaseSensitively);
    QVERIFY(!found.isNull());
    QTextCursor at(found.block());
    // A cursor's charFormat() is that of the character before it, so one step into the line gives
    // the format of its first character.
    at.setPosition(found.block().position() + 1);
    QCOMPARE(at.charFormat().foreground().color(), color);
}

void tst_Console::extractsLinesFromCsoundItself_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("compiles");
    QTest::addColumn<QList<int>>("lines");
    // Each file is compiled by Csound itself; "compiles" is the expected outcome and "lines" what
    // the console must find in the real messages.
    QTest::addRow("syntax error") << "syntax-error.csd" << false << QList<int>{12};
    QTest::addRow("a name of 3,501 characters before the line number")
        << "long-name-error.csd" << false << QList<int>{13};
    QTest::addRow("syntax error in an included file")
        << "include-error.csd" << false << QList<int>{};
    QTest::addRow("init error of the header") << "header-init-error.csd" << false << QList<int>{10};
    // The counterpart: the messages of a successful compilation must not yield an error line.
    QTest::addRow("correct") << "ok.csd" << true << QList<int>{};
}

// Pins the recorded messages above to what the installed Csound really prints.
void tst_Console::extractsLinesFromCsoundItself()
{
    QFETCH(QString, file);
    QFETCH(bool, compiles);
    QFETCH(QList<int>, lines);

    // Without these flags Csound would install its own signal handlers and exit hook in the test's
    // process.
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    CSOUND *csound = csoundCreate(nullptr);
    // Must come before compiling, or the messages would go elsewhere. The 0 keeps them from being
    // printed to standard output as well.
    csoundCreateMessageBuffer(csound, 0);
    // Kept in a variable because argv stores only a pointer into it, which must stay valid during
    // the compilation.
    const QByteArray path = QFile::encodeName(fixture(file));
    // "-n" turns off sound output and "-d" the graph displays, so the test needs neither an audio
    // device nor a window from Csound.
    const char *argv[] = {"csound", "-n", "-d", path.constData()};
    const int result = csoundCompile(csound, 4, argv);
    QStringList messages;
    while (csoundGetMessageCnt(csound) > 0) {
        // The text belongs to Csound's buffer and goes with the pop, so it is copied into a
        // QString first.
        messages.append(QString::fromUtf8(csoundGetFirstMessage(csound)));
        csoundPopFirstMessage(csound);
    }
    // The buffer belongs to this instance and has to go before it.
    csoundDestroyMessageBuffer(csound);
    csoundDestroy(csound);

    // Compared only now because a failing QCOMPARE leaves the function at once, which before this
    // point would leave the Csound instance undestroyed.
    QCOMPARE(result == 0, compiles);
    for (const QString &message : messages)
        m_console->appendMessage(message);
    QCOMPARE(m_console->errorLines, lines);
    QCOMPARE(m_console->errorTexts.size(), lines.size());
    // Joined first, so the check holds however Csound splits its output into messages.
    if (file == QLatin1String("syntax-error.csd"))
        QVERIFY(messages.join(QString()).contains(syntaxErrorMessages.at(1)));
}

void tst_Console::setColorsPicksReadableColours_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("warning");
    QTest::addColumn<QColor>("error");
    // clang-format off
    QTest::addRow("black on white") << black << white << QColor("#AC7F00") << QColor("#AC0000");
    // With text lighter than the background, the bright pair is expected so that warnings stay
    // readable on dark.
    QTest::addRow("white on black") << white << black << QColor("orange")  << QColor("#FF4040");
    // With no difference in lightness to go by, the bright pair is the expected choice.
    QTest::addRow("equal lightness") << QColor(Qt::red) << QColor(Qt::red) << QColor("orange") << QColor("#FF4040");
    // clang-format on
}

void tst_Console::setColorsPicksReadableColours()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(QColor, warning);
    QFETCH(QColor, error);

    // Leaves both text and an error entry, so the checks below show that setColors clears the two;
    // recolour keeps them.
    m_console->appendMessage(QStringLiteral("Line: 4\n"));
    m_console->setColors(text, background);
    QVERIFY(m_console->toPlainText().isEmpty());
    QVERIFY(m_console->errorLines.isEmpty());
    QVERIFY(m_console->errorTexts.isEmpty());
    // One role in the active group and one in the inactive: the colours must hold also while the
    // window is not in front.
    QCOMPARE(m_console->palette().color(QPalette::Active, QPalette::Text), text);
    QCOMPARE(m_console->palette().color(QPalette::Inactive, QPalette::Base), background);

    m_console->appendMessage(QStringLiteral("plain\n"));
    m_console->appendMessage(QStringLiteral("WARNING: w\n"));
    m_console->appendMessage(QStringLiteral("error: e\n"));
    // The order is that of the three messages, so this also checks which line got which colour.
    QCOMPARE(textColors(*m_console), (QList<QColor>{text, warning, error}));
}

void tst_Console::recolourKeepsTheText_data()
{
    // The same colour pairs must come out whether the colours are set on an empty console or
    // changed under existing text.
    setColorsPicksReadableColours_data();
}

// Lines shown in the colours of before (black on white) keep their text and take the new
// colours, the beat report's own colour aside; the error lines stay.
void tst_Console::recolourKeepsTheText()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(QColor, warning);
    QFETCH(QColor, error);

    m_console->appendMessage(QStringLiteral("said before\n"));
    m_console->appendMessage(QStringLiteral("WARNING: before\n"));
    // Gives recolour an error entry to keep. The line is in the plain colour, so it adds none to
    // the list expected below.
    m_console->appendMessage(QStringLiteral("Line: 4\n"));
    m_console->appendMessage(QStringLiteral("error: before\n"));
    m_console->appendMessage(QStringLiteral("B  0.000 ..  0.500\n"));
    m_console->recolour(text, background);
    QCOMPARE(m_console->toPlainText(), QStringLiteral("said before\nWARNING: before\nLine: 4\n"
                                                      "error: before\nB  0.000 ..  0.500\n"));
    QCOMPARE(m_console->errorLines, QList<int>{4});
    QCOMPARE(m_console->errorTexts.size(), 1);
    // Exact equality also shows that no line kept a colour from before, except the beat report
    // with its own.
    QCOMPARE(textColors(*m_console), (QList<QColor>{text, warning, error, beat}));
    QCOMPARE(m_console->palette().color(QPalette::Active, QPalette::Text), text);
    QCOMPARE(m_console->palette().color(QPalette::Inactive, QPalette::Base), background);
    // What follows takes them too.
    m_console->appendMessage(QStringLiteral("said after\n"));
    m_console->appendMessage(QStringLiteral("WARNING: after\n"));
    m_console->appendMessage(QStringLiteral("error: after\n"));
    // The list is the same as before, so the new lines brought in no further colour.
    QCOMPARE(textColors(*m_console), (QList<QColor>{text, warning, error, beat}));
}

void tst_Console::resetKeepsPendingText()
{
    m_console->appendMessage(QStringLiteral("Line: 2\n"));
    // Held, not ended: reset() removes it from view but the line goes on, so its later pieces must
    // still join it.
    m_console->appendMessage(QStringLiteral("abc"));
    m_console->reset();
    QVERIFY(m_console->toPlainText().isEmpty());
    QVERIFY(m_console->errorLines.isEmpty());
    QVERIFY(m_console->errorTexts.isEmpty());
    m_console->appendMessage(QStringLiteral("d")); // the held text is shown again
    QTRY_COMPARE(m_console->toPlainText(), QStringLiteral("abcd"));
    m_console->appendMessage(QStringLiteral("\n"));
    QCOMPARE(m_console->toPlainText(), QStringLiteral("abcd\n"));
}

// New text goes to the end even when the user has selected (or clicked into) older text.
void tst_Console::appendsAtTheEndWhatever_isSelected()
{
    m_console->appendMessage(QStringLiteral("first\nsecond\n"));
    QTextCursor selection(m_console->document());
    // Selects "first", from the start of the document; text inserted at the user's cursor would
    // replace it.
    selection.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 5);
    m_console->setTextCursor(selection);
    m_console->appendMessage(QStringLiteral("third\n"));
    QCOMPARE(m_console->toPlainText(), QStringLiteral("first\nsecond\nthird\n"));
    // The last possible cursor position, as characterCount() includes the final paragraph end. The
    // cursor has moved to the end and no longer holds the selection.
    QCOMPARE(m_console->textCursor().position(), m_console->document()->characterCount() - 1);
    // Held text too, and what replaces it.
    m_console->appendMessage(QStringLiteral("four"));
    // Lets the held text appear before the selection is put back, so the next piece has to find
    // and replace it with the cursor elsewhere.
    QCoreApplication::processEvents();
    m_console->setTextCursor(selection);
    m_console->appendMessage(QStringLiteral("th"));
    QCoreApplication::processEvents();
    // The selection can be used again because a QTextCursor follows edits to its document, and
    // those after it leave it on "first".
    m_console->setTextCursor(selection);
    m_console->appendMessage(QStringLiteral("\n"));
    QCOMPARE(m_console->toPlainText(), QStringLiteral("first\nsecond\nthird\nfourth\n"));
}

void tst_Console::mapsKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    // clang-format off
    QTest::addRow("letter")         << int(Qt::Key_A)      << "a"              << 97;
    QTest::addRow("return")         << int(Qt::Key_Return) << "\r"             << 13;
    // The code is the Latin-1 byte as a signed char: 0xE9 is 233, and 233 - 256 gives -23. In the
    // row below 0xFF gives -1 in the same way.
    QTest::addRow("e acute")        << int(Qt::Key_Eacute) << QString(QChar(0xE9)) << -23;
    QTest::addRow("y diaeresis")    << int(Qt::Key_ydiaeresis) << QString(QChar(0xFF)) << -1;
    // A character outside Latin-1 has no such byte and comes out as 0.
    QTest::addRow("CJK character")  << 0                   << QString(QChar(0x4E2D)) << 0;
    // A key without text sends Qt's own key value instead of a character code.
    QTest::addRow("arrow")          << int(Qt::Key_Left)   << ""               << int(Qt::Key_Left);
    QTest::addRow("function key")   << int(Qt::Key_F5)     << ""               << int(Qt::Key_F5);
    // clang-format on
}

void tst_Console::mapsKeys()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, code);
    QSignalSpy pressed(m_console.get(), &Console::keyPressed);
    QSignalSpy released(m_console.get(), &Console::keyReleased);
    // Press and release must give the same code, or the receiver could not match the release to
    // the key it holds down.
    sendKey(m_console.get(), QEvent::KeyPress, key, text);
    sendKey(m_console.get(), QEvent::KeyRelease, key, text);
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), code);
    QCOMPARE(released.size(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), code);
}

void tst_Console::keysDownWhenTheKeyboardLeaves()
{
    // Another widget takes the keyboard while keys are down: their releases go there, so the
    // console lets go of them itself (Csound's sensekey would hold them down).
    QSignalSpy released(m_console.get(), &Console::keyReleased);
    sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_X, QStringLiteral("x"));
    sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_Left, QString());
    sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_Y, QStringLiteral("y"));
    // Y is released normally, so the focus change must not release it a second time.
    sendKey(m_console.get(), QEvent::KeyRelease, Qt::Key_Y, QStringLiteral("y"));
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(m_console.get(), &away);
    QList<int> codes;
    for (const QList<QVariant> &arguments : std::as_const(released))
        codes << arguments.at(0).toInt();
    // First the y from its own release, then the two keys still down, in the order they were
    // pressed.
    QCOMPARE(codes, (QList<int>{'y', 'x', int(Qt::Key_Left)}));
    QCoreApplication::sendEvent(m_console.get(), &away); // nothing is down any more
    QCOMPARE(released.size(), 3);
}

void tst_Console::echoesATypedKeyOnce()
{
    QSignalSpy logged(m_console.get(), &Console::logMessage);
    for (const char c : {'h', 'i'}) {
        // Qt's letter keys have consecutive values, so 'h', seven after 'a', gives Key_A + 7,
        // which is Key_H.
        sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_A + (c - 'a'), QString(QChar(c)));
        sendKey(m_console.get(), QEvent::KeyRelease, Qt::Key_A + (c - 'a'), QString(QChar(c)));
    }
    // An arrow key has no text and so must add nothing to the echo.
    sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_Left, QString());
    QTRY_COMPARE(m_console->toPlainText(), QStringLiteral("hi")); // shown before its line feed
    m_console->appendMessage(QStringLiteral("\n"));
    QCOMPARE(m_console->toPlainText(), QStringLiteral("hi\n"));
    // Two echoed letters and the line feed: the echo goes out through logMessage as well, but
    // releases and the arrow key do not.
    QCOMPARE(logged.size(), 3);
}

void tst_Console::keyRepeat_data()
{
    QTest::addColumn<bool>("repeatMode");
    // The expected number of presses and also of releases: one real press and three repeats give 4
    // when repeats are sent, otherwise 1.
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("echo");
    QTest::addRow("repeats dropped") << false << 1 << "x\n";
    QTest::addRow("repeats sent") << true << 4 << "xxxx\n";
}

void tst_Console::keyRepeat()
{
    QFETCH(bool, repeatMode);
    QFETCH(int, presses);
    QFETCH(QString, echo);
    m_console->setKeyRepeatMode(repeatMode);
    QSignalSpy pressed(m_console.get(), &Console::keyPressed);
    QSignalSpy released(m_console.get(), &Console::keyReleased);
    sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_X, QStringLiteral("x"));
    for (int i = 0; i < 3; ++i) {
        // A held key repeats as pairs of release and press, both marked as repeats. With repeats
        // off both must be dropped, or the key would seem to go up and down.
        sendKey(m_console.get(), QEvent::KeyRelease, Qt::Key_X, QStringLiteral("x"), true);
        sendKey(m_console.get(), QEvent::KeyPress, Qt::Key_X, QStringLiteral("x"), true);
    }
    sendKey(m_console.get(), QEvent::KeyRelease, Qt::Key_X, QStringLiteral("x"));
    QCOMPARE(pressed.size(), presses);
    // With repeats sent, the three repeated releases and the real one make 4; without them only
    // the last counts.
    QCOMPARE(released.size(), presses);
    m_console->appendMessage(QStringLiteral("\n"));
    QCOMPARE(m_console->toPlainText(), echo);
}

void tst_Console::contextMenuClears()
{
    m_console->show();
    // The menu is opened at a screen position of this window, so the window has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(m_console.get()));
    m_console->appendMessage(QStringLiteral("Line: 8\n"));
    QCOMPARE(m_console->errorLines.size(), 1);

    bool triggered = false;
    // Set up before the event is sent because the open menu runs its own event loop and sendEvent
    // does not return until it closes; the timer fires inside that loop.
    QTimer::singleShot(0, this, [&triggered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // With no menu open, "triggered" stays false and the check after sendEvent fails.
        if (menu == nullptr)
            return;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (action->text() == QLatin1String("Clear")) {
                action->trigger();
                triggered = true;
            }
        }
        // Ends the menu's event loop, also when no "Clear" entry was found; otherwise the test
        // would hang in sendEvent.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            m_console->mapToGlobal(QPoint(5, 5)));
    // Sent to the viewport, the child widget that covers the text area and gets the mouse there in
    // a QTextEdit.
    QApplication::sendEvent(m_console->viewport(), &event);
    QVERIFY(triggered);
    QVERIFY(m_console->toPlainText().isEmpty());
    QVERIFY(m_console->errorLines.isEmpty());
    QVERIFY(m_console->errorTexts.isEmpty());
}

// The console drops its own connections first, but observers of destroyed() (Qt's style
// caches among them) must still hear of its end.
void tst_Console::destructionKeepsDestroyedSignal()
{
    bool destroyed = false;
    QObject receiver;
    // The receiver is declared after the flag and so is destroyed before it, which ends the
    // connection while the flag still exists.
    connect(m_console.get(), &QObject::destroyed, &receiver, [&destroyed] { destroyed = true; });
    m_console.reset();
    QVERIFY(destroyed);
}

// Creates the QApplication that widgets need and runs the tests. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_Console)
#include "tst_console.moc"
