// The completion popup of the editor view: when it opens, what it lists, its keys and what
// accepting an entry writes.

#include "document/mysyntaxmenu.h"

#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "language/opentryparser.h"
#include "tests/testing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

namespace {

const QString catalogueFile = fixture(QStringLiteral("opcodes-completion.xml"));
const QString committedCatalogueFile = fixture(QStringLiteral("../../resources/opcodes.xml"));

class TestView : public DocumentView
{
public:
    explicit TestView(OpEntryParser *parser)
        : DocumentView(nullptr, parser)
    {}
    using DocumentView::mainEditor;
    using DocumentView::orcContext;
    using DocumentView::syntaxMenu;
};

/// The popup's entries: texts, "-" for a separator.
QStringList entries(const MySyntaxMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

/// The entries' names: a text up to its first blank.
QStringList names(const MySyntaxMenu *menu)
{
    QStringList result;
    for (const QString &text : entries(menu))
        result << text.section(QLatin1Char(' '), 0, 0);
    return result;
}

} // namespace

class tst_MySyntaxMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensAfterTheDelay();
    void takesTheEditorsFontAndRoom_data();
    void takesTheEditorsFontAndRoom();
    void cancellingKeys_data();
    void cancellingKeys();
    void candidates_data();
    void candidates();
    void entryColumns();
    void documentWordListedOnce();
    void manyDocumentWordsListFirstOnes();
    void listFollowsTheText_data();
    void listFollowsTheText();
    void accepting_data();
    void accepting();
    void noPopupAfterAnInsertion();
    void shortcutsInsertNothing();
    void typingGoesOn();
    void committedCatalogue();
    void ownEditReportsTheChange();
    void orchestraEditorOfTheSplitView();
    void splitViewListFollowsTheOrchestra_data();
    void splitViewListFollowsTheOrchestra();
    void typedAtAPersonsPace_data();
    void typedAtAPersonsPace();
    void returnTakesAChosenEntry_data();
    void returnTakesAChosenEntry();
    void noListInAStringEvenAsked();

private:
    /// Types `text` at the end of the main editor as the user would.
    void type(const QString &text);
    /// Builds the popup at once (as the timer would).
    void complete(const QString &line);
    // Asserts that no completion list comes for what was typed.
    void verifyNoPopupComes();

    std::unique_ptr<OpEntryParser> m_parser;
    QHash<QString, Opcode> m_udos;
    std::unique_ptr<TestView> m_view;
};

void tst_MySyntaxMenu::init()
{
    m_parser = std::make_unique<OpEntryParser>(catalogueFile);
    Opcode udo;
    udo.opcodeName = QStringLiteral("oscFoo");
    udo.outArgs = QStringLiteral("a");
    udo.inArgs = QStringLiteral("k");
    m_udos.insert(udo.opcodeName, udo);
    m_parser->inspectorUdos = &m_udos;
    m_view = std::make_unique<TestView>(m_parser.get());
    m_view->resize(700, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->mainEditor->setFocus();
}

void tst_MySyntaxMenu::cleanup()
{
    m_view.reset();
    m_parser.reset();
    m_udos.clear();
}

void tst_MySyntaxMenu::type(const QString &text)
{
    m_view->mainEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_view->mainEditor, text);
}

void tst_MySyntaxMenu::verifyNoPopupComes()
{
    // The list can only come when the typing delay ends: wait for that, then for the events it
    // posted.
    QTRY_VERIFY_WITH_TIMEOUT(!m_view->isCompletionPending(), waitLimitMs);
    QCoreApplication::processEvents();
    QVERIFY(!m_view->syntaxMenu->isVisible());
}

void tst_MySyntaxMenu::complete(const QString &line)
{
    m_view->mainEditor->setPlainText(line);
    m_view->mainEditor->moveCursor(QTextCursor::End);
    m_view->autoCompleteAtCursor();
}

