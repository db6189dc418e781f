/*
 * Checks how an AppProperties record is read from the text of a <CsApp> section and written back
 * to it. The tests compare whole records through dump(), which flattens one into a single line, so
 * a wrong value in any field shows up. Reading starts from a filled record, to show that a good
 * section replaces old values and a malformed one changes nothing. The round trips write a record,
 * read the text into a new one and write that again, expecting the same fields and the same text.
 */
#include "tools/appproperties.h"

#include <QTest>

class tst_AppProperties : public QObject
{
    Q_OBJECT

private slots:
    void newRecordWritesNothing();
    void reads_data();
    void reads();
    void malformedSectionLeavesTheRecord_data();
    void malformedSectionLeavesTheRecord();
    void writesEveryElementInOrder();
    void escapesReservedCharactersAndReadsThemBack();
    void keepsCharactersXmlCannotCarry_data();
    void keepsCharactersXmlCannotCarry();
};

namespace {

// The switches are a mix of true and false, so a round trip covers both, and the instructions hold
// markup that must be escaped in the stored text.
AppProperties fullRecord()
{
    AppProperties p;
    p.used = true;
    p.appName = "Drone";
    p.targetDir = "/tmp/apps";
    p.author = "A. Author";
    p.version = "1.2";
    p.date = "2026-12-16";
    p.email = "a@example.org";
    p.website = "https://example.org";
    p.instructions = "Press <b>Play</b>";
    p.autorun = true;
    p.showRun = false;
    p.saveState = true;
    p.runMode = 2;
    p.newParser = true;
    p.useSdk = false;
    p.useCustomPaths = true;
    p.libDir = "/usr/lib";
    p.opcodeDir = "/usr/lib/csound/plugins64-6.0";
    return p;
}

/// The record's fields as one comparable text.
QString dump(const AppProperties &p)
{
    // Eighteen fields are joined by 17 bars: the used mark, eight texts, seven numbers (a switch
    // shows as 0 or 1) and two paths. A record with only a name reads
    // "used|Drone||||||||0|0|0|0|0|0|0||". Bars inside a value are not escaped, so test values
    // must not contain any.
    return QStringList{p.used ? "used" : "unused",
                       p.appName,
                       p.targetDir,
                       p.author,
                       p.version,
                       p.date,
                       p.email,
                       p.website,
                       p.instructions,
                       QString::number(p.autorun),
                       QString::number(p.showRun),
                       QString::number(p.saveState),
                       QString::number(p.runMode),
                       QString::number(p.newParser),
                       QString::number(p.useSdk),
                       QString::number(p.useCustomPaths),
                       p.libDir,
                       p.opcodeDir}
        .join('|');
}

} // namespace

void tst_AppProperties::newRecordWritesNothing()
{
    const AppProperties p;
    QVERIFY(!p.used);
    QCOMPARE(p.runMode, 0);
    // A record that was never used gives no text at all, not a section of empty elements.
    QCOMPARE(p.toCsAppText(), QString());
}

void tst_AppProperties::reads_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("expected"); // dump() of the record read
    // clang-format off
    QTest::addRow("only appName")
        << "<CsApp><appName>Drone</appName></CsApp>\n"
        << "used|Drone||||||||0|0|0|0|0|0|0||";
    // Case matters for a switch: "True" gives 0 for autorun, while "true" gives 1 for showRun.
    QTest::addRow("switch written True reads false")
        << "<CsApp><autorun>True</autorun><showRun>true</showRun></CsApp>"
        << "used|||||||||0|1|0|0|0|0|0||";
    QTest::addRow("run mode not a number")
        << "<CsApp><runMode>fast</runMode></CsApp>" << "used|||||||||0|0|0|0|0|0|0||";
    // 99999999999 is above the int maximum of 2147483647. The result is 0, as for text that is no
    // number, and not the nearest int.
    QTest::addRow("run mode too large for an int")
        << "<CsApp><runMode>99999999999</runMode></CsApp>" << "used|||||||||0|0|0|0|0|0|0||";
    // A negative number is kept as it is; reading does not limit the run mode to a range.
    QTest::addRow("run mode negative")
        << "<CsApp><runMode>-3</runMode></CsApp>" << "used|||||||||0|0|0|-3|0|0|0||";
    // Both ways of writing an empty element give an empty text, and the element after them is
    // still read.
    QTest::addRow("empty elements")
        << "<CsApp><appName/><author></author><libDir>/l</libDir></CsApp>"
        << "used|||||||||0|0|0|0|0|0|0|/l|";
    QTest::addRow("unknown elements ignored")
        << "<CsApp><colour>red</colour><version>3</version></CsApp>"
        << "used||||3|||||0|0|0|0|0|0|0||";
    // clang-format on
}

void tst_AppProperties::reads()
{
    QFETCH(QString, section);
    QFETCH(QString, expected);
    AppProperties p = fullRecord(); // every field is overwritten by a good section
    QVERIFY(p.readCsAppSection(section));
    // Fields the section does not name must be reset. With only appName given, the author "A.
    // Author" of the filled record has to come back empty.
    QCOMPARE(dump(p), expected);
}

void tst_AppProperties::malformedSectionLeavesTheRecord_data()
{
    QTest::addColumn<bool>("used");
    QTest::addRow("used record") << true;
    QTest::addRow("never used record") << false;
}

