// Parameter mode of the editor view (Tab and Backtab walk the arguments of a line) and the
// hover box that shows the opcode's syntax above the cursor.

#include "document/hoverwidget.h"

#include "document/documentview.h"
#include "document/mysyntaxmenu.h"
#include "document/texteditlinenumbers.h"
#include "language/opentryparser.h"
#include "tests/testing.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

namespace {

// Drives a real, shown DocumentView with simulated keys and clicks and checks two connected
// features: the walk over a line's arguments in parameter mode, and the hover box with the
// opcode's syntax. Each test gets a fresh parser and view from init(). Most then set a text, place
// the cursor and send keys to the main editor, comparing the selection, the plain text and the
// box's geometry; a few set hoverText and call updateHoverText() directly to test the box alone.
// The last test also saves pictures of the view for a person to look at.
const QString catalogueFile = fixture(QStringLiteral("opcodes-completion.xml"));

// Makes members that the tests need reachable through using-declarations, without changing any
// behaviour of the view. The parser is passed as a raw pointer, so the fixture keeps it alive for
// as long as the view.
class TestView : public DocumentView
{
public:
    explicit TestView(OpEntryParser *parser)
        : DocumentView(nullptr, parser)
    {}
    using DocumentView::hoverLabel;
    using DocumentView::hoverText;
    using DocumentView::hoverWidget;
    using DocumentView::mainEditor;
    using DocumentView::syntaxMenu;
};

/// The folder for the look images: $TONELITH_LOOKS when set (to keep and view them), else a
/// temporary folder.
QString looksFolder(QTemporaryDir &temporary)
{
    const QString kept = qEnvironmentVariable("TONELITH_LOOKS");
    // mkpath() creates missing parent folders too. If the variable is unset or the folder can't be
    // created, the temporary folder is used, so the test still runs.
    if (!kept.isEmpty() && QDir().mkpath(kept))
        return kept;
    // QTemporaryDir removes its folder when it is destroyed, so the caller's object must outlive
    // the use of this path.
    return temporary.path();
}

} // namespace

// Qt Test runs the private slots as tests, apart from init() and cleanup(), which it calls around
// each test function and each data row, and walk_data(), which supplies the rows for walk().
class tst_HoverWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void walk_data();
    void walk();
    void tabOnAnEmptyLine();
    void hoverBox();
    void everyOccurrenceBold();
    void wideSyntaxFitsTheView();
    void escapeLeavesTheMode();
    void returnDropsUnfilledArguments();
    void clickHidesTheBox();
    void boxBelowTheFirstLine();
    void commaAndBlankShowTheHint();
    void savedLooks();

private:
    /// Puts `text` into the main editor with the cursor at `position` and parameter mode on.
    void start(const QString &text, int position);

    std::unique_ptr<OpEntryParser> m_parser;
    // Declared after the parser, so that it is also destroyed before it if cleanup() did not run.
    std::unique_ptr<TestView> m_view;
};

