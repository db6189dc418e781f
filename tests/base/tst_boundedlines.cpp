// Console text on its way to the log file or into a console: the pieces Csound prints become
// whole lines as a terminal shows them, in UTF-8, with the line ends the text carried and no
// others, none longer than a debug line (or the console's limit).

#include "base/boundedlines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

namespace {

// `lead`, `count` copies of `piece` and a line end.
QString longLine(const QString &lead, const QString &piece, int count)
{
    return lead + piece.repeated(count) + QLatin1Char('\n');
}

} // namespace

class tst_BoundedLines : public QObject
{
    Q_OBJECT

private slots:
    void boundedLine_data();
    void boundedLine();
    void wholeLines_data();
    void wholeLines();
    void longLinesAreCut_data();
    void longLinesAreCut();
    void unendedLineWaits();
    void heldLineAsItStands_data();
    void heldLineAsItStands();
};

void tst_BoundedLines::boundedLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("cut");
    const int limit = BoundedLines::maxLineBytes;
    const QByteArray e = QStringLiteral("é").toUtf8();          // two bytes
    const QByteArray g = QStringLiteral("\U0001D11E").toUtf8(); // four bytes
    // clang-format off
    QTest::addRow("short")             << QByteArray("a line") << false;
    QTest::addRow("exactly the limit") << QByteArray(limit, 'x') << false;
    QTest::addRow("one byte over")     << QByteArray(limit + 1, 'x') << true;
    QTest::addRow("a whole text")      << QByteArray(4200000, 'x') << true;
    QTest::addRow("two-byte characters")  << e.repeated(4096) << true;
    QTest::addRow("shifted by one byte")  << "x" + e.repeated(4096) << true;
    QTest::addRow("four-byte characters") << g.repeated(1000) << true;
    QTest::addRow("shifted by two bytes") << "xy" + g.repeated(1000) << true;
    // clang-format on
}

// A debug line never passes the limit: a longer one keeps its start, cut between two
// characters, and says how long it was.
void tst_BoundedLines::boundedLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, cut);
    const QByteArray bounded = BoundedLines::boundedLine(line);
    if (!cut) {
        QCOMPARE(bounded, line);
        return;
    }
    QVERIFY(bounded.size() <= BoundedLines::maxLineBytes);
    QVERIFY(bounded.size() > BoundedLines::maxLineBytes - 100); // most of the limit is used
    QVERIFY2(
        bounded.endsWith(" [... cut: the line has " + QByteArray::number(line.size()) + " bytes]"),
        bounded.right(80).constData());
    const qsizetype kept = bounded.indexOf(" [... cut: ");
    QVERIFY(line.startsWith(bounded.left(kept)));
    // Whole characters only: decoding and encoding again changes nothing, and nothing
    // decodes to a replacement character.
    const QString text = QString::fromUtf8(bounded);
    QCOMPARE(text.toUtf8(), bounded);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
}