void tst_MySyntaxMenu::opensAfterTheDelay()
{
    type(QStringLiteral("os"));
    verifyNoPopupComes(); // two letters: nothing
    if (QTest::currentTestFailed())
        return;

    // The list waits for the typing delay (150 ms): not there at once, and not before the
    // delay has gone by (the clock starts before the key, so it can only read more).
    QElapsedTimer clock;
    clock.start();
    type(QStringLiteral("c"));
    QVERIFY(m_view->isCompletionPending());
    QVERIFY(!m_view->syntaxMenu->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), waitLimitMs);
    QVERIFY2(clock.elapsed() >= 150, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(names(m_view->syntaxMenu),
             (QStringList{"oscil", "oscili", "oscilikts", "oscFoo", "-"}));
    // Placed at the cursor's bottom-right corner.
    const QRect cursor = m_view->mainEditor->cursorRect();
    const QPoint corner =
        m_view->mainEditor->viewport()->mapToGlobal(cursor.bottomRight() + QPoint(1, 1));
    QCOMPARE(m_view->syntaxMenu->pos(), corner);
}

void tst_MySyntaxMenu::takesTheEditorsFontAndRoom_data()
{
    QTest::addColumn<bool>("nearTheBottom"); // the view placed at the bottom of the screen
    QTest::addRow("room below") << false;
    QTest::addRow("no room below") << true;
}

// The list in the editor's font, below the cursor's line, or above it when the screen ends
// first: never over the line.
void tst_MySyntaxMenu::takesTheEditorsFontAndRoom()
{
    QFETCH(bool, nearTheBottom);
    QFont font = m_view->mainEditor->font();
    font.setPointSize(16);
    m_view->mainEditor->setFont(font);
    const QRect room = m_view->screen()->availableGeometry();
    if (nearTheBottom)
        m_view->move(room.left(), room.bottom() - 80);
    complete(QStringLiteral("osc"));
    MySyntaxMenu *menu = m_view->syntaxMenu;
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), waitLimitMs);
    QCOMPARE(menu->font().pointSize(), 16);
    const QRect line = m_view->mainEditor->cursorRect();
    const QWidget *viewport = m_view->mainEditor->viewport();
    const int lineTop = viewport->mapToGlobal(line.topLeft()).y();
    const int lineBottom = viewport->mapToGlobal(line.bottomLeft()).y();
    const QRect popup = menu->geometry();
    QVERIFY(room.contains(popup));
    if (nearTheBottom)
        QVERIFY2(popup.bottom() < lineTop,
                 qPrintable(QStringLiteral("%1 %2").arg(popup.bottom()).arg(lineTop)));
    else
        QVERIFY2(popup.top() > lineBottom,
                 qPrintable(QStringLiteral("%1 %2").arg(popup.top()).arg(lineBottom)));
    // Entries as tall as the editor's lines.
    // The entries are written in it: their ink grows with the editor's font.
    const auto inkHeight = [this, menu](int points) {
        QFont sized = m_view->mainEditor->font();
        sized.setPointSize(points);
        m_view->mainEditor->setFont(sized);
        complete(QStringLiteral("osc"));
        const QImage image = menu->grab().toImage();
        const QRect entry = menu->actionGeometry(menu->actions().first());
        const QRgb background = image.pixel(entry.right() - 1, entry.center().y());
        int top = -1;
        int bottom = -1;
        for (int y = entry.top(); y <= entry.bottom() && y < image.height(); ++y) {
            for (int x = entry.left(); x <= entry.right() && x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < qGray(background) - 60) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
            }
        }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int small = inkHeight(8);
    const int large = inkHeight(24);
    QVERIFY2(small > 0 && large >= 2 * small,
             qPrintable(QStringLiteral("%1 %2").arg(small).arg(large)));
}

void tst_MySyntaxMenu::cancellingKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addRow("space") << "osc" << int(Qt::Key_Space);
    QTest::addRow("comma") << "osc" << int(Qt::Key_Comma);
    QTest::addRow("colon") << "osc" << int(Qt::Key_Colon);
    QTest::addRow("brace") << "osc" << int(Qt::Key_BraceLeft);
    QTest::addRow("backspace") << "osci" << int(Qt::Key_Backspace);
    QTest::addRow("delete") << "oscx" << int(Qt::Key_Delete);
}