void tst_HoverWidget::init()
{
    m_parser = std::make_unique<OpEntryParser>(catalogueFile);
    m_view = std::make_unique<TestView>(m_parser.get());
    m_view->resize(700, 400);
    m_view->show();
    // Visibility, cursor rectangles and box positions are checked later, so the window must really
    // be on screen before a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void tst_HoverWidget::cleanup()
{
    // The view goes first because it was built with a raw pointer to the parser.
    m_view.reset();
    m_parser.reset();
}

// `position` counts characters from the start of the whole document, with a line break as one. The
// mode is toggled, not set, so it must be off on entry; init() supplies a new view for each test.
// A failing QVERIFY here returns from this helper alone, and the calling test goes on.
void tst_HoverWidget::start(const QString &text, int position)
{
    m_view->mainEditor->setPlainText(text);
    QTextCursor cursor(m_view->mainEditor->document());
    cursor.setPosition(position);
    m_view->mainEditor->setTextCursor(cursor);
    m_view->toggleParameterMode();
    QVERIFY(m_view->mainEditor->parameterMode);
}

// Each row gives a line, the cursor's start, the keys and the selection expected after each key,
// so `selected` has one entry per key. Repeated entries at the end of a list show that the walk
// stops at the first or last argument and does not wrap round. Quotes round a string are not part
// of its selection.
void tst_HoverWidget::walk_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("keys"); // ">" Tab, "<" Backtab
    QTest::addColumn<QStringList>("selected");
    const QString line = QStringLiteral("aout oscil 0.5, \"my file.wav\", 1");
    // clang-format off
    QTest::addRow("tab from the start") << line << 0 << ">>>>>"
        << QStringList{"0.5", "my file.wav", "1", "1", "1"};
    // Five Tabs reach "1" on the third and stay there. The five Backtabs then pass the string and
    // 0.5, skip the opcode and stay on the output "aout".
    QTest::addRow("backtab from the end") << line << 0 << ">>>>><<<<<"
        << QStringList{"0.5", "my file.wav", "1", "1", "1",
                       "my file.wav", "0.5", "aout", "aout", "aout"};
    QTest::addRow("whole numbers and expressions") << "a1 oscil -1, kcps*2" << 0 << ">>>"
        << QStringList{"-1", "kcps*2", "kcps*2"};
    QTest::addRow("tabs and blank runs") << "a1\toscil   0.5,\t\t440" << 0 << ">>>"
        << QStringList{"0.5", "440", "440"};
    // Position 3 is the "=" sign. The walk passes over the opcode and the brackets, so "ifn" is
    // selected without them.
    QTest::addRow("brackets") << "a1 = oscil(0.5, [ifn])" << 3 << ">>>"
        << QStringList{"0.5", "ifn", "ifn"};
    // The backslash that ends the line is not an argument, so further Tabs stay on 0.5.
    QTest::addRow("final backslash") << "a1 oscil 0.5, \\" << 0 << ">>>"
        << QStringList{"0.5", "0.5", "0.5"};
    QTest::addRow("unterminated string") << "prints \"abc def" << 0 << ">"
        << QStringList{"abc def"};
    // The line has 11 characters, so the cursor starts behind "x" and Backtab goes to what stands
    // before it. The quote has no partner, so the selection is the word "def", not "abc def".
    QTest::addRow("a quote left open") << "abc def\", x" << 11 << "<"
        << QStringList{"def"};
    // The opcode the arguments go to is none of them: typing there must not replace it.
    QTest::addRow("string after the opcode") << "kamp oscil \"amp\"" << 0 << ">><<"
        << QStringList{"amp", "amp", "kamp", "kamp"};
    // With no output in front of the opcode, Backtab has nothing further to go to and stays on the
    // first argument.
    QTest::addRow("opcode first on its line") << "out a1, a2" << 0 << ">><<<"
        << QStringList{"a1", "a2", "a1", "a1", "a1"};
    QTest::addRow("opcode name alone") << "kamp oscil" << 0 << "><"
        << QStringList{"kamp", "kamp"};
    QTest::addRow("opcode name inside a string is an argument") << "out \"oscil\", 1" << 0 << ">>"
        << QStringList{"oscil", "1"};
    QTest::addRow("escaped quote in a string") << "out \"a\\\" b\", 1" << 0 << ">>"
        << QStringList{"a\\\" b", "1"};
    QTest::addRow("not into the comment") << "a1 oscil 1, 2 ; kx ky" << 0 << ">>>"
        << QStringList{"1", "2", "2"};
    QTest::addRow("over a /* */ comment") << "a1 oscil /* kx */ 1" << 0 << ">>"
        << QStringList{"1", "1"};
    QTest::addRow("a {{ }} string") << "out {{a b}}" << 0 << ">>"
        << QStringList{"a b", "a b"};
    // clang-format on
}

