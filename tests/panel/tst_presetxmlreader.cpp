// A panel's presets read by the panel's XML scanner against a document object model: the
// same presets, values and texts, null strings apart from empty ones; the texts the scanner
// does not read itself (comments, CDATA, document types, malformed text) are read by the
// document model.

#include "panel/presetxmlreader.h"

#include "xmlmutation.h"

#include <QTest>

namespace {

// QString's == takes a null string and an empty one as equal, so the null one is written as the
// bare word null and other texts go in quotes. A name that is missing on one side and empty on the
// other then gives two different lines.
QString shown(const QString &text)
{
    return text.isNull() ? QStringLiteral("null") : QLatin1Char('"') + text + QLatin1Char('"');
}

// Flattens a result into lines, values indented under their preset, so that two readings compare
// as string lists and a failure can name the first line that differs.
QStringList dump(const PresetXmlRead &read)
{
    QStringList lines{QStringLiteral("well-formed %1").arg(read.wellFormed)};
    for (const PresetXml &preset : read.presets) {
        // Both texts go into one arg call, which fills the markers in a single pass. With chained
        // calls a name holding %2 would be taken for the next marker.
        lines << QStringLiteral("preset %1 %2").arg(shown(preset.name), shown(preset.number));
        for (const PresetXmlValue &value : preset.values)
            lines << QStringLiteral("  value %1 %2 %3")
                         .arg(shown(value.id), shown(value.mode), shown(value.text));
    }
    return lines;
}

QString presets(const char *inside)
{
    return QStringLiteral("<bsbPresets>") + QString::fromUtf8(inside)
           + QStringLiteral("</bsbPresets>");
}

} // namespace

class tst_PresetXmlReader : public QObject
{
    Q_OBJECT
private slots:
    void readsAsTheDocumentModel_data();
    void readsAsTheDocumentModel();
    void mutatedPresetsReadAsTheDocumentModel();
};

void tst_PresetXmlReader::readsAsTheDocumentModel_data()
{
    QTest::addColumn<QString>("text");
    // With false the scanner has to refuse the text, and readPresetXml still has to give the
    // document model's result.
    QTest::addColumn<bool>("scanned"); // the scanner reads it itself
    // clang-format off
    QTest::newRow("as the panel writes them")
        << QStringLiteral("<bsbPresets>\n<preset name=\"One &amp; two\" number=\"1\" >\n"
                          "<value id=\"{a}\" mode=\"1\" >0.50000000</value>\n"
                          "<value id=\"{a}\" mode=\"4\" >text &lt;x&gt;</value>\n</preset>\n"
                          "<preset name=\"\" number=\"2\" >\n</preset>\n</bsbPresets>") << true;
    // The first value leaves out id and mode, the second has both empty; dump keeps the two cases
    // apart.
    QTest::newRow("attributes missing")
        << presets("<preset><value>1</value><value id=\"\" mode=\"\"/></preset>") << true;
    // Value c has text on both sides of the nested value d, so the row settles how the readers
    // share out 3, 4 and 5.
    QTest::newRow("values at any depth, nested presets")
        << presets("<preset number=\"1\"><g><value id=\"a\" mode=\"1\">1</value></g>"
                   "<preset number=\"2\"><value id=\"b\" mode=\"1\">2</value></preset>"
                   "<value id=\"c\" mode=\"1\">3<value id=\"d\" mode=\"1\">4</value>5</value>"
                   "</preset>") << true;
    QTest::newRow("values outside presets, presets outside the section")
        << QStringLiteral("<doc><preset number=\"1\"><value id=\"a\">1</value></preset></doc>")
        << true;
    QTest::newRow("value outside any preset") << presets("<value id=\"a\">1</value>") << true;
    // The reference &#x41; is the letter A, hexadecimal 41. The spaces before <b/> and the line
    // end inside <i> are nodes of whitespace alone, while the space written as &#32; stands next
    // to other text.
    QTest::newRow("text of a value: whitespace nodes dropped, references resolved, line ends")
        << presets("<preset><value id=\"a\" mode=\"4\">  <b/> x&#32;\r\ny <i>\n</i>&#x41;</value>"
                   "<value id=\"b\" mode=\"4\"> </value></preset>") << true;
    // A tab or line end typed into an attribute value counts as a space in XML, but one written as
    // a reference such as &#10; stays what it is.
    QTest::newRow("attribute values normalised")
        << presets("<preset name=\"a\tb\r\nc\" number=' 3 '><value id=\"x&#10;y\" mode=\"1\">1"
                   "</value></preset>") << true;
    QTest::newRow("empty section") << QStringLiteral("<bsbPresets/>") << true;
    QTest::newRow("comment") << presets("<preset><value id=\"a\">1<!-- c -->2</value></preset>")
                             << false;
    QTest::newRow("CDATA") << presets("<preset><value id=\"a\"><![CDATA[<x>]]></value></preset>")
                           << false;
    // The entity e gets its text from the declaration inside the document type, so its value
    // cannot be had without reading that.
    QTest::newRow("document type")
        << QStringLiteral("<!DOCTYPE bsbPresets [<!ENTITY e \"E\">]>")
               + presets("<preset><value id=\"a\">&e;</value></preset>") << false;
    QTest::newRow("declaration") << QStringLiteral("<?xml version=\"1.0\"?>") + presets("<preset/>")
                                 << false;
    QTest::newRow("malformed") << QStringLiteral("<bsbPresets><preset></bsbPresets>") << false;
    // A null text must be refused by the scanner, not accepted as a section without presets.
    QTest::newRow("empty text") << QString() << false;
    // clang-format on
}