void tst_MySyntaxMenu::cancellingKeys()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    type(typed);
    if (key == Qt::Key_Delete)
        m_view->mainEditor->moveCursor(QTextCursor::PreviousCharacter);
    const char character = key == Qt::Key_Space       ? ' '
                           : key == Qt::Key_Comma     ? ','
                           : key == Qt::Key_Colon     ? ':'
                           : key == Qt::Key_BraceLeft ? '{'
                                                      : '\0';
    QTest::keyClick(m_view->mainEditor, Qt::Key(key), Qt::NoModifier);
    if (character && m_view->mainEditor->toPlainText() == typed) // a key without its text
        QTest::keyClick(m_view->mainEditor, character);
    verifyNoPopupComes();
}

void tst_MySyntaxMenu::candidates_data()
{
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // clang-format off
    QTest::addRow("two letters") << int(CsdMode) << "" << "os" << QStringList{};
    QTest::addRow("three letters") << int(CsdMode) << "" << "osc"
        << QStringList{"oscil", "oscili", "oscilikts", "oscFoo", "-"};
    QTest::addRow("after a semicolon") << int(CsdMode) << "a1 = 1 ; " << "osc" << QStringList{};
    QTest::addRow("after slashes") << int(CsdMode) << "a1 = 1 // " << "osc" << QStringList{};
    QTest::addRow("instrument header") << int(CsdMode) << "instr " << "osc" << QStringList{};
    QTest::addRow("opcode header") << int(CsdMode) << "opcode Foo, a, k " << "osc"
        << QStringList{};
    QTest::addRow("score file") << int(ScoMode) << "" << "osc" << QStringList{};
    QTest::addRow("python file") << int(PythonMode) << "" << "osc" << QStringList{};
    QTest::addRow("html file") << int(HtmlMode) << "" << "osc" << QStringList{};
    QTest::addRow("orc file") << int(OrcMode) << "" << "oscili"
        << QStringList{"oscili", "oscilikts", "-"};
    QTest::addRow("section tag") << int(CsdMode) << "" << "css" << QStringList{"CsScore"};
    QTest::addRow("document words") << int(CsdMode) << "gkOscLevel init 0\n" << "gkosc"
        << QStringList{"gkOscLevel"};
    QTest::addRow("word from a digit") << int(CsdMode) << "1abcd\n" << "1ab" << QStringList{};
    QTest::addRow("long option") << int(CsdMode) << "" << "--sam"
        << QStringList{"sample-accurate"};
    QTest::addRow("rt option") << int(CsdMode) << "" << "-+rta" << QStringList{"rtaudio"};
    QTest::addRow("rt option too short") << int(CsdMode) << "" << "-+rt" << QStringList{};
    // clang-format on
}

void tst_MySyntaxMenu::candidates()
{
    QFETCH(int, fileType);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    m_view->setFileType(editor_mode_t(fileType));
    m_view->mainEditor->setPlainText(text);
    type(typed);
    if (expected.isEmpty()) {
        verifyNoPopupComes();
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), waitLimitMs);
    QCOMPARE(names(m_view->syntaxMenu), expected);
    // The first entry is the one Return takes without a choice.
    QCOMPARE(m_view->syntaxMenu->defaultAction(), m_view->syntaxMenu->actions().first());
}

void tst_MySyntaxMenu::entryColumns()
{
    // A name of the instrument comes first; the context is kept without opcodes.
    m_view->mainEditor->setPlainText(QStringLiteral("instr 1\noscLevel = 440\nosc"));
    m_view->mainEditor->moveCursor(QTextCursor::End);
    m_view->autoCompleteAtCursor();
    const QStringList texts = entries(m_view->syntaxMenu);
    QCOMPARE(texts.value(0), QStringLiteral("oscLevel"));
    QCOMPARE(texts.value(1), QStringLiteral("oscil") + QString(9, ' ')
                                 + QStringLiteral("xamp, xcps[, ifn, iphs]") + QString(6, ' ')
                                 + QStringLiteral(":a"));
    QCOMPARE(texts.value(3), QStringLiteral("oscilikts") + QString(5, ' ')
                                 + QStringLiteral("xamp, xcps, kfn, async, kph") + QChar(0x2026)
                                 + QStringLiteral(" :a"));
    QCOMPARE(texts.value(4), QStringLiteral("oscFoo") + QString(8, ' ') + QStringLiteral("k")
                                 + QString(27, ' ') + QStringLiteral(" :a"));
    QCOMPARE(texts.value(5), QStringLiteral("-"));
    // The opcode entries carry what Return writes, also as their tool tip.
    const QAction *oscil = m_view->syntaxMenu->actions().value(1);
    QCOMPARE(oscil->data().toString(), QStringLiteral("oscil(xamp, xcps[, ifn, iphs])"));
    QCOMPARE(oscil->toolTip(), oscil->data().toString());
}

