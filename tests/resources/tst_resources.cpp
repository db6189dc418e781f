/*
 * Reads the icons, images, documents, Python scripts and PDF guides built into the program through
 * their ":/" resource paths, and checks that they are present and have the expected content.
 * IconNames supplies the icon sets, the file names and the icon paths, so most icon and image
 * tests take their rows from its lists. Two pixel helpers, one for coverage and one for lightness,
 * turn "not blank" and "dark enough" into numbers. The sheet scripts are copied out to a temporary
 * folder and run by python3, and their output file is compared byte for byte.
 */
#include "base/iconnames.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Every icon and image the program names must be compiled in, readable and not blank.
class tst_Resources : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void themeIconLoads_data();
    void themeIconLoads();
    void iconSetHoldsExactlyTheNamedFiles_data();
    void iconSetHoldsExactlyTheNamedFiles();
    void darkSetIsLighterThanLightSet();
    void themeIconPath();
    void imageLoads_data();
    void imageLoads();
    void splashScreenSize();
    void defaultDocument();
    void builtInDocuments_data();
    void builtInDocuments();
    void sheetScript_data();
    void sheetScript();
    void quickReference();
};

// The share of pixels that are not fully transparent.
static double opaqueShare(const QImage &image)
{
    // In ARGB32 the alpha of a pixel can be read the same way whatever format the file was stored
    // in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qsizetype opaque = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                ++opaque;
    // Without the casts this would be an integer division, 0 for anything short of full cover. An
    // image of 20 x 20 with 100 visible pixels gives 0.25. An image without pixels gives 0 / 0, a
    // NaN, which fails the comparisons made with it.
    return double(opaque) / double(argb.width() * argb.height());
}

// The mean lightness (0-255) of the pixels that are at least half opaque.
static double meanLightness(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Faint edge pixels from antialiasing are left out, so the mean follows the solid
            // strokes. QColor(pixel) drops the alpha, so a half transparent pixel counts as much
            // as an opaque one.
            if (qAlpha(pixel) >= 128) {
                sum += QColor(pixel).lightness();
                ++count;
            }
        }
    // -1 lies outside the 0-255 range, so a caller can tell "nothing to measure", as with an image
    // that did not load, from black.
    return count ? sum / count : -1;
}

void tst_Resources::themeIconLoads_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &set : IconNames::iconSets())
        for (const QString &name : IconNames::allThemeIcons()) {
            // The full path serves as row name too, so a failure names both the set and the file.
            const QString path = IconNames::themeIconPath(set, name);
            QTest::newRow(qPrintable(path)) << path;
        }
}

void tst_Resources::themeIconLoads()
{
    QFETCH(QString, path);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QPixmap pixmap(path);
    // The file exists at this point, so a null pixmap means that it could not be decoded.
    QVERIFY2(!pixmap.isNull(), qPrintable(path));
    QVERIFY(pixmap.width() >= 16 && pixmap.height() >= 16);
    const double share = opaqueShare(pixmap.toImage());
    // The upper bound demands at least one fully transparent pixel: an icon with a filled
    // background fails. The lower one rejects near-blank images. At 16 x 16, 7 visible pixels of
    // 256 (0.027) fail and 8 (0.031) pass.
    QVERIFY2(share > 0.03 && share < 1.0,
             qPrintable(QStringLiteral("%1: %2").arg(path).arg(share)));

    // The way actions take it: an icon that renders at the tool bar's size.
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    // Building an icon from a path does not prove that it can be drawn; asking for a pixmap makes
    // it render.
    QVERIFY(!icon.pixmap(20, 20).isNull());
}

void tst_Resources::iconSetHoldsExactlyTheNamedFiles_data()
{
    QTest::addColumn<QString>("set");
    for (const QString &set : IconNames::iconSets())
        QTest::newRow(qPrintable(set)) << set;
}