void tst_AppProperties::malformedSectionLeavesTheRecord()
{
    QFETCH(bool, used);
    AppProperties p = fullRecord();
    // The mark is part of dump(), so a failed read may not turn an unused record into a used one
    // either.
    p.used = used;
    const QString before = dump(p);
    // Both messages must be announced before the call that prints them, and the test fails if one
    // does not appear. The second is matched by its beginning only.
    QTest::ignoreMessage(QtDebugMsg, "Error parsing CsApp: the section is not read.");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^AppProperties::readCsAppSection:"));
    // The wrong closing tag comes after the text "Other", so a reader that stored values while
    // parsing would already have changed the name.
    QVERIFY(!p.readCsAppSection("<CsApp><appName>Other</author></CsApp>\n"));
    QCOMPARE(dump(p), before);
}

void tst_AppProperties::writesEveryElementInOrder()
{
    AppProperties p;
    // Reading marks the record as used; without that toCsAppText() would return nothing.
    QVERIFY(p.readCsAppSection("<CsApp><appName>Drone</appName></CsApp>"));
    const QString expected = "<CsApp>\n"
                             "    <appName>Drone</appName>\n"
                             "    <targetDir></targetDir>\n"
                             "    <author></author>\n"
                             "    <version></version>\n"
                             "    <date></date>\n"
                             "    <email></email>\n"
                             "    <website></website>\n"
                             "    <instructions></instructions>\n"
                             "    <autorun>false</autorun>\n"
                             "    <showRun>false</showRun>\n"
                             "    <saveState>false</saveState>\n"
                             "    <runMode>0</runMode>\n"
                             "    <newParser>false</newParser>\n"
                             "    <useSdk>false</useSdk>\n"
                             "    <useCustomPaths>false</useCustomPaths>\n"
                             "    <libDir></libDir>\n"
                             "    <opcodeDir></opcodeDir>\n"
                             "</CsApp>\n";
    // Elements never given are written too: empty texts, "false" for the switches and 0 for the
    // run mode.
    QCOMPARE(p.toCsAppText(), expected);
}

void tst_AppProperties::escapesReservedCharactersAndReadsThemBack()
{
    const AppProperties written = fullRecord();
    const QString text = written.toCsAppText();
    QVERIFY(text.contains("<instructions>Press &lt;b&gt;Play&lt;/b&gt;</instructions>"));
    AppProperties read;
    QVERIFY(read.readCsAppSection(text));
    QCOMPARE(dump(read), dump(written));
    // Writing the record that was read gives the same text, so repeated saving does not escape it
    // a second time.
    QCOMPARE(read.toCsAppText(), text);
}

void tst_AppProperties::keepsCharactersXmlCannotCarry_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("escaped"); // the stored form marks the element
    // Makes a string of a single UTF-16 unit, which also allows half of a surrogate pair on its
    // own.
    const auto unit = [](char16_t c) { return QString(QChar(c)); };
    // clang-format off
    QTest::addRow("vertical tab")        << "a" + unit(0x0B) + "b"              << true;
    QTest::addRow("U+0001")              << unit(0x01) + "start"                << true;
    QTest::addRow("U+FFFE")              << "end" + unit(0xFFFE)                << true;
    QTest::addRow("U+FFFF")              << "x" + unit(0xFFFF) + "y"            << true;
    QTest::addRow("lone high surrogate") << "a" + unit(0xD800) + "b"            << true;
    QTest::addRow("lone low surrogate")  << "a" + unit(0xDC00)                  << true;
    QTest::addRow("swapped pair")        << unit(0xDE00) + unit(0xD83D)         << true;
    // XML readers turn "\r\n" and a lone "\r" into "\n", so a carriage return survives only in
    // escaped form.
    QTest::addRow("carriage return")     << "one\r\ntwo\rthree"                 << true;
    QTest::addRow("with backslashes")    << "C:\\u0041\\" + unit(0x0B) + "\\"    << true;
    // Backslashes alone do not call for escaping, even where the text looks like an escape.
    QTest::addRow("plain backslashes")   << "C:\\dir\\u000b"                   << false;
    // A proper surrogate pair, a tab and a line feed are all carried by XML as they are.
    QTest::addRow("pair, tab, line")     << QString::fromUtf8("\xf0\x9f\x8e\xb5\tline\nnext") << false;
    // clang-format on
}

void tst_AppProperties::keepsCharactersXmlCannotCarry()
{
    QFETCH(QString, value);
    QFETCH(bool, escaped);
    AppProperties written = fullRecord();
    written.appName = value;
    // Doubling puts the end of the value against its start. The swapped pair becomes DE00 D83D
    // DE00 D83D: the middle two units now form a valid pair, while the outer two still stand
    // alone.
    written.author = value + value;
    // Here the value sits between markup, so both kinds of escaping meet in one element.
    written.instructions = "<b>" + value + "</b>";
    written.libDir = value;
    written.opcodeDir = value;
    const QString text = written.toCsAppText();
    // For the false rows this means that no element at all carries the mark.
    QCOMPARE(text.contains(QStringLiteral("escaped=\"true\"")), escaped);
    // The stored form holds only characters XML carries, so any reader takes it.
    QVERIFY(QStringView(text).isValidUtf16());
    // Surrogates pass this loop, as they are above 0x20; the UTF-16 check before it is what
    // catches lone ones. A raw carriage return (0x0D) fails here.
    for (const QChar c : text) {
        QVERIFY2(c == u'\t' || c == u'\n'
                     || (c.unicode() >= 0x20 && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF),
                 qPrintable(QString::number(c.unicode(), 16)));
    }
    AppProperties read;
    QVERIFY(read.readCsAppSection(text));
    QCOMPARE(dump(read), dump(written));
    QCOMPARE(read.toCsAppText(), text);
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_AppProperties)
#include "tst_appproperties.moc"
