// The lines a page's JavaScript console names, in the page file the dock writes (the html
// element with the bootstrap script inserted), as lines of the document.

#include "html/pagelinemap.h"

#include "html/csoundhtmlview.h"

#include <QString>
#include <QStringList>
#include <QTest>

namespace {

// The lines (from 1) of `text` holding `marker`.
QList<int> linesHolding(const QString &text, const QString &marker)
{
    QList<int> lines;
    const QStringList all = text.split(QLatin1Char('\n'));
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).contains(marker))
            lines.append(i + 1);
    }
    return lines;
}

} // namespace

class tst_PageLineMap : public QObject
{
    Q_OBJECT
private slots:
    void documentLines_data();
    void documentLines();
    void outsideThePage();
};

void tst_PageLineMap::documentLines_data()
{
    // Each document holds markers M1, M2, ... once each, on lines of their own or not.
    QTest::addColumn<QString>("document");
    // clang-format off
    QTest::addRow("page with a doctype line")
        << "<!DOCTYPE html>\n<html>\n<head><title>M1</title></head>\n<body>\n<script>\n"
           "console.log('M2');\nnone();\n</script>\n</body>\n</html>\n";
    QTest::addRow("script on the head's line")
        << "<html><head><script>M1</script>\n<title>M2</title>\n</head><body>M3</body></html>";
    QTest::addRow("no head: after the html tag")
        << "<html lang=\"en\"><body>M1\n<p>M2</p>\n\n\n<script>M3</script></body>\n</html>\n";
    QTest::addRow("page of a csd, lines below")
        << "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
           "<CsScore>\ni 1 0 1\n</CsScore>\n<html>\n<head>\n<script>M1</script>\n</head>\n"
           "<body>\n<script>\nM2\n\nM3\n</script></body>\n</html>\n</CsoundSynthesizer>\n";
    QTest::addRow("head tag over two lines")
        << "<html><head\nlang=\"en\">M1\n<script>M2</script></head></html>";
    QTest::addRow("one line")
        << "<html><head><title>M1</title></head><body><script>M2</script></body></html>";
    // clang-format on
}

// Every line of the page file that holds the document's text maps to the line the text has
// in the document; the lines of the inserted script, and only they, map to none.
void tst_PageLineMap::documentLines()
{
    QFETCH(QString, document);
    const QString pageFile = insertBootstrapScript(getElement(document, QStringLiteral("html")));
    const PageLineMap map(document);
    for (int m = 1; document.contains(QStringLiteral("M%1").arg(m)); ++m) {
        const QString marker = QStringLiteral("M%1").arg(m);
        const QList<int> inPage = linesHolding(pageFile, marker);
        const QList<int> inDocument = linesHolding(document, marker);
        QCOMPARE(inPage.size(), 1);
        QCOMPARE(inDocument.size(), 1);
        QCOMPARE(map.documentLine(inPage.first()), inDocument.first());
    }
    const QList<int> scriptLines = linesHolding(pageFile, QStringLiteral("window.csound"));
    QVERIFY(!scriptLines.isEmpty());
    const int pageLines = int(pageFile.count(QLatin1Char('\n'))) + 1;
    const int scriptSize = int(htmlBootstrapScript.count(QLatin1Char('\n'))) - 1;
    int inScript = 0;
    for (int line = 1; line <= pageLines; ++line) {
        if (map.documentLine(line) == 0)
            ++inScript;
        else
            QVERIFY(!scriptLines.contains(line));
    }
    QCOMPARE(inScript, scriptSize); // the script's own lines, none of the page's
}

// Lines the page file does not have, and a document without a page, map to none.
void tst_PageLineMap::outsideThePage()
{
    const PageLineMap map(QStringLiteral("<html><body>x</body></html>"));
    QCOMPARE(map.documentLine(0), 0);
    QCOMPARE(map.documentLine(-3), 0);
    QCOMPARE(map.documentLine(1), 1);
    QCOMPARE(
        PageLineMap(QStringLiteral("<CsoundSynthesizer>\n</CsoundSynthesizer>\n")).documentLine(1),
        0);
    QCOMPARE(PageLineMap().documentLine(1), 0);
}

QTEST_APPLESS_MAIN(tst_PageLineMap)
#include "tst_pagelinemap.moc"