void tst_Resources::iconSetHoldsExactlyTheNamedFiles()
{
    QFETCH(QString, set);
    QStringList expected = IconNames::allThemeIcons();
    // The directory listing comes sorted by name, and QCOMPARE compares lists item by item, so the
    // expected names need the same order. A missing file, an extra file or a name listed twice
    // then makes the test fail.
    expected.sort();
    const QStringList present =
        QDir(QStringLiteral(":/themes/") + set).entryList(QDir::Files, QDir::Name);
    QCOMPARE(present, expected);
    // "About" keeps an empty icon: no set may hold its file.
    QVERIFY(!QFile::exists(IconNames::themeIconPath(set, QStringLiteral("about.png"))));
}

void tst_Resources::darkSetIsLighterThanLightSet()
{
    // Monochrome icons are drawn dark for light themes and light for dark themes.
    for (const QString &name : {QStringLiteral("media-play.png"), QStringLiteral("render.svg"),
                                QStringLiteral("browse-prev.png")}) {
        const double light = meanLightness(QImage(IconNames::themeIconPath("breeze", name)));
        const double dark = meanLightness(QImage(IconNames::themeIconPath("breeze-dark", name)));
        // The lower bound catches the -1 of an image that did not load, which would otherwise pass
        // as very dark. The dark set needs no such check, as -1 already fails "> 180".
        QVERIFY2(light >= 0 && light < 100, qPrintable(name));
        QVERIFY2(dark > 180, qPrintable(name));
    }
}

void tst_Resources::themeIconPath()
{
    QCOMPARE(IconNames::themeIconPath("breeze", "media-play.png"),
             QStringLiteral(":/themes/breeze/media-play.png"));
    QCOMPARE(IconNames::themeIconPath("breeze-dark", "hearing.svg"),
             QStringLiteral(":/themes/breeze-dark/hearing.svg"));
    QVERIFY(IconNames::actionIcons().contains("media-play.png"));
    QVERIFY(!IconNames::allThemeIcons().contains("about.png"));
    // A name listed twice would add two rows for one path and break the comparison with the
    // directory listing.
    QCOMPARE(IconNames::allThemeIcons().count("edit-find.png"), 1);
}

void tst_Resources::imageLoads_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &name : IconNames::images())
        QTest::newRow(qPrintable(name)) << QStringLiteral(":/images/") + name;
}

void tst_Resources::imageLoads()
{
    QFETCH(QString, path);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QPixmap pixmap(path);
    QVERIFY2(!pixmap.isNull(), qPrintable(path));
    // There is no upper bound here, unlike for the icons: an image may fill its whole area, as the
    // splash screen does.
    QVERIFY(opaqueShare(pixmap.toImage()) > 0.03);
}

void tst_Resources::splashScreenSize()
{
    // The start-up writes the version in white along the bottom: the image must be opaque
    // and dark there.
    const QImage splash(QStringLiteral(":/images/splashscreen.png"));
    // The size comes first because the strip measured below is given in fixed coordinates.
    QCOMPARE(splash.size(), QSize(640, 400));
    QCOMPARE(opaqueShare(splash), 1.0);
    // The strip is the bottom 40 rows, 360 to 399. The check before it proved each pixel visible.
    QVERIFY(meanLightness(splash.copy(0, 360, 640, 40)) < 80);
}

void tst_Resources::defaultDocument()
{
    QFile file(QStringLiteral(":/default.csd"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so a changed line ending or a missing last newline fails too.
    QCOMPARE(file.readAll(), QByteArray("<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n"
                                        "<CsInstruments>\n</CsInstruments>\n<CsScore>\n</CsScore>\n"
                                        "</CsoundSynthesizer>\n"));
}

void tst_Resources::builtInDocuments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("hasPanel");
    QTest::newRow("audio test") << QStringLiteral(":/AudioMidiTest.csd") << true;
    QTest::newRow("example") << QStringLiteral(":/examples/hello.csd") << false;
}

void tst_Resources::builtInDocuments()
{
    QFETCH(QString, path);
    QFETCH(bool, hasPanel);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("<CsoundSynthesizer>\n"));
    QVERIFY(text.contains("</CsInstruments>") && text.contains("</CsScore>"));
    QVERIFY(!text.contains('\r'));
    // A document with a panel must hold the opening tag and end with the closing one, apart from
    // trailing white space. For hasPanel false it is enough that one of the two does not hold.
    QCOMPARE(text.contains("<bsbPanel>") && text.trimmed().endsWith("</bsbPanel>"), hasPanel);
}