void tst_BoundedLines::wholeLines_data()
{
    QTest::addColumn<QStringList>("pieces"); // as the console passes them on, in order
    QTest::addColumn<QByteArray>("written"); // what the file receives, rest included
    QTest::addColumn<int>("limit");          // of a line
    const int logLimit = BoundedLines::maxLineBytes;
    const int consoleLimit = BoundedLines::maxShownLineBytes;
    const QString unicode = QStringLiteral("UNI: h\u00e9llo \u00fcn\u00efcode \u65e5\u672c\u8a9e "
                                           "\u2713\n");
    // clang-format off
    QTest::addRow("one message, one line")
        << QStringList{"a line\n"} << QByteArray("a line\n") << logLimit;
    QTest::addRow("one line in three messages")
        << QStringList{"sr = 44100.0,", " kr = 689.062,", " ksmps = 64\n"}
        << QByteArray("sr = 44100.0, kr = 689.062, ksmps = 64\n") << logLimit;
    QTest::addRow("line end in a message of its own")
        << QStringList{"LONGLINE len=3: ", "L01", "\n"} << QByteArray("LONGLINE len=3: L01\n") << logLimit;
    QTest::addRow("two lines in one message")
        << QStringList{"first\nsecond\n"} << QByteArray("first\nsecond\n") << logLimit;
    QTest::addRow("an empty line the text holds")
        << QStringList{"above\n", "\n", "below\n"} << QByteArray("above\n\nbelow\n") << logLimit;
    QTest::addRow("a line starting in one message, ending in the next")
        << QStringList{"one\ntw", "o\nthree\n"} << QByteArray("one\ntwo\nthree\n") << logLimit;
    QTest::addRow("beyond Latin-1")
        << QStringList{unicode} << unicode.toUtf8() << logLimit;
    QTest::addRow("unended text at the close")
        << QStringList{"done\n", "no line end"} << QByteArray("done\nno line end\n") << logLimit;
    QTest::addRow("nothing")
        << QStringList{} << QByteArray() << logLimit;
    QTest::addRow("empty messages")
        << QStringList{"", "", ""} << QByteArray() << logLimit;
    QTest::addRow("a progress line written over")
        << QStringList{"progress 1\r", "progress 2\r", "AFTER CR\n"} << QByteArray("AFTER CR 2\n")
        << logLimit;
    QTest::addRow("written over within a message")
        << QStringList{"old text\rnew\n"} << QByteArray("new text\n") << logLimit;
    QTest::addRow("a line ended by CR LF")
        << QStringList{"a line\r\n"} << QByteArray("a line\n") << logLimit;
    QTest::addRow("a return at the close")
        << QStringList{"done\n", "50%\r"} << QByteArray("done\n50%\n") << logLimit;
    QTest::addRow("two-byte characters over one-byte ones")
        << QStringList{"abcd\r", "\u00e9\u00e9\n"} << QStringLiteral("\u00e9\u00e9cd\n").toUtf8()
        << logLimit;
    QTest::addRow("written over past the start kept")
        << QStringList{QString(3000, QLatin1Char('a')) + '\r', QString(2500, QLatin1Char('b')) + '\n'}
        << QByteArray(2013, 'b') + " [... cut: the line has 3000 bytes]\n" << logLimit;
    // Once over the limit, written over with narrower characters until it fits again: the
    // line's last character was only counted, so the line is cut and says its size.
    QTest::addRow("a long line written over with narrower characters")
        << QStringList{QString(683, QChar(0x20AC)), "\r", "a\n"}
        << "a" + QStringLiteral("\u20ac").repeated(670).toUtf8()
               + " [... cut: the line has 2047 bytes]\n"
        << logLimit;
    QTest::addRow("10,000 bytes within a console's limit")
        << QStringList(1000, QStringLiteral("0123456789")) + QStringList{"\n"}
        << QByteArray("0123456789").repeated(1000) + '\n' << consoleLimit;
    // clang-format on
}

// Each line reaches the file once it has ended, as the text held it; the line still open when
// the file closes is ended there.
void tst_BoundedLines::wholeLines()
{
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, written);
    QFETCH(int, limit);
    BoundedLines lines(limit);
    QByteArray file;
    for (const QString &piece : std::as_const(pieces))
        file += lines.take(piece);
    file += lines.takeRest();
    QCOMPARE(file, written);
    QCOMPARE(lines.takeRest(), QByteArray()); // nothing is left over
}

void tst_BoundedLines::longLinesAreCut_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<qsizetype>("fullBytes"); // of the long line, without its line end
    const int limit = BoundedLines::maxLineBytes;
    const QString digits = QStringLiteral("0123456789");
    const QString cjk = QStringLiteral("\u65e5\u672c\u8a9e"); // three bytes each
    const QString clef = QStringLiteral("\U0001D11E");        // four bytes
    // clang-format off
    QTest::addRow("Csound's long line: three messages")
        << QStringList{"LONGLINE len=6001: ", "L" + digits.repeated(600), "\n"}
        << qsizetype(19 + 6001);
    QTest::addRow("one byte over, one message")
        << QStringList{QString(limit + 1, QLatin1Char('x')) + '\n'} << qsizetype(limit + 1);
    QTest::addRow("over the limit in many small pieces")
        << QStringList(3000, QStringLiteral("ab")) + QStringList{"\n"} << qsizetype(6000);
    QTest::addRow("three-byte characters")
        << QStringList{longLine("x", cjk, 1000)} << qsizetype(1 + 9000);
    QTest::addRow("four-byte characters, shifted")
        << QStringList{"yz", clef.repeated(300), clef.repeated(300) + '\n'}
        << qsizetype(2 + 2400);
    // clang-format on
}

