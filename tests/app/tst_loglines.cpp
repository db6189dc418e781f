// Console text on its way to the log file: the pieces Csound prints become whole lines, in
// UTF-8, with the line ends the text carried and no others, none longer than a debug line.

#include "app/applogging.h"
#include "app/loglines.h"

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

class tst_LogLines : public QObject
{
    Q_OBJECT

private slots:
    void wholeLines_data();
    void wholeLines();
    void longLinesAreCut_data();
    void longLinesAreCut();
    void unendedLineWaits();
};

void tst_LogLines::wholeLines_data()
{
    QTest::addColumn<QStringList>("pieces"); // as the console passes them on, in order
    QTest::addColumn<QByteArray>("written"); // what the file receives, rest included
    const QString unicode = QStringLiteral("UNI: h\u00e9llo \u00fcn\u00efcode \u65e5\u672c\u8a9e "
                                           "\u2713\n");
    // clang-format off
    QTest::addRow("one message, one line")
        << QStringList{"a line\n"} << QByteArray("a line\n");
    QTest::addRow("one line in three messages")
        << QStringList{"sr = 44100.0,", " kr = 689.062,", " ksmps = 64\n"}
        << QByteArray("sr = 44100.0, kr = 689.062, ksmps = 64\n");
    QTest::addRow("line end in a message of its own")
        << QStringList{"LONGLINE len=3: ", "L01", "\n"} << QByteArray("LONGLINE len=3: L01\n");
    QTest::addRow("two lines in one message")
        << QStringList{"first\nsecond\n"} << QByteArray("first\nsecond\n");
    QTest::addRow("an empty line the text holds")
        << QStringList{"above\n", "\n", "below\n"} << QByteArray("above\n\nbelow\n");
    QTest::addRow("a line starting in one message, ending in the next")
        << QStringList{"one\ntw", "o\nthree\n"} << QByteArray("one\ntwo\nthree\n");
    QTest::addRow("beyond Latin-1")
        << QStringList{unicode} << unicode.toUtf8();
    QTest::addRow("unended text at the close")
        << QStringList{"done\n", "no line end"} << QByteArray("done\nno line end\n");
    QTest::addRow("nothing")
        << QStringList{} << QByteArray();
    QTest::addRow("empty messages")
        << QStringList{"", "", ""} << QByteArray();
    // clang-format on
}

// Each line reaches the file once it has ended, as the text held it; the line still open when
// the file closes is ended there.
void tst_LogLines::wholeLines()
{
    QFETCH(QStringList, pieces);
    QFETCH(QByteArray, written);
    LogLines lines;
    QByteArray file;
    for (const QString &piece : std::as_const(pieces))
        file += lines.take(piece);
    file += lines.takeRest();
    QCOMPARE(file, written);
    QCOMPARE(lines.takeRest(), QByteArray()); // nothing is left over
}

void tst_LogLines::longLinesAreCut_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<qsizetype>("fullBytes"); // of the long line, without its line end
    const int limit = AppLogging::maxLineBytes;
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
void tst_LogLines::longLinesAreCut()
{
    QFETCH(QStringList, pieces);
    QFETCH(qsizetype, fullBytes);
    LogLines lines;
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
    QVERIFY(cut.size() <= AppLogging::maxLineBytes);
    QVERIFY(cut.size() > AppLogging::maxLineBytes - 100); // most of the limit is used
    const QByteArray note = " [... cut: the line has " + QByteArray::number(fullBytes) + " bytes]";
    QVERIFY2(cut.endsWith(note), cut.right(80).constData());
    const QByteArray kept = cut.left(cut.size() - note.size());
    QVERIFY(whole.startsWith(kept));
    const QString text = QString::fromUtf8(kept);
    QCOMPARE(text.toUtf8(), kept);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    QCOMPARE(cut, AppLogging::boundedLine(whole.chopped(1))); // as if it came whole
}

// Text without a line end waits, however long it grows: nothing of it is written before its
// line ends, and what is held is never more than the start a cut line keeps.
void tst_LogLines::unendedLineWaits()
{
    LogLines lines;
    for (int i = 0; i < 10000; ++i)
        QCOMPARE(lines.take(QStringLiteral("0123456789")), QByteArray());
    const QByteArray line = lines.take(QStringLiteral("\n"));
    QVERIFY2(line.endsWith(" [... cut: the line has 100000 bytes]\n"), line.right(80).constData());
    QVERIFY(line.size() <= AppLogging::maxLineBytes + 1);
    lines.clear();
    QCOMPARE(lines.take(QStringLiteral("held")), QByteArray());
    lines.clear(); // dropped: the next line starts afresh
    QCOMPARE(lines.take(QStringLiteral("fresh\n")), QByteArray("fresh\n"));
}

QTEST_APPLESS_MAIN(tst_LogLines)
#include "tst_loglines.moc"
