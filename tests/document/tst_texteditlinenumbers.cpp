/*
 * Tests the gutter of line numbers beside a text editor: its place and width, the list of debug
 * markers and what it paints. init() shows the editor in a window; the geometry tests compare
 * rectangles, while the paint tests draw the gutter with gutterImage() and look for a colour with
 * hasColour(). The last test instead gathers the regions of the gutter's paint events to see which
 * rows an edit repaints. Marker lines count from 1, the lines in the repaint test from 0.
 */
#include "document/linenumberarea.h"
#include "document/texteditlinenumbers.h"
#include "tests/testing.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

class tst_TextEditLineNumbers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsHiddenWithTheLeftMargin();
    void showingAndHidingMovesTheMargin();
    void gutterFollowsTheResize();
    void debugMarkers_data();
    void debugMarkers();
    void paintsNumbersOnlyWhenVisible();
    void paintsMarkersAndTheCurrentLine();
    void topBlockAboveTheGutterIsNotDrawn();
    void wrappedTopBlockShowsNoNumberOnceItsFirstLineIsAbove();
    void repaintsTheNumbersBesideAnEdit_data();
    void repaintsTheNumbersBesideAnEdit();

private:
    /// Distance between the editor's contents and its text viewport.
    int textLeftMargin() const
    {
        // Both rectangles are in the editor's coordinates, so the difference is the viewport
        // margin without the frame: 6 without the gutter, its width plus 6 with it.
        return m_editor->viewport()->geometry().left() - m_editor->contentsRect().left();
    }
    /// The gutter's pixels as painted now.
    QImage gutterImage() const;
    /// Whether a pixel of the image is close to the colour.
    static bool hasColour(const QImage &image, const QColor &colour);

    std::unique_ptr<TextEditLineNumbers> m_editor;
};

using IntList = QList<int>;

namespace {

// Gathers the regions a widget repaints.
class PaintedRegion : public QObject
{
public:
    // The filter needs no removal by hand: Qt drops it from the widget when this object is
    // destroyed.
    explicit PaintedRegion(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    // Sum of the painted regions in the widget's coordinates; it grows until a test empties it.
    QRegion region;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        // False passes the event on; returning true would swallow the paint event and the widget
        // would stay unpainted.
        return false;
    }

private:
    QWidget *m_widget;
};

} // namespace

// The window is exposed before each test, since the paint and focus tests need it. The size
// matters: a resize to the same size sends no resize event, so tests that need one go to 401 by
// 300.
void tst_TextEditLineNumbers::init()
{
    m_editor = std::make_unique<TextEditLineNumbers>();
    m_editor->resize(400, 300);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
}

void tst_TextEditLineNumbers::cleanup()
{
    m_editor.reset();
}

// Draws the gutter at once, without waiting for a paint event. The image starts transparent and
// the window background is left out, so a pixel that the gutter did not paint keeps alpha 0.
QImage tst_TextEditLineNumbers::gutterImage() const
{
    LineNumberArea *area = m_editor->getLineArea();
    QImage image(area->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    area->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    return image;
}

// A pixel matches when red, green and blue each differ by less than 40, which leaves room for
// smoothed edges. The alpha test is needed for black: an unpainted pixel reads as 0, 0, 0 too.
bool tst_TextEditLineNumbers::hasColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 40
                && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40)
                return true;
        }
    }
    return false;
}

void tst_TextEditLineNumbers::startsHiddenWithTheLeftMargin()
{
    QVERIFY(!m_editor->isLineAreaVisible());
    QCOMPARE(textLeftMargin(), 6);
    QVERIFY(m_editor->getDebugLines().isEmpty());
    // -1 stands for no current debug line; setting it again later removes the arrow.
    QCOMPARE(m_editor->getLineArea()->currentDebugLine, -1);
    QCOMPARE(m_editor->getLineArea()->parentWidget(), m_editor.get());
}

void tst_TextEditLineNumbers::showingAndHidingMovesTheMargin()
{
    const int nine = QFontMetrics(m_editor->font()).horizontalAdvance(QLatin1Char('9'));
    // The result is cut to whole pixels: with a "9" that is 7 pixels wide, 0.8 * 7 * 4 + 16 is
    // 38.4, so the width is 38 and the margin with the gutter 44.
    const int width = int(0.8 * nine * 4 + 16);
    QCOMPARE(m_editor->getAreaWidth(), width);

    m_editor->setLineAreaVisible(true);
    QCOMPARE(textLeftMargin(), width + 6);
    m_editor->setLineAreaVisible(false);
    QCOMPARE(textLeftMargin(), 6);
    // Shown a second time to see that the margin is set anew and not added up.
    m_editor->setLineAreaVisible(true);
    QCOMPARE(textLeftMargin(), width + 6);
}

