/*
 * Reads panel XML with readPanelXml and checks the offsets, the node list and the failure state of
 * the result. One test cuts every object and child element out of the read's source by its start
 * and end and parses the pieces on their own. Another writes the first panel's nodes as name=value
 * strings and compares them, along with the number of panels. The last one feeds broken text and
 * expects an empty result with an error, and a refusal from readPanelXmlObject for an element
 * without an end.
 */
#include "panel/panelxmlreader.h"
#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// As the panel reads: a prefix is part of a name.
bool wellFormed(const QString &text)
{
    QXmlStreamReader reader(text);
    // With namespace processing on, an element cut out of its document would fail for a prefix
    // that is declared further out.
    reader.setNamespaceProcessing(false);
    // Errors turn up only as the reader reaches them, so the whole text has to be read before
    // hasError means anything.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace

class tst_PanelXmlReader : public QObject
{
    Q_OBJECT
private slots:
    void placesOfElements_data();
    void placesOfElements();
    void nodesOfThePanel_data();
    void nodesOfThePanel();
    void malformedTextGivesNothing();
};

void tst_PanelXmlReader::placesOfElements_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = QDir(::fixture(QStringLiteral("panelxml")))
                                  .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    // The rows come from the directory at run time: a new .xml file there is tested without a
    // change here.
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << QStringLiteral("panelxml/") + name;
    QTest::newRow("placeholders") << QStringLiteral("panel-placeholders.xml");
}

// Widgets keep their unknown elements as places in the text read: each place is the whole
// element, as written (byte order marks, CRLF, characters outside the BMP, entities, CDATA).
void tst_PanelXmlReader::placesOfElements()
{
    QFETCH(QString, name);
    const QString text = fixtureText(name);
    QVERIFY(!text.isEmpty());
    const PanelXmlRead read = readPanelXml(text);
    QVERIFY(read.wellFormed);
    QVERIFY(!read.objects.isEmpty());
    // The source may lack something at the front of the text, such as a byte order mark. All
    // offsets count in read.source, so pieces must be cut from it and not from the text.
    QVERIFY(text.endsWith(read.source));
    for (const PanelXmlObject &object : read.objects) {
        const QString element = read.source.mid(object.start, object.end - object.start);
        QVERIFY2(element.startsWith(QLatin1String("<bsbObject")), qPrintable(element));
        QVERIFY2(element.endsWith(QLatin1String("</bsbObject>")) || element.endsWith(u"/>"),
                 qPrintable(element));
        // Entities a document type declares are not in an element alone (the panel keeps
        // such elements as a document model reads them).
        QCOMPARE(wellFormed(element), !read.hasDocumentType);
        for (const PanelXmlElement &child : object.children) {
            const QString childText = read.source.mid(child.start, child.end - child.start);
            QVERIFY2(childText.startsWith(QLatin1Char('<') + child.name), qPrintable(childText));
            QVERIFY2(childText.endsWith(QLatin1Char('>')), qPrintable(childText));
            QVERIFY2(wellFormed(childText) || read.hasDocumentType, qPrintable(childText));
            // Both comparisons are strict because the object's own tags enclose the child.
            QVERIFY(child.start > object.start && child.end < object.end);
        }
    }
}

void tst_PanelXmlReader::nodesOfThePanel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("nodes"); // name=value of each node of the first panel
    QTest::addColumn<int>("panels");
    // clang-format off
    QTest::newRow("elements and other nodes")
        << QStringLiteral("<bsbPanel>\n  <label>a &amp; b</label>\n<!--c--><?pi data?>text"
                          "<![CDATA[cd]]><x>1<!--k-->2<![CDATA[3]]></x></bsbPanel>")
        << QStringList{QStringLiteral("label=a & b"), QStringLiteral("#comment="),
                       QStringLiteral("pi="), QStringLiteral("#text="),
                       QStringLiteral("#cdata-section="), QStringLiteral("x=123")}
        << 1;
    // Three panels are counted: the first, the one nested in its widget element and the one after
    // it. The nodes are those of the first alone, and the nested panel is not among them.
    QTest::newRow("first panel of several, nested ones counted")
        << QStringLiteral("<doc><other><bsbPanel><label>A</label><bsbObject type=\"t\">"
                          "<inner><bsbPanel/></inner></bsbObject></bsbPanel></other>"
                          "<bsbPanel><label>B</label></bsbPanel></doc>")
        << QStringList{QStringLiteral("label=A"), QStringLiteral("bsbObject=")}
        << 3;
    QTest::newRow("whitespace between nodes is no node")
        << QStringLiteral("<bsbPanel>  \n\t <label>   </label> </bsbPanel>")
        << QStringList{QStringLiteral("label=   ")} << 1;
    QTest::newRow("whitespace beside an element is no value")
        << QStringLiteral("<bsbPanel><bgcolor mode=\"background\">\n <r>1</r>\n</bgcolor></bsbPanel>")
        << QStringList{QStringLiteral("bgcolor=1")} << 1;
    QTest::newRow("no panel") << QStringLiteral("<other/>") << QStringList() << 0;
    // clang-format on
}

void tst_PanelXmlReader::nodesOfThePanel()
{
    QFETCH(QString, text);
    QFETCH(QStringList, nodes);
    QFETCH(int, panels);
    const PanelXmlRead read = readPanelXml(text);
    QVERIFY(read.wellFormed);
    QCOMPARE(read.panelCount, panels);
    QStringList seen;
    // The index leads into read.elements only for nodes of kind Element; for the others it must
    // not be used that way, so they are written with nothing after the equals sign.
    for (const PanelXmlNode &node : read.nodes) {
        seen << node.name + QLatin1Char('=')
                    + (node.kind == PanelXmlNode::Element ? read.elements[node.index].text
                                                          : QString());
    }
    QCOMPARE(seen, nodes);
}

void tst_PanelXmlReader::malformedTextGivesNothing()
{
    // An error after the panel still makes the whole text unreadable.
    const PanelXmlRead read =
        readPanelXml(QStringLiteral("<doc><bsbPanel><label>A</label></bsbPanel><broken></doc>"));
    // The panel itself is complete, but <broken> is never closed and </doc> does not match it.
    // Nothing read before that point may remain in the result.
    QVERIFY(!read.wellFormed);
    QVERIFY(read.nodes.isEmpty());
    QVERIFY(read.objects.isEmpty());
    QVERIFY(!read.errorMessage.isEmpty());
    // Lines count from 1, and the text is a single line.
    QCOMPARE(read.errorLine, 1);
    PanelXmlObject object;
    QString source;
    QVERIFY(!readPanelXmlObject(QStringLiteral("<bsbObject type=\"t\">"), &object, &source));
}

QTEST_MAIN(tst_PanelXmlReader)
#include "tst_panelxmlreader.moc"
