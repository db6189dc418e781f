// Score text cut into the parts Csound's line events take: a text goes whole while it fits
// what a control cycle sends, and the lines that Csound 6.18's line-event reader fails on
// (it ends the program reading past its buffer) are left out.

#include "engine/scorelines.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <csound.h>

#include <string>

namespace {

// Instrument 1 says the string it is given; instrument 9 keeps the performance going.
const char stringOrchestra[] = "sr = 44100\nksmps = 32\nnchnls = 2\n0dbfs = 1\n"
                               "instr 1\n Stext strget p4\n"
                               " printf_i \"heard [%s]\\n\", 1, Stext\nendin\n"
                               "instr 9\nendin\n";

void collectMessage(CSOUND *csound, int, const char *text)
{
    static_cast<std::string *>(csoundGetHostData(csound))->append(text);
}

} // namespace

class tst_ScoreLines : public QObject
{
    Q_OBJECT
private slots:
    void linesCsoundCanTake_data();
    void linesCsoundCanTake();
    void csoundReadsStringsAsChecked_data();
    void csoundReadsStringsAsChecked();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void nulLineLeavesTheOthers();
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
    QTest::addRow("backslash pair, then quote") << "i1 0 1 \"a\\\\\\\"\"" << true;
    QTest::addRow("backslash before a letter") << "i1 0 1 \"C:\\dir\\x\"" << true;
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
    // In Csound 6.18's line events a backslash escapes a quote only: a string that ends in
    // one (or in a pair) ends in an escaped quote, and stays open.
    QTest::addRow("string of a backslash pair") << "i1 0 1 \"\\\\\"" << false;
    QTest::addRow("backslash pair at the end") << "i1 0 1 \"a\\\\\"" << false;
    QTest::addRow("four backslashes at the end") << "i1 0 1 \"a\\\\\\\\\"" << false;
    QTest::addRow("folder ending in a backslash") << "i1 0 1 \"C:\\dir\\\" 2" << false;
    // Csound takes a text only up to its first NUL: the line and every one after it in the
    // text would be lost.
    QTest::addRow("NUL after the fields")      << QStringLiteral("i1 0 1 2 ") + QChar(0) << false;
    QTest::addRow("NUL in a string")           << QStringLiteral("i1 0 1 \"a") + QChar(0)
                                                  + QStringLiteral("b\"") << false;
    QTest::addRow("NUL after a comment")       << QStringLiteral("i1 0 1 ; ") + QChar(0) << false;
    QTest::addRow("NUL alone")                 << QString(QChar(0)) << false;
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

void tst_ScoreLines::csoundReadsStringsAsChecked_data()
{
    QTest::addColumn<QString>("field");     // a string p-field as a score line holds it
    QTest::addColumn<bool>("closed");       // whether the check finds it closed on its line
    QTest::addColumn<QStringList>("heard"); // what the notes of the line are given
    // A string left open runs on into the next line, up to its quote: the test sends one
    // after it, so the string shows where Csound's reader took it to go on.
    // clang-format off
    QTest::addRow("plain")                    << "\"abc\"" << true << QStringList{"abc"};
    QTest::addRow("escaped quotes")           << "\"say \\\"hi\\\"\"" << true
                                              << QStringList{"say \"hi\""};
    QTest::addRow("backslash before a letter") << "\"C:\\dir\\x\"" << true
                                              << QStringList{"C:\\dir\\x"};
    QTest::addRow("backslash pair in a string") << "\"a\\\\b\"" << true
                                              << QStringList{"a\\\\b"};
    QTest::addRow("backslash pair, then quote") << "\"a\\\\\\\"\"" << true
                                              << QStringList{"a\\\\\""};
    QTest::addRow("semicolon in a string")    << "\"a;b\"" << true << QStringList{"a;b"};
    QTest::addRow("string of a backslash pair") << "\"\\\\\"" << false
                                              << QStringList{"\\\"\n"};
    QTest::addRow("backslash pair at the end") << "\"a\\\\\"" << false
                                              << QStringList{"a\\\"\n"};
    QTest::addRow("backslash at the end")     << "\"C:\\dir\\\"" << false
                                              << QStringList{"C:\\dir\"\n"};
    QTest::addRow("four backslashes at the end") << "\"a\\\\\\\\\"" << false
                                              << QStringList{"a\\\\\\\"\n"};
    // Csound's line events take ";" for a character no field may hold: the line is an error
    // and its reader skips to the line's end, past a quote.
    QTest::addRow("quote after a semicolon")  << "; \"x" << true << QStringList{};
    // clang-format on
}

void tst_ScoreLines::csoundReadsStringsAsChecked()
{
    QFETCH(QString, field);
    QFETCH(bool, closed);
    QFETCH(QStringList, heard);
    const QString line = QStringLiteral("i1 0 0 ") + field;
    QCOMPARE(isSafeScoreLine(line), closed);

    // The installed library's line events, read in this thread, a control cycle at a time.
    std::string messages;
    CSOUND *csound = csoundCreate(&messages);
    QVERIFY(csound);
    auto destroy = qScopeGuard([csound] { csoundDestroy(csound); });
    csoundSetMessageStringCallback(csound, collectMessage);
    for (const char *flag : {"-n", "-d", "-m0"})
        QCOMPARE(csoundSetOption(csound, flag), 0);
    QCOMPARE(csoundCompileOrc(csound, stringOrchestra), 0);
    QCOMPARE(csoundReadScore(csound, "i9 0 60\n"), 0);
    QCOMPARE(csoundStart(csound), 0);
    QByteArray text = line.toUtf8() + '\n';
    if (!closed)
        text += "\"\n";
    text += "i1 0.01 0 \"end\"\n"; // a later note: the line's notes have started before it
    csoundInputMessage(csound, text.constData());
    for (int cycle = 0; cycle < 100000 && messages.find("heard [end]") == std::string::npos;
         ++cycle)
        QCOMPARE(csoundPerformKsmps(csound), 0);

    static const QRegularExpression said(QStringLiteral("heard \\[(.*?)\\]\n"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList got;
    for (const QRegularExpressionMatch &match : said.globalMatch(QString::fromStdString(messages)))
        got << match.captured(1);
    QCOMPARE(got, heard + QStringList{QStringLiteral("end")});
}

void tst_ScoreLines::refusalSaysWhy_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown"); // the line as the message shows it
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::addRow("loop")        << "  { 3 CNT" << "{ 3 CNT" << "a score loop";
    QTest::addRow("open string") << "i1 0 1 \"a\\\\\"" << "i1 0 1 \"a\\\\\""
                                 << "a backslash escapes only a quote";
    QTest::addRow("NUL")         << QStringLiteral("i1 0 0.01 2 ") + QChar(0) + QChar(0)
                                 << QStringLiteral("i1 0 0.01 2 \u2400\u2400")
                                 << "a NUL character";
    // clang-format on
}

void tst_ScoreLines::refusalSaysWhy()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    const QString message = refusedScoreLineMessage(line);
    QVERIFY2(message.startsWith(QStringLiteral("Csound's line events cannot take the score line \"")
                                + shown + QStringLiteral("\" (")),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(message.endsWith(QStringLiteral(": not sent.\n")));
    QVERIFY(!message.contains(QChar(0)));
}

void tst_ScoreLines::nulLineLeavesTheOthers()
{
    // A page's text whose second line ends in a NUL: Csound would take the first two lines
    // and drop the rest without a word.
    const QString second = QStringLiteral("i1 0 0.01 2 ") + QChar(0);
    const ScoreLines split = splitScoreLines(QStringLiteral("i1 0 0.01 1\n") + second
                                             + QStringLiteral("\ni1 0 0.01 3\ni1 0 0.01 4\n"
                                                              "i1 0 0.01 5\ni1 0 0.01 6\n"));
    QCOMPARE(split.refused, QStringList{second});
    QVERIFY(split.tooLong.isEmpty());
    QCOMPARE(split.parts.size(), 1);
    QCOMPARE(split.parts[0].lines, 5);
    QCOMPARE(split.parts[0].text,
             QByteArray("i1 0 0.01 1\ni1 0 0.01 3\ni1 0 0.01 4\ni1 0 0.01 5\ni1 0 0.01 6\n"));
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