void tst_TextEditLineNumbers::gutterFollowsTheResize()
{
    m_editor->setLineAreaVisible(true);
    m_editor->show();
    m_editor->resize(500, 250);
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    const QRect contents = m_editor->contentsRect();
    // The gutter starts at the inner corner of the frame and takes the full height; the other 6
    // pixels of the margin lie between it and the text.
    QCOMPARE(m_editor->getLineArea()->geometry(),
             QRect(contents.left(), contents.top(), m_editor->getAreaWidth(), contents.height()));
}

void tst_TextEditLineNumbers::debugMarkers_data()
{
    // The markers form a list, not a set: a line marked twice is held twice and one unmark takes
    // away one entry, so {5, 5} less 5 leaves {5}. The order of marking is kept, without sorting.
    QTest::addColumn<IntList>("mark");
    QTest::addColumn<IntList>("unmark");
    QTest::addColumn<IntList>("expected");
    QTest::addColumn<QString>("log"); // expected debug line, or empty
    // clang-format off
    QTest::addRow("marked twice, unmarked once") << IntList{5, 5} << IntList{5} << IntList{5} << "";
    QTest::addRow("order of marking kept") << IntList{9, 2, 4} << IntList{2} << IntList{9, 4} << "";
    QTest::addRow("unmarking a line without marker")
        << IntList{5} << IntList{7} << IntList{5}
        << "TextEditLineNumbers::unmarkDebugLine no marker at line 7";
    // clang-format on
}

void tst_TextEditLineNumbers::debugMarkers()
{
    QFETCH(IntList, mark);
    QFETCH(IntList, unmark);
    QFETCH(IntList, expected);
    QFETCH(QString, log);
    // Must come before the calls that log. The test also fails when the announced message does not
    // appear, so this checks the log line as well as hiding it.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
    for (int line : mark)
        m_editor->markDebugLine(line);
    for (int line : unmark)
        m_editor->unmarkDebugLine(line);
    QCOMPARE(m_editor->getDebugLines(), expected);
    QCOMPARE(m_editor->getLineArea()->debugLines, expected); // the gutter's copy
}

void tst_TextEditLineNumbers::paintsNumbersOnlyWhenVisible()
{
    m_editor->setPlainText("a\nb\nc");
    m_editor->setLineAreaColors(Qt::black, Qt::blue);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));

    m_editor->setLineAreaVisible(true);
    m_editor->resize(401, 300); // the gutter takes its place at the next resize
    QImage image = gutterImage();
    QVERIFY(hasColour(image, Qt::blue));
    QVERIFY(hasColour(image, Qt::black));

    // Hiding needs no resize to take effect: the next image has neither colour.
    m_editor->setLineAreaVisible(false);
    image = gutterImage();
    QVERIFY(!hasColour(image, Qt::blue));
    QVERIFY(!hasColour(image, Qt::black));
}

void tst_TextEditLineNumbers::paintsMarkersAndTheCurrentLine()
{
    m_editor->setPlainText("instr 1\nendin");
    m_editor->setLineAreaColors(Qt::black, Qt::blue);
    m_editor->setLineAreaVisible(true);
    m_editor->show();
    m_editor->resize(401, 300);
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    // No red before the marker is set, so red found later comes from the marker.
    QVERIFY(!hasColour(gutterImage(), Qt::red));

    m_editor->markDebugLine(1);
    QVERIFY(hasColour(gutterImage(), Qt::red));
    m_editor->unmarkDebugLine(1);
    QVERIFY(!hasColour(gutterImage(), Qt::red));

    // Black and blue cannot be taken for this green: their green part is 0 and differs by 150.
    const QColor arrow(0, 150, 0);
    QVERIFY(!hasColour(gutterImage(), arrow));
    m_editor->setCurrentDebugLine(2);
    QVERIFY(hasColour(gutterImage(), arrow));
    m_editor->setCurrentDebugLine(-1);
    QVERIFY(!hasColour(gutterImage(), arrow));
}

void tst_TextEditLineNumbers::topBlockAboveTheGutterIsNotDrawn()
{
    // Many lines, scrolled by one line (the editor scrolls by lines): the first line's
    // baseline is above the gutter, so its marker is not drawn, while the third line's is.
    QStringList lines;
    // 200 lines are far more than 300 pixels can hold, so the scroll bar has room to move.
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    m_editor->setPlainText(lines.join('\n'));
    m_editor->setLineAreaColors(Qt::black, Qt::blue);
    m_editor->setLineAreaVisible(true);
    m_editor->show();
    m_editor->resize(401, 300);
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    m_editor->verticalScrollBar()->setValue(1);

    m_editor->markDebugLine(1);
    QVERIFY(!hasColour(gutterImage(), Qt::red));
    m_editor->markDebugLine(3);
    QVERIFY(hasColour(gutterImage(), Qt::red));
}