void tst_HoverWidget::walk()
{
    QFETCH(QString, line);
    QFETCH(int, position);
    QFETCH(QString, keys);
    QFETCH(QStringList, selected);
    // A second line follows so that a walk running past the end of the first one would have
    // somewhere to go and be noticed.
    start(line + QStringLiteral("\nnext line"), position);
    QStringList seen;
    for (const QChar key : keys) {
        QTest::keyClick(m_view->mainEditor,
                        key == QLatin1Char('>') ? Qt::Key_Tab : Qt::Key_Backtab);
        seen << m_view->mainEditor->textCursor().selectedText();
        QCOMPARE(m_view->mainEditor->textCursor().blockNumber(), 0); // never the next line
    }
    QCOMPARE(seen, selected);
    // The walk inserts nothing.
    QCOMPARE(m_view->mainEditor->toPlainText(), line + QStringLiteral("\nnext line"));
}

void tst_HoverWidget::tabOnAnEmptyLine()
{
    // The first line has 13 characters, so its line break is at 13 and position 14 is the empty
    // second line.
    start(QStringLiteral("a1 oscil 1, 2\n\nnext"), 14);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Tab);
    const QTextCursor cursor = m_view->mainEditor->textCursor();
    QCOMPARE(cursor.blockNumber(), 0);
    QCOMPARE(cursor.position(), 13); // the end of the previous line
}

void tst_HoverWidget::hoverBox()
{
    // Four empty lines put the opcode on the fifth, which leaves room for the box above the
    // cursor.
    m_view->mainEditor->setPlainText(QStringLiteral("\n\n\n\naout oscil xamp, xcps"));
    m_view->mainEditor->moveCursor(QTextCursor::End); // the syntax line takes in "oscil"
    QCOMPARE(m_view->hoverText,
             QStringLiteral("ares oscil xamp, xcps[, ifn, iphs]<br />[ A simple oscillator. ]"));
    m_view->mainEditor->moveCursor(QTextCursor::StartOfBlock);
    m_view->toggleParameterMode();
    QTest::keyClick(m_view->mainEditor, Qt::Key_Tab); // past "oscil": no argument
    QCOMPARE(m_view->mainEditor->textCursor().selectedText(), QStringLiteral("xamp"));
    QVERIFY(m_view->hoverWidget->isVisible());
    QVERIFY(m_view->hoverLabel->text().contains(QStringLiteral("<b>xamp</b>")));
    // cursorRect() is relative to the viewport. Adding the viewport's position includes the
    // editor's margin, so the result can be compared with the box's geometry.
    const QRect cursor =
        m_view->mainEditor->cursorRect().translated(m_view->mainEditor->viewport()->pos());
    const QRect box = m_view->hoverWidget->geometry();
    // QRect::bottom() is the last pixel row inside the rectangle, so this means the box touches
    // the cursor's line with neither gap nor overlap.
    QCOMPARE(box.bottom(), cursor.top() - 1);
    QVERIFY(box.left() >= 0);
    QVERIFY(box.right() < m_view->width());
    QVERIFY(box.left() <= cursor.left()); // the argument stands above the cursor
}

void tst_HoverWidget::everyOccurrenceBold()
{
    m_view->hoverText = QStringLiteral("ares oscil xamp, xcps<br />[ a ]");
    m_view->updateHoverText(100, 200, QStringLiteral("a"));
    const QString text = m_view->hoverLabel->text();
    // The hover text holds three of the letter "a": in "ares", in "xamp" and alone in the
    // brackets. Each must be bold, including those inside longer words.
    QCOMPARE(text.count(QStringLiteral("<b>a</b>")), m_view->hoverText.count(QLatin1Char('a')));
    QVERIFY(m_view->hoverWidget->isVisible());
}

void tst_HoverWidget::wideSyntaxFitsTheView()
{
    m_view->resize(320, 300);
    // 246 characters of syntax, with long runs that have no blank to break at, are much wider than
    // the 320 pixel view. The positions tried are its left edge, its middle and near its right
    // edge.
    m_view->hoverText = QString(40, QLatin1Char('x')) + QStringLiteral(" kamp ")
                        + QString(200, QLatin1Char('y')) + QStringLiteral("<br />[ long ]");
    for (const int x : {0, 150, 300}) {
        m_view->updateHoverText(x, 250, QStringLiteral("kamp"));
        const QRect box = m_view->hoverWidget->geometry();
        QVERIFY2(box.width() <= m_view->width(), qPrintable(QString::number(box.width())));
        QVERIFY(box.left() >= 0);
        QVERIFY(box.left() + box.width() <= m_view->width());
        // The box still ends one pixel above the given y of 250, however its width was limited.
        QCOMPARE(box.bottom(), 249);
    }
}

