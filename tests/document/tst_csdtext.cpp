/*
 * Qt Test cases that pin how the CsdText functions rewrite a document's text: laying out panel
 * XML, stripping and writing the old Mac blocks, converting line ends, and deciding by file name
 * whether a panel belongs in the file. Most tests are table driven: a data slot fills rows of
 * input and expected text, and the slot of the same name without the suffix runs once per row.
 * Several checks feed a result back in, since saving a file again must neither alter nor pile up
 * what an earlier save wrote.
 */
#include "document/csdtext.h"

#include <QTest>

// Qt Test finds the private slots through the meta-object and pairs each test with its table by
// the "_data" suffix alone, so both names must change together. A slot with that suffix is not run
// as a test itself.
class tst_CsdText : public QObject
{
    Q_OBJECT

private slots:
    void reindentXml_data();
    void reindentXml();
    void reindentXmlKeepsAttributeOrder();
    void reindentDeepXml_data();
    void reindentDeepXml();
    void removeLegacyBlocks_data();
    void removeLegacyBlocks();
    void legacyText_data();
    void legacyText();
    void changeLineEndings_data();
    void changeLineEndings();
    void carriesPanel_data();
    void carriesPanel();
};

// Holds no legacy block and ends with a line feed, so a block appended to it starts on its own
// line and removing that block must give back exactly this text.
static const QString body = QStringLiteral("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");

void tst_CsdText::reindentXml_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("one blank per level, empty element closed")
        << "<bsbPanel><x>100</x><bsbObject type=\"BSBKnob\" version=\"2\"><e></e>"
           "<label>a &amp; b</label></bsbObject></bsbPanel>"
        << "<bsbPanel>\n <x>100</x>\n <bsbObject type=\"BSBKnob\" version=\"2\">\n  <e/>\n"
           "  <label>a &amp; b</label>\n </bsbObject>\n</bsbPanel>\n";
    // Blanks and line feeds between child elements are layout and are discarded, whereas the next
    // row shows that blanks alone inside a leaf element are its value.
    QTest::addRow("layout between elements is rebuilt")
        << "<bsbPanel>\n    <x>1</x>\n\n    <y>2</y>\n</bsbPanel>"
        << "<bsbPanel>\n <x>1</x>\n <y>2</y>\n</bsbPanel>\n";
    QTest::addRow("a text of blanks is a value and stays")
        << "<bsbPanel><label> </label></bsbPanel>"
        << "<bsbPanel>\n <label> </label>\n</bsbPanel>\n";
    // A line feed written as &#10; in an attribute must go out as a reference again, because a raw
    // one would be read back as a blank. The raw tab and the raw CR LF each become one blank. In
    // element text CR LF becomes a line feed, and a character beyond 16 bits must survive as a
    // surrogate pair.
    QTest::addRow("references resolved and written anew, line ends and attribute blanks normalised")
        << QStringLiteral("<bsbPanel><label a='x&#10;y\tz\r\nw'>a &lt; b&#32;&#x1F3B5;\r\nc</label>"
                          "<e>\r\n</e></bsbPanel>")
        << QStringLiteral("<bsbPanel>\n <label a=\"x&#10;y z w\">a &lt; b \U0001F3B5\nc</label>\n"
                          " <e>\n</e>\n</bsbPanel>\n");
    QTest::addRow("comment kept")
        << "<bsbPanel><!-- note --><x>1</x></bsbPanel>"
        << "<bsbPanel>\n <!-- note -->\n <x>1</x>\n</bsbPanel>\n";
    QTest::addRow("CDATA kept")
        << "<bsbPanel><label><![CDATA[<b>]]></label></bsbPanel>"
        << "<bsbPanel>\n <label><![CDATA[<b>]]></label>\n</bsbPanel>\n";
    QTest::addRow("declaration dropped")
        << "<?xml version=\"1.0\"?><bsbPanel/>" << "<bsbPanel/>\n";
    // The text comes back as it was except for a line feed added at its end; the row further down,
    // which already has one, shows that a second is not added.
    QTest::addRow("not well-formed: unchanged, the panel is not lost")
        << "<bsbPanel><x>1</bsbPanel>" << "<bsbPanel><x>1</bsbPanel>\n";
    QTest::addRow("two roots: unchanged")
        << "<bsbPanel/><bsbPanel/>" << "<bsbPanel/><bsbPanel/>\n";
    QTest::addRow("not well-formed with its line feed: unchanged")
        << "<bsbPanel><x>1</bsbPanel>\n" << "<bsbPanel><x>1</bsbPanel>\n";
    // clang-format on
}

