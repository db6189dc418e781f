// Score text cut into the parts Csound's line events take: a text goes whole while it fits
// what a control cycle sends, and the lines that Csound 6.18's line-event reader fails on
// (it ends the program reading past its buffer) are left out.

#include "engine/scorelines.h"

#include <QTest>

class tst_ScoreLines : public QObject
{
    Q_OBJECT
private slots:
    void linesCsoundCanTake_data();
    void linesCsoundCanTake();
    void textsCutIntoParts_data();
    void textsCutIntoParts();
    void cycleBudgetTakesWholeParts();
};

void tst_ScoreLines::linesCsoundCanTake_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("safe");
    // clang-format off
    QTest::addRow("note")                      << "i1 0 0.1" << true;
    QTest::addRow("note with a string")        << "i1 0 1 \"a;b\" 2" << true;
    QTest::addRow("escaped quote in a string") << "i1 0 1 \"say \\\"hi\\\"\"" << true;
    QTest::addRow("escaped backslash")         << "i1 0 1 \"\\\\\"" << true;
    QTest::addRow("quote in a comment")        << "i1 0 1 ; it's \"quoted" << true;
    QTest::addRow("table")                     << "f 1 0 16 10 1" << true;
    QTest::addRow("loop end alone")            << "}" << true;
    QTest::addRow("brace inside a line")       << "i1 0 1 {x" << true;
    QTest::addRow("macro")                     << "$X" << true;
    QTest::addRow("include")                   << "#include \"/dev/zero\"" << true;
    QTest::addRow("section")                   << "s" << true;
    QTest::addRow("loop")                      << "{ 3 CNT" << false;
    QTest::addRow("loop without a blank")      << "{3 CNT" << false;
    QTest::addRow("brace alone")               << "{" << false;
    QTest::addRow("indented loop")             << "\t { 3" << false;
    QTest::addRow("unclosed string")           << "i1 0 1 \"abc" << false;
    QTest::addRow("quote alone")               << "i1 0 1 \"" << false;
    QTest::addRow("escaped closing quote")     << "i1 0 1 \"ab\\\"" << false;
    QTest::addRow("backslash at the end")      << "i1 0 1 \"ab\\" << false;
    QTest::addRow("second string unclosed")    << "i1 0 1 \"a\" \"b" << false;
    QTest::addRow("table of a string")         << "f 1 0 16 -2 \"x" << false;
    // clang-format on
}

void tst_ScoreLines::linesCsoundCanTake()
{
    QFETCH(QString, line);
    QFETCH(bool, safe);
    QCOMPARE(isSafeScoreLine(line), safe);
    const ScoreLines split = splitScoreLines(line + QStringLiteral("\ni2 0 1\n"));
    QCOMPARE(split.refused, safe ? QStringList() : QStringList{line});
    QCOMPARE(split.parts.size(), 1);
    QCOMPARE(split.parts[0].lines, safe ? 2 : 1);
    QVERIFY(split.parts[0].text.endsWith("i2 0 1\n"));
}

void tst_ScoreLines::textsCutIntoParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("partLines");
    QTest::addColumn<int>("tooLong");
    const QString note = QStringLiteral("i1 0 0.1\n");
    const QString wide = QStringLiteral("i1 0 0.1 ") + QString(990, QLatin1Char('1'))
                         + QLatin1Char('\n'); // 1,000 bytes
    // clang-format off
    QTest::addRow("one line, no line feed") << "i1 0 1" << QList<int>{1} << 0;
    QTest::addRow("blank lines and CR LF")  << "\r\n i1 0 1\r\n\n\t\ni2 0 1" << QList<int>{2} << 0;
    QTest::addRow("1,024 lines: one part")  << note.repeated(1024) << QList<int>{1024} << 0;
    QTest::addRow("1,025 lines: parts")     << note.repeated(1025)
                                            << QList<int>(8, 128) + QList<int>{1} << 0;
    QTest::addRow("by the bytes")           << wide.repeated(40) << QList<int>{16, 16, 8} << 0;
    QTest::addRow("over 16 KB: parts")      << wide.repeated(17) << QList<int>{16, 1} << 0;
    QTest::addRow("a line too long")        << QStringLiteral("i1 0 1\ni1 0 1 %1\ni2 0 1")
                                                   .arg(QString(20000, QLatin1Char('1')))
                                            << QList<int>{2} << 1;
    QTest::addRow("empty")                  << "" << QList<int>{} << 0;
    // clang-format on
}

void tst_ScoreLines::textsCutIntoParts()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, partLines);
    QFETCH(int, tooLong);
    const ScoreLines split = splitScoreLines(text);
    QCOMPARE(split.tooLong.size(), tooLong);
    QList<int> lines;
    QByteArray joined;
    for (const ScorePart &part : split.parts) {
        lines << part.lines;
        QVERIFY(part.text.size() <= maxEventBytesPerCycle);
        QVERIFY(part.text.endsWith('\n'));
        QVERIFY(!part.text.contains('\r'));
        QCOMPARE(part.text.count('\n'), part.lines);
        joined += part.text;
    }
    QCOMPARE(lines, partLines);
    // The parts hold the lines in their order.
    QByteArray expected;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty() && line.size() <= maxEventBytesPerCycle)
            expected += line.toUtf8() + '\n';
    }
    QCOMPARE(joined, expected);
}

void tst_ScoreLines::cycleBudgetTakesWholeParts()
{
    CycleEventBudget budget;
    QVERIFY(budget.admit(16384, 1024)); // the first part goes whatever its size
    QVERIFY(!budget.admit(1, 1));
    CycleEventBudget lines;
    QVERIFY(lines.admit(100, 100));
    QVERIFY(lines.admit(100, 28));
    QVERIFY(!lines.admit(1, 1));
    CycleEventBudget bytes;
    QVERIFY(bytes.admit(16000, 1));
    QVERIFY(!bytes.admit(385, 1));
    QVERIFY(bytes.admit(384, 1));
}

QTEST_APPLESS_MAIN(tst_ScoreLines)
#include "tst_scorelines.moc"