void tst_MySyntaxMenu::documentWordListedOnce()
{
    complete(QStringLiteral("aout oscil 1, 2\nOscar\nosc"));
    const QStringList listed = names(m_view->syntaxMenu);
    QCOMPARE(listed.count(QStringLiteral("oscil")), 1);
    // After the separator the document words, then the tags.
    QCOMPARE(listed.mid(listed.indexOf(QStringLiteral("-"))), (QStringList{"-", "Oscar"}));
    complete(QStringLiteral("oscilx\noscil"));
    QCOMPARE(names(m_view->syntaxMenu),
             (QStringList{"oscil", "oscili", "oscilikts", "-", "oscilx"}));
    // Only the typed word matches: no opcode entries, no separator, still the words.
    complete(QStringLiteral("oscilikts2\noscilikts"));
    QCOMPARE(names(m_view->syntaxMenu), (QStringList{"oscilikts2"}));
    complete(QStringLiteral("kfoo = 1\noscFoo"));
    QVERIFY(!m_view->syntaxMenu->isVisible());
}

void tst_MySyntaxMenu::manyDocumentWordsListFirstOnes()
{
    // A generated score: 150 table names with one prefix, among the global lines (the
    // context of the cursor) and the document's words. The popup lists the first 100 in
    // order; a longer typed word reaches the others.
    QStringList lines;
    for (int i = 149; i >= 0; --i)
        lines << QStringLiteral("giTable%1 ftgen 0, 0, 8, 2, 0").arg(i, 3, 10, QLatin1Char('0'));
    QStringList first;
    for (int i = 0; i < 100; ++i)
        first << QStringLiteral("giTable%1").arg(i, 3, 10, QLatin1Char('0'));
    complete(lines.join(QLatin1Char('\n')) + QStringLiteral("\ngiTa"));
    QCOMPARE(names(m_view->syntaxMenu), first);
    complete(lines.join(QLatin1Char('\n')) + QStringLiteral("\ngiTable14"));
    QCOMPARE(names(m_view->syntaxMenu),
             (QStringList{"giTable140", "giTable141", "giTable142", "giTable143", "giTable144",
                          "giTable145", "giTable146", "giTable147", "giTable148", "giTable149"}));
}

void tst_MySyntaxMenu::listFollowsTheText_data()
{
    QTest::addColumn<bool>("pasted"); // else typed
    QTest::addColumn<int>("removal"); // 0 Backspace, 1 undo, 2 cut of its line
    QTest::addRow("typed, deleted with Backspace") << false << 0;
    QTest::addRow("typed, undone") << false << 1;
    QTest::addRow("pasted, cut with its line") << true << 2;
    QTest::addRow("pasted, undone") << true << 1;
}