void tst_HoverWidget::escapeLeavesTheMode()
{
    start(QStringLiteral("aout oscil 0.5, 440"), 0);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Tab); // "0.5", ending at 14
    QVERIFY(m_view->hoverWidget->isVisible());
    QTest::keyClick(m_view->mainEditor, Qt::Key_Escape);
    QVERIFY(!m_view->mainEditor->parameterMode);
    QCOMPARE(m_view->mainEditor->cursorWidth(), 1);
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());
    // Leaving the mode drops the selection and puts the cursor one character before the end of
    // "0.5", from 14 to 13.
    QCOMPARE(m_view->mainEditor->textCursor().position(), 13);
    QVERIFY(!m_view->hoverWidget->isVisible());
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("aout oscil 0.5, 440"));
}

void tst_HoverWidget::returnDropsUnfilledArguments()
{
    start(QStringLiteral("aout oscil xamp, xcps[, ifn, iphs]\nendin"), 0);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Tab);
    // The Tab left "xamp" selected, so typing replaces it.
    QTest::keyClicks(m_view->mainEditor, QStringLiteral("0.5"));
    QTest::keyClick(m_view->mainEditor, Qt::Key_Return);
    // Return removes the arguments not filled in, along with the comma and the optional part, then
    // breaks the line. The empty line is the new one, in front of the break that was already
    // there.
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("aout oscil 0.5\n\nendin"));
    QVERIFY(!m_view->mainEditor->parameterMode);
}

void tst_HoverWidget::clickHidesTheBox()
{
    m_view->hoverText = QStringLiteral("ares oscil xamp<br />[ x ]");
    // An empty argument name is passed, as the box needs no argument to show.
    m_view->updateHoverText(50, 100, QString());
    QVERIFY(m_view->hoverWidget->isVisible());
    QTest::mouseClick(m_view->hoverWidget, Qt::LeftButton);
    QVERIFY(!m_view->hoverWidget->isVisible());
}

void tst_HoverWidget::boxBelowTheFirstLine()
{
    // No room above the first line: the box goes below it rather than out of sight.
    start(QStringLiteral("aout oscil xamp, xcps"), 0);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Tab);
    QVERIFY(m_view->hoverWidget->isVisible());
    const QRect cursor =
        m_view->mainEditor->cursorRect().translated(m_view->mainEditor->viewport()->pos());
    const QRect box = m_view->hoverWidget->geometry();
    QVERIFY(box.top() >= 0);
    QVERIFY2(box.top() > cursor.top(),
             qPrintable(QStringLiteral("%1 %2").arg(box.top()).arg(cursor.top())));
}

void tst_HoverWidget::commaAndBlankShowTheHint()
{
    m_view->mainEditor->setPlainText(QStringLiteral("\n\n\n\n"));
    m_view->mainEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_view->mainEditor, QStringLiteral("aout oscil 0.5,"));
    // The comma alone does not bring the box; the blank after it does, and without parameter mode
    // being switched on.
    QVERIFY(!m_view->hoverWidget->isVisible());
    QTest::keyClick(m_view->mainEditor, Qt::Key_Space);
    QTRY_VERIFY(m_view->hoverWidget->isVisible());
    QVERIFY(m_view->hoverLabel->text().startsWith(QStringLiteral("ares oscil")));
    // Typing on hides it again.
    QTest::keyClicks(m_view->mainEditor, QStringLiteral("4"));
    QVERIFY(!m_view->hoverWidget->isVisible());
}