void tst_PresetXmlReader::readsAsTheDocumentModel()
{
    QFETCH(QString, text);
    QFETCH(bool, scanned);
    // No expected values are written out: the document model's reading is the reference for both
    // checks below.
    const QStringList modelled = dump(domPresetXml(text));
    QCOMPARE(dump(readPresetXml(text)), modelled);
    PresetXmlRead read;
    // Calling the scanner directly shows which path was taken. readPresetXml alone would also
    // match if the scanner refused the text and the model read it.
    QCOMPARE(scanPresetXml(text, &read), scanned);
    if (scanned)
        QCOMPARE(dump(read), modelled);
}

// Presets changed at random places (a fixed seed), as the panel's scanner test does.
void tst_PresetXmlReader::mutatedPresetsReadAsTheDocumentModel()
{
    const QString seed =
        presets("\n<preset name=\"a\" number=\"1\" >\n<value id=\"{a}\" mode=\"1\" "
                ">0.5</value>\n<value id=\"{b}\" mode=\"4\" >t</value>\n</preset>\n"
                "<preset name=\"b\" number=\"2\" >\n</preset>\n");
    const QStringList pieces{QStringLiteral("&amp;"),
                             QStringLiteral("&#32;"),
                             QStringLiteral("\r\n"),
                             QStringLiteral(" "),
                             QStringLiteral("<value id=\"c\" mode=\"1\">2</value>"),
                             QStringLiteral("<preset number=\"3\">"),
                             QStringLiteral("</preset>"),
                             QStringLiteral("<b/>"),
                             QStringLiteral("<!--c-->"),
                             QStringLiteral("<"),
                             QStringLiteral(">"),
                             QStringLiteral("\""),
                             QStringLiteral("x")};
    QRandomGenerator random(3);
    int scanned = 0;
    for (int round = 0; round < 2000; ++round) {
        const QString text = mutated(seed, pieces, random);
        PresetXmlRead read;
        if (scanPresetXml(text, &read))
            ++scanned;
        // The failure message is the mutated text itself, so it can be copied into a row of the
        // data table.
        QVERIFY2(dump(readPresetXml(text)) == dump(domPresetXml(text)), qPrintable(text));
    }
    // More than one round in ten must be accepted by the scanner, or the loop would mostly compare
    // the model with itself.
    QVERIFY(scanned > 200); // the scanner's own reading is what is compared
}

QTEST_MAIN(tst_PresetXmlReader)
#include "tst_presetxmlreader.moc"