// A long line is cut as a debug line is, however it arrived: its start, ended between two
// characters, and a note of its full size, within the limit; the next line is whole.
void tst_BoundedLines::longLinesAreCut()
{
    QFETCH(QStringList, pieces);
    QFETCH(qsizetype, fullBytes);
    BoundedLines lines;
    QByteArray file;
    QByteArray whole;
    for (const QString &piece : std::as_const(pieces)) {
        file += lines.take(piece);
        whole += piece.toUtf8();
    }
    file += lines.take(QStringLiteral("next\n"));
    file += lines.takeRest();
    QVERIFY(file.endsWith("\nnext\n"));
    const QByteArray cut = file.left(file.size() - 6);
    QVERIFY(cut.size() <= BoundedLines::maxLineBytes);
    QVERIFY(cut.size() > BoundedLines::maxLineBytes - 100); // most of the limit is used
    const QByteArray note = " [... cut: the line has " + QByteArray::number(fullBytes) + " bytes]";
    QVERIFY2(cut.endsWith(note), cut.right(80).constData());
    const QByteArray kept = cut.left(cut.size() - note.size());
    QVERIFY(whole.startsWith(kept));
    const QString text = QString::fromUtf8(kept);
    QCOMPARE(text.toUtf8(), kept);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QCOMPARE(cut, BoundedLines::boundedLine(whole.chopped(1))); // as if it came whole
}

// Text without a line end waits, however long it grows: nothing of it is written before its
// line ends, and what is held is never more than the start a cut line keeps.
void tst_BoundedLines::unendedLineWaits()
{
    BoundedLines lines;
    for (int i = 0; i < 10000; ++i)
        QCOMPARE(lines.take(QStringLiteral("0123456789")), QByteArray());
    const QByteArray line = lines.take(QStringLiteral("\n"));
    QVERIFY2(line.endsWith(" [... cut: the line has 100000 bytes]\n"), line.right(80).constData());
    QVERIFY(line.size() <= BoundedLines::maxLineBytes + 1);
    lines.clear();
    QCOMPARE(lines.take(QStringLiteral("held")), QByteArray());
    lines.clear(); // dropped: the next line starts afresh
    QCOMPARE(lines.take(QStringLiteral("fresh\n")), QByteArray("fresh\n"));
}

void tst_BoundedLines::heldLineAsItStands_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QByteArray>("held");
    const QString ten = QStringLiteral("0123456789");
    const QByteArray cutNote = " [... cut: the line has 50000 bytes]";
    // clang-format off
    QTest::addRow("nothing held")     << QStringList{} << QByteArray();
    QTest::addRow("ended lines only") << QStringList{"a\n", "b\n"} << QByteArray();
    QTest::addRow("after a line end") << QStringList{"a\nb", "c"} << QByteArray("bc");
    QTest::addRow("long, so far")
        << QStringList(5000, ten)
        << ten.repeated(500).toUtf8().left(BoundedLines::maxLineBytes - cutNote.size()) + cutNote;
    QTest::addRow("a progress line")
        << QStringList{"progress 9\r", "progress 10\r"} << QByteArray("progress 10");
    QTest::addRow("written over, not yet ended")
        << QStringList{"abcdef\r", "XY"} << QByteArray("XYcdef");
    QTest::addRow("long, written over with narrower characters")
        << QStringList{QString(683, QChar(0x20AC)) + "\r", "a"}
        << "a" + QStringLiteral("\u20ac").repeated(670).toUtf8()
               + " [... cut: the line has 2047 bytes]";
    // clang-format on
}

// The line not ended yet, as a console shows it meanwhile: cut like an ended one, with the size
// it has so far; taking it leaves it held.
void tst_BoundedLines::heldLineAsItStands()
{
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, held);
    BoundedLines lines;
    for (const QString &piece : std::as_const(pieces))
        (void)lines.take(piece);
    QCOMPARE(lines.heldLine(), held);
    QCOMPARE(lines.heldLine(), held);
    QCOMPARE(lines.takeRest(), held.isEmpty() ? QByteArray() : held + '\n');
}

QTEST_APPLESS_MAIN(tst_BoundedLines)
#include "tst_boundedlines.moc"