void tst_MySyntaxMenu::listFollowsTheText()
{
    QFETCH(bool, pasted);
    QFETCH(int, removal);
    // The word goes into an instrument apart from the one typed in, so that only the
    // document's word list can offer it.
    TextEditLineNumbers *editor = m_view->mainEditor;
    editor->setPlainText(QStringLiteral("instr 1\n\nendin\ninstr 2\n"));
    QTextCursor cursor(editor->document()->findBlockByNumber(1));
    editor->setTextCursor(cursor);
    const QString line = QStringLiteral("kFreshLevel = 1");
    if (pasted) {
        QApplication::clipboard()->setText(line);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(editor, line);
    }
    QCOMPARE(editor->document()->findBlockByNumber(1).text(), line);
    verifyNoPopupComes(); // "1" opens nothing

    type(QStringLiteral("kFr"));
    QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), waitLimitMs);
    QVERIFY2(names(m_view->syntaxMenu).contains(QStringLiteral("kFreshLevel")),
             qPrintable(names(m_view->syntaxMenu).join(' ')));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Escape);
    QVERIFY(!m_view->syntaxMenu->isVisible());

    editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(1)));
    switch (removal) {
    case 0:
        editor->moveCursor(QTextCursor::EndOfBlock);
        for (int i = 0; i < line.size(); ++i)
            QTest::keyClick(editor, Qt::Key_Backspace);
        break;
    case 1:
        // Typing the three letters, and then the word, are undone.
        while (editor->document()->findBlockByNumber(1).length() > 1
               && editor->document()->isUndoAvailable())
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        type(QStringLiteral("kFr"));
        break;
    default:
        editor->moveCursor(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
        break;
    }
    QCOMPARE(editor->document()->findBlockByNumber(1).text(), QString());
    QVERIFY(!m_view->getAllWords().contains(QStringLiteral("kFreshLevel")));
    QVERIFY2(!m_view->getAllWords().contains(QStringLiteral("kFreshLeve")),
             "a word only partly deleted");
    m_view->mainEditor->moveCursor(QTextCursor::End);
    m_view->autoCompleteAtCursor();
    QVERIFY2(!names(m_view->syntaxMenu).contains(QStringLiteral("kFreshLevel")),
             qPrintable(names(m_view->syntaxMenu).join(' ')));
}

void tst_MySyntaxMenu::accepting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("parameterMode");
    QTest::addColumn<QString>("selected");
    // clang-format off
    QTest::addRow("return, empty line") << "osc" << int(Qt::Key_Return)
        << "oscil(xamp, xcps[, ifn, iphs])" << true << "xamp";
    QTest::addRow("return after outputs") << "aout osc" << int(Qt::Key_Return)
        << "aout oscil xamp, xcps[, ifn, iphs]" << true << "aout";
    QTest::addRow("return before a bracket") << "a1 = (osc)" << int(Qt::Key_Return)
        << "a1 = (oscil(xamp, xcps[, ifn, iphs]))" << true << "a1";
    QTest::addRow("tab") << "aout osc" << int(Qt::Key_Tab) << "aout oscil" << false << "";
    QTest::addRow("escape") << "aout osc" << int(Qt::Key_Escape) << "aout osc" << false << "";
    // clang-format on
}

void tst_MySyntaxMenu::accepting()
{
    QFETCH(QString, line);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(bool, parameterMode);
    QFETCH(QString, selected);
    m_view->setAutoParameterMode(true);
    complete(line);
    QVERIFY(m_view->syntaxMenu->isVisible());
    QTest::keyClick(m_view->syntaxMenu, Qt::Key(key));
    QVERIFY(!m_view->syntaxMenu->isVisible());
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    QCOMPARE(m_view->mainEditor->parameterMode, parameterMode);
    QCOMPARE(m_view->mainEditor->textCursor().selectedText(), selected);
    if (parameterMode)
        QCOMPARE(m_view->mainEditor->cursorWidth(), 8);
}

void tst_MySyntaxMenu::noPopupAfterAnInsertion()
{
    type(QStringLiteral("aout osc"));
    QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), waitLimitMs);
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Tab);
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("aout oscil"));
    verifyNoPopupComes();
}

void tst_MySyntaxMenu::shortcutsInsertNothing()
{
    complete(QStringLiteral("osc"));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!m_view->syntaxMenu->isVisible());
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("osc"));
    complete(QStringLiteral("osc"));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Left);
    QVERIFY(!m_view->syntaxMenu->isVisible());
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("osc"));
}

void tst_MySyntaxMenu::typingGoesOn()
{
    complete(QStringLiteral("osc"));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_I);
    QVERIFY(!m_view->syntaxMenu->isVisible());
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("osci"));
    complete(QStringLiteral("osc"));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Backspace);
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("os"));
    // Down chooses the second entry; Return takes it.
    complete(QStringLiteral("osc"));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Down);
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Down);
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Return);
    QCOMPARE(m_view->mainEditor->toPlainText(), QStringLiteral("oscili(xamp, xcps[, ifn, iphs])"));
}