void tst_CsdText::reindentXml()
{
    // QFETCH looks the column up by the variable's name and type, so both must match the addColumn
    // calls.
    QFETCH(QString, xml);
    QFETCH(QString, expected);
    QCOMPARE(CsdText::reindentXml(xml, 1), expected);
    QCOMPARE(CsdText::reindentXml(expected, 1), expected); // a fixed point
}

void tst_CsdText::reindentXmlKeepsAttributeOrder()
{
    // A DOM of this Qt would shuffle them from one run to the next; files must not churn.
    const QString xml =
        QStringLiteral("<bsbPanel><bsbObject zz=\"1\" version=\"2\" aa=\"3\" type=\"BSBLabel\""
                       " mm=\"4\"/></bsbPanel>");
    // The attributes stand in neither ascending nor descending order, so a writer that sorts them
    // would fail here too.
    QCOMPARE(CsdText::reindentXml(xml, 1),
             QStringLiteral("<bsbPanel>\n <bsbObject zz=\"1\" version=\"2\" aa=\"3\""
                            " type=\"BSBLabel\" mm=\"4\"/>\n</bsbPanel>\n"));
}

void tst_CsdText::reindentDeepXml_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("scanned"); // plain XML, else read by Qt's reader (a comment)
    // 256 and 257 sit on either side of the layout limit; the larger depths show that nesting far
    // beyond it is still handled.
    for (const int depth : {10, 256, 257, 2000, 20000}) {
        QTest::addRow("%d levels", depth) << depth << true;
        QTest::addRow("%d levels, with a comment", depth) << depth << false;
    }
}

// Every level up to the limit is laid out, the rest is kept as it was: the text stays as
// large as the source (bench_editor prints the time, which stays linear).
void tst_CsdText::reindentDeepXml()
{
    QFETCH(int, depth);
    QFETCH(bool, scanned);
    QString inner = scanned ? QStringLiteral("x") : QStringLiteral("<!--c-->");
    QString xml;
    // Names repeat every three levels, but the attribute holds the level number, so a lost or
    // swapped level shows up in the final comparison.
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("<e%1 a=\"%2\">").arg(i % 3).arg(i);
    xml += inner;
    for (int i = depth - 1; i >= 0; --i)
        xml += QStringLiteral("</e%1>").arg(i % 3);
    const QString out = CsdText::reindentXml(xml);
    // Caps the growth however deep the source is. At depth 10 with plain text, indents add 45 + 36
    // blanks and there are 19 line feeds, 100 characters against the 240 allowed. Indenting all
    // 20000 levels would add about 400 million blanks.
    const int laidOut = qMin(depth, 256);
    // A line per laid-out level, start and end; an indent of one blank per level.
    QVERIFY(out.size() <= xml.size() + 2 * laidOut * (laidOut + 2));
    // The innermost laid-out element on one line, with its text or with the rest kept as it
    // was; a comment of its own on a line of its own.
    const bool commentLine = !scanned && depth <= 256;
    // At depth 10 the nine outer elements take two lines each and the innermost takes one, giving
    // 19. With a comment the innermost needs three lines, giving 21. At depth 257 the comment lies
    // in the part kept as it was, so the count stays 511.
    QCOMPARE(out.count(QLatin1Char('\n')), 2 * laidOut - 1 + (commentLine ? 2 : 0));
    QCOMPARE(CsdText::reindentXml(out), out);
    // Only white space may differ from the source. Blanks also go from the expected text, since
    // each start tag has one before its attribute.
    QString flat = out;
    flat.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    QString expected = xml;
    QCOMPARE(flat, expected.remove(QLatin1Char(' ')));
}

void tst_CsdText::removeLegacyBlocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString gui = QStringLiteral("<MacGUI>\nioView nobackground {0, 0, 0}\n</MacGUI>\n");
    const QString options = QStringLiteral("<MacOptions>\nVersion: 3\n</MacOptions>\n");
    const QString macPresets = QStringLiteral("<MacPresets>\n</MacPresets>\n");
    // clang-format off
    QTest::addRow("none") << body << body;
    QTest::addRow("all three") << body + options + gui + macPresets << body;
    // Repeated blocks in any order must all go in one call, not just the first of each kind.
    QTest::addRow("piled up by earlier saves")
        << body + gui + gui + options + gui << body;
    // The line feed after a closing tag is removed with its block, but the block must also be
    // found when the text ends right at the tag.
    QTest::addRow("without line feed at the end") << body + "<MacGUI>\n</MacGUI>" << body;
    // Without a closing tag there is no known end, and cutting to the end of the text could take
    // the user's own content.
    QTest::addRow("unterminated block left alone")
        << body + "<MacGUI>\nioView" << body + "<MacGUI>\nioView";
    QTest::addRow("text around kept")
        << "a\n" + gui + "b\n" << QStringLiteral("a\nb\n");
    // clang-format on
}