void tst_HoverWidget::savedLooks()
{
    // Declared before the folder and kept to the end of the test, since the pictures may be
    // written into it.
    QTemporaryDir temporary;
    const QDir folder(looksFolder(temporary));
    const QString orchestra = QStringLiteral("<CsInstruments>\n"
                                             "sr = 44100\n"
                                             "instr 1\n"
                                             "  kamp = 0.5\n"
                                             "  aout oscil xamp, 440\n"
                                             "  outs aout aout\n"
                                             "endin\n"
                                             "</CsInstruments>\n");

    // The completion popup after "osc", drawn where it stands over the view.
    m_view->mainEditor->setPlainText(orchestra);
    m_view->mainEditor->moveCursor(QTextCursor::End);
    // The text ends with a line break, so End is on an empty last line. Two steps up reach
    // "endin", and Return then opens a new line below it.
    m_view->mainEditor->moveCursor(QTextCursor::Up);
    m_view->mainEditor->moveCursor(QTextCursor::Up);
    m_view->mainEditor->moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClick(m_view->mainEditor, Qt::Key_Return);
    QTest::keyClicks(m_view->mainEditor, QStringLiteral("  a1 osc"));
    QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), 2000);
    // grab() renders the view and its child widgets. The popup is a separate window, so it is
    // painted in afterwards at its position mapped from the screen to the view.
    QImage popup = m_view->grab().toImage();
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&popup);
        const QPoint at = m_view->mapFromGlobal(m_view->syntaxMenu->pos());
        painter.drawPixmap(at, m_view->syntaxMenu->grab());
    }
    QVERIFY(popup.save(folder.filePath(QStringLiteral("completion-popup.png"))));
    // On a real display, also the screen as it stands (the popup is a window of its own).
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder.filePath(QStringLiteral("completion-popup-screen.png")));
    // The popup must be gone before the next part, which works with keys in the editor.
    m_view->syntaxMenu->hide();

    // Parameter mode on the oscillator line, its second argument selected.
    m_view->mainEditor->setPlainText(orchestra);
    // Block numbers start at 0, so 4 is the "aout oscil" line. As in hoverBox(), the cursor visits
    // the line's end before going back to its start.
    QTextCursor line(m_view->mainEditor->document()->findBlockByNumber(4));
    line.movePosition(QTextCursor::EndOfBlock);
    m_view->mainEditor->setTextCursor(line);
    m_view->mainEditor->moveCursor(QTextCursor::StartOfBlock);
    m_view->toggleParameterMode();
    // One Tab was enough in hoverBox(), where the cursor began on "aout". Here two blanks come
    // first, so a second Tab is needed to reach "xamp".
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(m_view->mainEditor, Qt::Key_Tab);
    QCOMPARE(m_view->mainEditor->textCursor().selectedText(), QStringLiteral("xamp"));
    QVERIFY(m_view->hoverWidget->isVisible());
    QVERIFY(m_view->hoverLabel->text().contains(QStringLiteral("<b>xamp</b>")));
    QVERIFY(m_view->grab().save(folder.filePath(QStringLiteral("parameter-mode.png"))));
    m_view->escapePressed();

    // Two error lines in the light and the dark theme.
    for (const char *theme : {"light", "dark"}) {
        // The theme is set first, because the text and background colours given to the view are
        // read from the highlighter's "default" format.
        m_view->getHighlighter()->setTheme(QLatin1String(theme));
        const QTextCharFormat format =
            m_view->getHighlighter()->getFormat(QStringLiteral("default"));
        m_view->setColors(format.foreground().color(), format.background().color());
        m_view->mainEditor->setPlainText(orchestra);
        m_view->markErrorLines({{3, QStringLiteral("error")}, {5, QStringLiteral("error")}});
        m_view->mainEditor->moveCursor(QTextCursor::Start); // both marks in sight
        const QImage image = m_view->grab().toImage();
        QVERIFY(image.save(
            folder.filePath(QStringLiteral("error-lines-%1.png").arg(QLatin1String(theme)))));
        // Takes the marks away so that the dark pass starts without those of the light one.
        m_view->unmarkErrorLines();
    }
}

// Supplies main() with an application object and runs the tests. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_HoverWidget)
#include "tst_hoverwidget.moc"