void tst_MySyntaxMenu::committedCatalogue()
{
    OpEntryParser catalogue(committedCatalogueFile);
    TestView view(&catalogue);
    view.mainEditor->setPlainText(QStringLiteral("moogl"));
    view.mainEditor->moveCursor(QTextCursor::End);
    view.autoCompleteAtCursor();
    QVERIFY(names(view.syntaxMenu).contains(QStringLiteral("moogladder")));
    QTest::keyClick(view.syntaxMenu, Qt::Key_Return);
    QCOMPARE(view.mainEditor->toPlainText(), QStringLiteral("moogladder(ain, kcf, kres[, istor])"));
}

void tst_MySyntaxMenu::ownEditReportsTheChange()
{
    // The insertion opens no completion, but the document is modified and its page hears of
    // it once.
    complete(QStringLiteral("osc"));
    m_view->mainEditor->document()->setModified(false);
    m_view->setModified(false);
    QSignalSpy changed(m_view.get(), &DocumentView::contentsChanged);
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Tab);
    QCOMPARE(changed.count(), 1);
    QVERIFY(m_view->isModified());
}

void tst_MySyntaxMenu::orchestraEditorOfTheSplitView()
{
    // Split view: the orchestra editor's own document decides, and the popup completes there.
    m_view->setFullText(QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n</CsInstruments>\n"
                                       "<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n"),
                        true);
    m_view->setViewMode(6);
    auto *orchestra = m_view->findChild<QPlainTextEdit *>(QStringLiteral("orcEditor"));
    QVERIFY(orchestra);
    orchestra->setFocus();
    QTest::keyClicks(orchestra, QStringLiteral("aout osc"));
    QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), waitLimitMs);
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Down); // the first entry chosen
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Return);
    QVERIFY(
        orchestra->toPlainText().contains(QStringLiteral("aout oscil xamp, xcps[, ifn, iphs]")));
    QVERIFY(m_view->isModified());
}

void tst_MySyntaxMenu::splitViewListFollowsTheOrchestra_data()
{
    QTest::addColumn<QString>("line"); // of the first instrument
    QTest::addColumn<int>("from");     // the part of it that is replaced by typing
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("typed"); // empty: the part is deleted with Backspace
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("missing"); // empty: none
    // clang-format off
    QTest::addRow("typed")   << "" << 0 << 0 << "kFreshLevel = 1" << "kFr" << "kFreshLevel"
                             << "";
    QTest::addRow("renamed") << "kLevelOld = 1" << 6 << 9 << "New" << "kLe" << "kLevelNew"
                             << "kLevelOld";
    QTest::addRow("deleted") << "kGoneLevel = kGoodLevel" << 0 << 13 << "" << "kGo"
                             << "kGoodLevel" << "kGoneLevel";
    // clang-format on
}

void tst_MySyntaxMenu::splitViewListFollowsTheOrchestra()
{
    QFETCH(QString, line);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, typed);
    QFETCH(QString, prefix);
    QFETCH(QString, offered);
    QFETCH(QString, missing);
    // The words are in an instrument apart from the one typed in, so that only the document's
    // word list can offer them; the single view's editor, hidden, keeps the text of before.
    m_view->setFullText(QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\n%1\nendin\n"
                                       "instr 2\n</CsInstruments>\n<CsScore>\n</CsScore>\n"
                                       "</CsoundSynthesizer>\n")
                            .arg(line),
                        true);
    m_view->setViewMode(6);
    auto *orchestra = m_view->findChild<QPlainTextEdit *>(QStringLiteral("orcEditor"));
    QVERIFY(orchestra);
    orchestra->setFocus();
    const QTextBlock header = orchestra->document()->find(QStringLiteral("instr 1")).block();
    QVERIFY(header.isValid());
    QCOMPARE(header.next().text(), line);
    QTextCursor cursor(header.next());
    cursor.setPosition(header.next().position() + from);
    cursor.setPosition(header.next().position() + to, QTextCursor::KeepAnchor);
    orchestra->setTextCursor(cursor);
    if (typed.isEmpty())
        QTest::keyClick(orchestra, Qt::Key_Backspace);
    else
        QTest::keyClicks(orchestra, typed);
    QVERIFY(orchestra->toPlainText().contains(offered));
    QVERIFY(missing.isEmpty() || !orchestra->toPlainText().contains(missing));

    // The list built where the user types next, at the end of the second instrument.
    const auto listed = [this] {
        m_view->autoCompleteAtCursor();
        return names(m_view->syntaxMenu);
    };
    orchestra->moveCursor(QTextCursor::End);
    QTest::keyClicks(orchestra, prefix);
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(offered), 2000);
    QVERIFY2(missing.isEmpty() || !listed().contains(missing), qPrintable(listed().join(' ')));
    QTest::keyClick(m_view->syntaxMenu, Qt::Key_Escape);

    // Back in the single view, the whole text's words are offered, the same ones.
    m_view->setViewMode(0);
    m_view->mainEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(m_view->mainEditor, prefix);
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(offered), 2000);
    QVERIFY2(missing.isEmpty() || !listed().contains(missing), qPrintable(listed().join(' ')));
}