// The data module the event sheet writes for a sheet of three events, five columns each.
static QByteArray sheetData(int row, int col, int numRows, int numCols,
                            const QByteArray &dataAll = "[ [ 'i', 1, 2, 1, 440 ],\n"
                                                        "[ 'i', 1, 0, 0.5, 8.09 ],\n"
                                                        "[ 'i', 1, 1, 1, 'x' ] ]")
{
    // The result is Python source, one assignment to a line. Rows and columns count from 0, and
    // the totals stay 3 and 5 whatever dataAll holds, so a caller passing its own data keeps three
    // rows in it, empty ones included.
    return "row = " + QByteArray::number(row) + "\ncol = " + QByteArray::number(col)
           + "\nnum_rows = " + QByteArray::number(numRows) + "\nnum_cols = "
           + QByteArray::number(numCols) + "\ntotal_rows = 3\ntotal_cols = 5\ndata_all = " + dataAll
           + "\nout_filename = 'vornsheet_out_data.txt'\n";
}

void tst_Resources::sheetScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output"); // empty: no output file, the sheet stays as it is

    // The selection is column 4 of rows 0 and 1. 440 Hz is MIDI note 69, and 8.09 is read as a
    // frequency as well: 69 + 12 * log2(8.09 / 440) = -0.1826. The output starts with a line
    // giving the row, column and size of the block to fill.
    QTest::newRow("cps2mid") << "Conversion/cps2mid.py" << sheetData(0, 4, 2, 1) << 0
                             << QByteArray("__@ 0 4 2 1\n69\n-0.1826\n");
    QTest::newRow("mid2cps") << "Conversion/mid2cps.py"
                             << sheetData(0, 0, 1, 2, "[ [ 69, 60 ],\n[  ],\n[  ] ]") << 0
                             << QByteArray("__@ 0 0 1 2\n440 261.6255653\n");
    // 440 Hz lies nine semitones above middle C (8.00), hence 8.09. 8.09 Hz is MIDI note -0.1826,
    // which is 11.8174 semitones above 2.00, hence 2.118174. The text cell comes back unchanged.
    QTest::newRow("cps2pch keeps text") << "Conversion/cps2pch.py" << sheetData(0, 4, 3, 1) << 0
                                        << QByteArray("__@ 0 4 3 1\n8.09\n2.118174\nx\n");
    QTest::newRow("pch2cps") << "Conversion/pch2cps.py" << sheetData(1, 4, 1, 1) << 0
                             << QByteArray("__@ 1 4 1 1\n440\n");
    // Without a selection a conversion ends normally and writes no file.
    QTest::newRow("conversion without selection")
        << "Conversion/cps2mid.py" << sheetData(999999, 999999, -999999, -999999) << 0
        << QByteArray();
    // The same numbers as in the row above, but this script then takes the whole sheet, so its
    // header says 0 0 3 5. The starts in column 2 are 2, 0 and 1, so the rows come out in the
    // order 1, 2, 0.
    QTest::newRow("sort whole sheet by start")
        << "sort_by_start.py" << sheetData(999999, 999999, -999999, -999999) << 0
        << QByteArray("__@ 0 0 3 5\ni 1 0 0.5 8.09\ni 1 1 1 x\n"
                      "i 1 2 1 440\n");
    // One column is selected, yet whole rows of five cells come back: the first event three times,
    // its start rising from 2 to 4.
    QTest::newRow("produce score")
        << "produce_score.py" << sheetData(0, 0, 3, 1) << 0
        << QByteArray("__@ 0 0 3 5\ni 1 2 1 440\ni 1 3 1 440\ni 1 4 1 440\n");
    QTest::newRow("fill text") << "fill_text.py" << sheetData(0, 3, 2, 2) << 0
                               << QByteArray("__@ 0 3 2 2\n1 1\n1 1\n");
    // After C++ unescaping, the first cell reads 'a\'b\\c' in Python, which is the text a'b\c.
    // Python 3 rejects 007 as a literal, so this data does not load as an ordinary module; the row
    // still expects 7.
    QTest::newRow("python test echoes quoted text")
        << "Tests/python_test.py"
        << sheetData(0, 0, 1, 3, "[ [ 'a\\'b\\\\c', 007, nan ],\n[  ],\n[  ] ]") << 0
        << QByteArray("__@ 0 0 1 3\na'b\\c 7 nan\n");
    QTest::newRow("empty cell inside a row fails")
        << "Tests/python_test.py" << sheetData(0, 0, 1, 3, "[ [ 1, '', 2 ],\n[  ],\n[  ] ]") << 1
        << QByteArray();
}