void tst_TextEditLineNumbers::wrappedTopBlockShowsNoNumberOnceItsFirstLineIsAbove()
{
    // The first line wraps over many visual lines; scrolled by one visual line, the view
    // starts inside it. Its number belongs on its first visual line, now above the gutter.
    QStringList lines = {QString("word ").repeated(200)};
    for (int i = 0; i < 50; ++i)
        lines << QString::number(i);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setPlainText(lines.join('\n'));
    m_editor->setLineAreaColors(Qt::black, Qt::blue);
    m_editor->setLineAreaVisible(true);
    m_editor->resize(401, 300);
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    // The wait makes sure that the first line really covers several visual lines; if it had one
    // only, a scroll step of 1 would move past it.
    QTRY_VERIFY(m_editor->document()->firstBlock().layout()->lineCount() > 3);
    m_editor->verticalScrollBar()->setValue(1);

    m_editor->markDebugLine(1);
    QVERIFY(!hasColour(gutterImage(), Qt::red));
    m_editor->markDebugLine(2);
    QVERIFY(hasColour(gutterImage(), Qt::red));
}

void tst_TextEditLineNumbers::repaintsTheNumbersBesideAnEdit_data()
{
    QTest::addColumn<int>("line");      // the line typed in (0-based)
    QTest::addColumn<QString>("typed"); // "\n" moves the cursor down a line instead
    QTest::addColumn<IntList>("repainted");
    QTest::addColumn<IntList>("untouched");
    // clang-format off
    QTest::addRow("a letter: its own line")        << 2 << "x" << IntList{2} << IntList{8};
    QTest::addRow("a wrap moves the lines below") << 2 << QString("word ").repeated(30)
                                                  << IntList{2, 3, 8} << IntList{};
    QTest::addRow("the bold number moves")        << 2 << "\n" << IntList{2, 3} << IntList{};
    // clang-format on
}

void tst_TextEditLineNumbers::repaintsTheNumbersBesideAnEdit()
{
    QFETCH(int, line);
    QFETCH(QString, typed);
    QFETCH(IntList, repainted);
    QFETCH(IntList, untouched);
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("line %1").arg(i);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setPlainText(lines.join('\n'));
    m_editor->setLineAreaVisible(true);
    m_editor->resize(401, 300);
    m_editor->setFocus();
    QTextCursor cursor(m_editor->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock);
    m_editor->setTextCursor(cursor);
    // The gutter beside a line's first row, in the gutter's coordinates (the viewport's).
    const auto gutterOf = [this](int number) {
        // Measured at the moment of the call, so after an edit it tells where the line stands now.
        const QRect row =
            m_editor->cursorRect(QTextCursor(m_editor->document()->findBlockByNumber(number)));
        // One pixel is left off at the top and the bottom, so that a repaint touching the border
        // from the next row does not count: a row 17 high at 34 gives 35 to 49. At least one pixel
        // stays, as an empty rectangle would intersect nothing.
        return QRect(0, row.top() + 1, m_editor->getLineArea()->width(), qMax(1, row.height() - 2));
    };
    // Shown once whole, before the edit.
    PaintedRegion painted(m_editor->getLineArea());
    QTRY_VERIFY_WITH_TIMEOUT(painted.region.contains(gutterOf(9)), waitLimitMs);
    // Events still queued from the setup are delivered before the region is emptied, so that their
    // repaints are not put down to the edit.
    QCoreApplication::sendPostedEvents();
    painted.region = QRegion();

    if (typed == QLatin1String("\n"))
        QTest::keyClick(m_editor.get(), Qt::Key_Down);
    else
        QTest::keyClicks(m_editor.get(), typed);
    for (const int number : repainted) {
        // The macro evaluates its condition again at each try, and gutterOf() with it, so a layout
        // that settles late is still followed.
        QTRY_VERIFY2_WITH_TIMEOUT(painted.region.contains(gutterOf(number)),
                                  qPrintable(QStringLiteral("line %1").arg(number)), waitLimitMs);
    }
    // Checked after the waits above: the repaint of the edited line has arrived by then, and a
    // region painted along with it is already in the sum.
    for (const int number : untouched)
        QVERIFY2(!painted.region.intersects(gutterOf(number)),
                 qPrintable(QStringLiteral("line %1").arg(number)));
}

QTEST_MAIN(tst_TextEditLineNumbers)
#include "tst_texteditlinenumbers.moc"