// Lines typed key by key at a person's pace, the list coming whenever the typing pauses (the
// next key then goes to it, as the list has the keyboard), then Return: a list that came by
// itself takes nothing the user did not choose, and none comes for a word in a string or a
// comment, in every editor that completes.
void tst_MySyntaxMenu::typedAtAPersonsPace_data()
{
    QTest::addColumn<int>(
        "editor"); // 0 the main editor, 1 the split view's orchestra, 2 the code pad
    QTest::addColumn<QString>("above"); // the text above the line
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("offered"); // a name the list offered on the way ("": no list came)
    // clang-format off
    for (const int editor : {0, 1, 2}) {
        const char *in = editor == 0 ? "main editor" : editor == 1 ? "split view" : "code pad";
        QTest::addRow("%s: chnget channel", in) << editor << "" << "kamp chnget \"amp\"" << "chnget";
        QTest::addRow("%s: string variable", in) << editor << "" << "Sname = \"osc\"" << "";
        QTest::addRow("%s: prints", in) << editor << "" << "prints \"instr 2\"" << "prints";
        QTest::addRow("%s: opcode outside a string", in) << editor << "" << "aout oscil" << "oscili";
        QTest::addRow("%s: brace string", in) << editor << "" << "Sdoc = {{osc amp}}" << "";
        QTest::addRow("%s: brace string's next line", in) << editor << "Sdoc = {{ the\n" << "oscil amp" << "";
        QTest::addRow("%s: comment", in) << editor << "" << "kx = 1 ; oscil" << "";
        QTest::addRow("%s: block comment's next line", in) << editor << "/* notes\n" << "oscil amp" << "";
        QTest::addRow("%s: after a string holding ;", in) << editor << "" << "Sx = \"a;b\" osc" << "oscil";
    }
    // clang-format on
}

void tst_MySyntaxMenu::typedAtAPersonsPace()
{
    QFETCH(int, editor);
    QFETCH(QString, above);
    QFETCH(QString, typed);
    QFETCH(QString, offered);
    OpEntryParser catalogue(committedCatalogueFile);
    TestView view(&catalogue);
    view.resize(700, 400);
    view.setAutoComplete(true, 5); // the pause after each key need not be long
    if (editor == 2)
        view.getHighlighter()->setCodePad(true);
    const QString head = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\n");
    const QString tail = QStringLiteral("\nendin\n</CsInstruments>\n<CsScore>\n</CsScore>\n"
                                        "</CsoundSynthesizer>\n");
    QPlainTextEdit *target = view.mainEditor;
    if (editor == 1) {
        view.setFullText(head + above + tail, true);
        view.setViewMode(6);
        target = view.findChild<QPlainTextEdit *>(QStringLiteral("orcEditor"));
        QVERIFY(target);
    } else {
        view.mainEditor->setPlainText(editor == 2 ? above : head + above + tail);
    }
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    target->setFocus();
    // At the end of the text above (the empty line of the instrument).
    QTextCursor cursor(target->document());
    if (editor == 2) {
        cursor.movePosition(QTextCursor::End);
    } else {
        cursor = target->document()->find(QStringLiteral("endin"));
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.movePosition(QTextCursor::EndOfBlock);
    }
    target->setTextCursor(cursor);
    const int line = target->textCursor().blockNumber();

    QStringList seen;
    for (const QChar c : typed) {
        QWidget *keys =
            view.syntaxMenu->isVisible() ? static_cast<QWidget *>(view.syntaxMenu) : target;
        QTest::keyClick(keys, c.toLatin1());
        // The pause after the key: the list comes now if it comes (looked at often, as the
        // typing delay is short).
        QDeadlineTimer limit(waitLimitMs);
        while (view.isCompletionPending() && !limit.hasExpired())
            QTest::qWait(1);
        QVERIFY(!view.isCompletionPending());
        QCoreApplication::processEvents();
        if (!view.syntaxMenu->isVisible())
            continue;
        // A blank, also typed while a list was shown, opens none.
        QVERIFY2(c != QLatin1Char(' '), qPrintable(target->textCursor().block().text()));
        seen << names(view.syntaxMenu);
    }
    if (offered.isEmpty())
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(' ')));
    else
        QVERIFY2(seen.contains(offered), qPrintable(seen.join(' ')));
    QWidget *keys = view.syntaxMenu->isVisible() ? static_cast<QWidget *>(view.syntaxMenu) : target;
    QTest::keyClick(keys, Qt::Key_Return);
    QVERIFY(!view.syntaxMenu->isVisible());
    // The line as typed, ended: the cursor on the next line.
    QCOMPARE(target->document()->findBlockByNumber(line).text(), typed);
    QCOMPARE(target->textCursor().blockNumber(), line + 1);
    QVERIFY(!view.mainEditor->parameterMode);
}