// Runs a built-in sheet script the way the event sheet does: the support module, the script
// and the data module side by side in a fresh directory.
void tst_Resources::sheetScript()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, data);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 not found");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only the last part of the path is kept: "Conversion/cps2mid.py" becomes "cps2mid.py", so the
    // script lands beside the modules. Python looks for imports in the folder of the script it
    // runs.
    const QString scriptName = script.section('/', -1);
    QVERIFY(QFile::copy(QStringLiteral(":/python/vornsheet.py"), dir.filePath("vornsheet.py")));
    QVERIFY(QFile::copy(QStringLiteral(":/python/") + script, dir.filePath(scriptName)));
    QFile dataFile(dir.filePath("vornsheet_data.py"));
    QVERIFY(dataFile.open(QIODevice::WriteOnly));
    dataFile.write(data);
    // Closing flushes the buffered bytes; before that, the Python process could find the file
    // empty or cut short.
    dataFile.close();

    QProcess process;
    // Both the relative script name and the relative out_filename in the data are resolved against
    // this folder.
    process.setWorkingDirectory(dir.path());
    process.start(python, {scriptName});
    // Also false when python3 could not be started.
    QVERIFY(process.waitForFinished(20000));
    const QByteArray errors = process.readAllStandardError();
    QCOMPARE(process.exitCode(), exitCode);
    // A run that succeeds must be silent on standard error, so even a warning fails it. A run
    // expected to fail may print there.
    if (exitCode == 0)
        QVERIFY2(errors.isEmpty(), errors.constData());

    QFile out(dir.filePath("vornsheet_out_data.txt"));
    if (output.isEmpty()) {
        QVERIFY(!out.exists());
        return;
    }
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), output);
}

void tst_Resources::quickReference()
{
    // The language-neutral guide and the translated ones.
    const std::pair<const char *, const char *> guides[] = {{"", "(Tonelith Quick Reference) Tj"},
                                                            {"-de", "(Tonelith Kurzreferenz) Tj"},
                                                            {"-es", "(Tonelith: referencia r"},
                                                            {"-fr", "(Tonelith : aide-m"},
                                                            {"-it", "(Tonelith: guida rapida) Tj"}};
    // The Spanish and French titles stop inside a word; what follows them is not checked.
    for (const auto &[code, title] : guides) {
        QFile file(QStringLiteral(":/doc/Tonelith Quick Reference%1.pdf").arg(QLatin1String(code)));
        QVERIFY2(file.open(QIODevice::ReadOnly), code);
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-1."));
        // A file cut off at its end fails here.
        QVERIFY(pdf.endsWith("%%EOF\n"));
        // The search runs over the raw bytes, so it finds the title only where the page content is
        // stored uncompressed. Tj is the PDF operator that shows the text before it.
        QVERIFY2(pdf.contains(title), code);
    }
}

// QPixmap and QIcon need a GUI application object, which this macro creates before the tests run.
// The .moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_Resources)
#include "tst_resources.moc"