void tst_CsdText::removeLegacyBlocks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CsdText::removeLegacyBlocks(text), expected);
}

void tst_CsdText::legacyText_data()
{
    QTest::addColumn<QStringList>("macOptions");
    QTest::addColumn<QString>("macGui");
    QTest::addColumn<QString>("macPresets");
    QTest::addColumn<QString>("expected");
    // Unlike the block in the removal table this one has no final line feed; legacyText adds it.
    const QString gui = QStringLiteral("<MacGUI>\nioView nobackground {0, 0, 0}\n</MacGUI>");
    // clang-format off
    QTest::addRow("panel only") << QStringList() << gui << "" << gui + "\n";
    QTest::addRow("nothing") << QStringList() << "" << "" << "";
    // The frame is added only when the list lacks it; the next row passes the tags as list entries
    // and must not get a second pair.
    QTest::addRow("bare option lines are framed")
        << QStringList{"Version: 3", "Render: Real"} << gui << ""
        << "<MacOptions>\nVersion: 3\nRender: Real\n</MacOptions>\n" + gui + "\n";
    QTest::addRow("framed options kept")
        << QStringList{"<MacOptions>", "Version: 3", "</MacOptions>"} << gui << ""
        << "<MacOptions>\nVersion: 3\n</MacOptions>\n" + gui + "\n";
    QTest::addRow("presets framed")
        << QStringList() << gui << "preset 1"
        << gui + "\n<MacPresets>\npreset 1\n</MacPresets>\n";
    // clang-format on
}

void tst_CsdText::legacyText()
{
    QFETCH(QStringList, macOptions);
    QFETCH(QString, macGui);
    QFETCH(QString, macPresets);
    QFETCH(QString, expected);
    const QString written = CsdText::legacyText(macOptions, macGui, macPresets);
    // The round trip below relies on this exact form: each block closed and followed by one line
    // feed, which removal takes along.
    QCOMPARE(written, expected);
    // What is written is what the next save removes.
    QCOMPARE(CsdText::removeLegacyBlocks(body + written), body);
}

void tst_CsdText::changeLineEndings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineEnding");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("windows: mixed ends become CR LF") << "a\r\nb\n" << 1 << "a\r\nb\r\n";
    QTest::addRow("unix: mixed ends become LF")       << "a\r\nb\n" << 0 << "a\nb\n";
    QTest::addRow("any other value is unix")          << "a\r\nb\n" << 2 << "a\nb\n";
    // Putting a CR before every line feed without looking at what precedes it would give CR CR LF
    // here.
    QTest::addRow("windows: CR LF not doubled")       << "a\r\n"    << 1 << "a\r\n";
    // The whole run of CRs before a line feed belongs to the line end, while a CR with no line
    // feed after it, as in the next row, is content.
    QTest::addRow("unix: CR CR LF to LF")             << "a\r\r\n"  << 0 << "a\n";
    QTest::addRow("lone CR untouched")                << "a\rb\n"   << 0 << "a\rb\n";
    QTest::addRow("unix: line feeds only")            << "a\nb\n"   << 0 << "a\nb\n";
    QTest::addRow("windows: line feeds only")         << "a\nb\n"   << 1 << "a\r\nb\r\n";
    QTest::addRow("empty")                            << ""         << 1 << "";
    // clang-format on
}

void tst_CsdText::changeLineEndings()
{
    QFETCH(QString, text);
    QFETCH(int, lineEnding);
    QFETCH(QString, expected);
    QCOMPARE(CsdText::changeLineEndings(text, lineEnding), expected);
}

void tst_CsdText::carriesPanel_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("expected");
    // clang-format off
    QTest::addRow("unnamed")   << ""              << true;
    QTest::addRow("csd")       << "/tmp/song.csd" << true;
    // The suffix is compared case-sensitively and, as the last row shows, only at the end of the
    // name.
    QTest::addRow("upper CSD") << "Song.CSD"      << false;
    QTest::addRow("orc")       << "a.orc"         << false;
    QTest::addRow("csd inside") << "a.csd.bak"    << false;
    // clang-format on
}

void tst_CsdText::carriesPanel()
{
    QFETCH(QString, fileName);
    QFETCH(bool, expected);
    QCOMPARE(CsdText::carriesPanel(fileName), expected);
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_CsdText)
#include "tst_csdtext.moc"