// What Return takes from a list: the entry the user chose with the arrows, or the first of a
// list the user asked for; nothing of a list that came by itself.
void tst_MySyntaxMenu::returnTakesAChosenEntry_data()
{
    QTest::addColumn<bool>("asked");   // Edit > Autocomplete, else the list came by itself
    QTest::addColumn<QString>("keys"); // "v" Down, "^" Up, "r" Return, "e" the keypad's Enter
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("came by itself, Return") << false << "r" << "aout osc\n";
    QTest::addRow("came by itself, Enter") << false << "e" << "aout osc\n";
    QTest::addRow("came by itself, Down, Return") << false << "vr" << "aout oscil xamp, xcps[, ifn, iphs]";
    QTest::addRow("came by itself, Down twice, Up, Return") << false << "vv^r" << "aout oscil xamp, xcps[, ifn, iphs]";
    QTest::addRow("asked for, Return") << true << "r" << "aout oscil xamp, xcps[, ifn, iphs]";
    QTest::addRow("asked for, Down twice, Return") << true << "vvr" << "aout oscili xamp, xcps[, ifn, iphs]";
    QTest::addRow("asked for, Enter") << true << "e" << "aout osc\n";
    // clang-format on
}

void tst_MySyntaxMenu::returnTakesAChosenEntry()
{
    QFETCH(bool, asked);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    if (asked) {
        complete(QStringLiteral("aout osc"));
    } else {
        type(QStringLiteral("aout osc"));
        QTRY_VERIFY_WITH_TIMEOUT(m_view->syntaxMenu->isVisible(), waitLimitMs);
    }
    QVERIFY(m_view->syntaxMenu->isVisible());
    for (const QChar key : keys) {
        const Qt::Key code = key == 'v'   ? Qt::Key_Down
                             : key == '^' ? Qt::Key_Up
                             : key == 'r' ? Qt::Key_Return
                                          : Qt::Key_Enter;
        QTest::keyClick(m_view->syntaxMenu, code,
                        code == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QVERIFY(!m_view->syntaxMenu->isVisible());
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
}

void tst_MySyntaxMenu::noListInAStringEvenAsked()
{
    for (const char *line : {"kamp chnget \"osc\"", "kamp chnget \"osc", "kamp chnget \"osc\")",
                             "S1 = {{osc", "S1 = {{osc}}", "k1 = 1 /* osc", "k1 = 1 ; \"x\" osc"}) {
        complete(QString::fromLatin1(line));
        QVERIFY2(!m_view->syntaxMenu->isVisible(), line);
    }
    // Past the string the code goes on: its words are offered.
    complete(QStringLiteral("kamp = \"a;b\" + osc"));
    QVERIFY(m_view->syntaxMenu->isVisible());
    complete(QStringLiteral("k1 = 1 /* \"x */ osc"));
    QVERIFY(m_view->syntaxMenu->isVisible());
}

QTEST_MAIN(tst_MySyntaxMenu)
#include "tst_mysyntaxmenu.moc"
