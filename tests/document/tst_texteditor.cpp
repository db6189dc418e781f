/*
 * Tests how a text editor turns keys, mouse clicks and pastes into text and signals. The flags
 * parameterMode and tabIndents, set from outside, decide what Tab and Backtab do, and the first
 * also whether a mouse release emits a signal; lastKey and commaTyped hold traces of the last
 * press. keyRouting() listens to the signals in editorSignals() and feeds its keys through
 * pressKey(), while smaller tests look at order, state and refused keys one by one.
 */
#include "document/texteditor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using KeyList = QList<int>;

class tst_TextEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyRouting_data();
    void keyRouting();
    void enterComesBeforeTheLineBreakAndNewLineAfter();
    void lastKeyFollowsEveryPress();
    void mouseReleaseEndsParameterModeOnly_data();
    void mouseReleaseEndsParameterModeOnly();
    void pastedRichTextArrivesAsPlainText();
    void altWithALetterTypesNothing();

private:
    // The tests do not show it: the events are sent to the widget directly.
    std::unique_ptr<TextEditor> m_editor;
};

namespace {

/// The editor's signals by name, in declaration order.
const QList<QPair<const char *, void (TextEditor::*)()>> &editorSignals()
{
    // One pointer type fits all entries because the signals take no arguments. keyRouting()
    // connects to these entries alone, so a signal left out here would go unseen there.
    static const QList<QPair<const char *, void (TextEditor::*)()>> list = {
        {"showParameterInfo", &TextEditor::showParameterInfo},
        {"escapePressed", &TextEditor::escapePressed},
        {"enterPressed", &TextEditor::enterPressed},
        {"arrowPressed", &TextEditor::arrowPressed},
        {"tabPressed", &TextEditor::tabPressed},
        {"backtabPressed", &TextEditor::backtabPressed},
        {"newLine", &TextEditor::newLine},
        {"requestIndent", &TextEditor::requestIndent},
        {"requestUnindent", &TextEditor::requestUnindent},
        {"requestParameterModeExit", &TextEditor::requestParameterModeExit},
    };
    return list;
}

// Sends press and release straight to the widget. sendEvent() returns when the event has been
// handled, so a test can check the result at once, and it does not take over the events, which may
// therefore live on the stack.
void pressKey(QWidget *widget, int key)
{
    QString text;
    // An editor inserts the text of the event and not its key code, so the text has to be what a
    // keyboard would deliver: Key_B gives 'b', as 66 - 65 + 97 is 98. Keys not listed, such as the
    // arrows, send no text.
    if (key == Qt::Key_Space)
        text = " ";
    else if (key == Qt::Key_Comma)
        text = ",";
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        text = QString(QChar(key - Qt::Key_A + 'a'));
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = "\r";
    else if (key == Qt::Key_Tab)
        text = "\t";
    else if (key == Qt::Key_Escape)
        text = QString(QChar(27));
    // Backtab is Shift with Tab, so it comes with the Shift modifier.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace

void tst_TextEditor::init()
{
    m_editor = std::make_unique<TextEditor>();
    // Large enough for the click at (10, 10) in the mouse test to land in the viewport.
    m_editor->resize(300, 200);
}

void tst_TextEditor::cleanup()
{
    m_editor.reset();
}

void tst_TextEditor::keyRouting_data()
{
    QTest::addColumn<KeyList>("keys");
    QTest::addColumn<bool>("parameterMode");
    QTest::addColumn<bool>("tabIndents");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("emitted"); // signal names, once per emission, any order

    const int comma = Qt::Key_Comma;
    const int space = Qt::Key_Space;
    // clang-format off
    QTest::addRow("comma then blank asks for the hint")
        << KeyList{comma, space} << false << false << ", " << QStringList{"showParameterInfo"};
    // The comma must be the key just before the blank; a letter between them cancels the hint.
    QTest::addRow("comma, another key, blank: no hint")
        << KeyList{comma, Qt::Key_A, space} << false << false << ",a " << QStringList{};
    QTest::addRow("blank, then comma: no hint")
        << KeyList{space, comma} << false << false << " ," << QStringList{};
    QTest::addRow("two hints")
        << KeyList{comma, space, Qt::Key_B, comma, space} << false << false << ", b, "
        << QStringList{"showParameterInfo", "showParameterInfo"};
    // Tab is decided in this order: parameter mode first, then indentation, and only with both off
    // is a tab character put in. Backtab follows the same order but types nothing at the end.
    QTest::addRow("tab inserts a tab")
        << KeyList{Qt::Key_Tab} << false << false << "\t" << QStringList{};
    QTest::addRow("backtab does nothing")
        << KeyList{Qt::Key_Backtab} << false << false << "" << QStringList{};
    QTest::addRow("tab in parameter mode")
        << KeyList{Qt::Key_Tab} << true << false << "" << QStringList{"tabPressed"};
    QTest::addRow("parameter mode wins over indentation")
        << KeyList{Qt::Key_Tab} << true << true << "" << QStringList{"tabPressed"};
    QTest::addRow("tab indents")
        << KeyList{Qt::Key_Tab} << false << true << "" << QStringList{"requestIndent"};
    QTest::addRow("backtab in parameter mode")
        << KeyList{Qt::Key_Backtab} << true << false << "" << QStringList{"backtabPressed"};
    QTest::addRow("backtab unindents")
        << KeyList{Qt::Key_Backtab} << false << true << "" << QStringList{"requestUnindent"};
    // The signals are compared without their order here;
    // enterComesBeforeTheLineBreakAndNewLineAfter() checks it.
    QTest::addRow("return")
        << KeyList{Qt::Key_A, Qt::Key_Return} << false << false << "a\n"
        << QStringList{"enterPressed", "newLine"};
    QTest::addRow("keypad enter")
        << KeyList{Qt::Key_Enter} << false << false << "\n"
        << QStringList{"enterPressed", "newLine"};
    QTest::addRow("arrows")
        << KeyList{Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down} << false << false << ""
        << QStringList{"arrowPressed", "arrowPressed", "arrowPressed", "arrowPressed"};
    QTest::addRow("escape")
        << KeyList{Qt::Key_Escape} << false << false << "" << QStringList{"escapePressed"};
    // Both flags are on, yet letters are typed as usual and emit none of the signals.
    QTest::addRow("plain letters")
        << KeyList{Qt::Key_A, Qt::Key_B} << true << true << "ab" << QStringList{};
    // clang-format on
}

void tst_TextEditor::keyRouting()
{
    QFETCH(KeyList, keys);
    QFETCH(bool, parameterMode);
    QFETCH(bool, tabIndents);
    QFETCH(QString, text);
    QFETCH(QStringList, emitted);

    m_editor->parameterMode = parameterMode;
    m_editor->tabIndents = tabIndents;
    QStringList seen;
    for (const auto &signal : editorSignals()) {
        // Copied into the lambda, because this variable ends with the loop pass while the signal
        // comes later.
        const QString name = signal.first;
        connect(m_editor.get(), signal.second, this, [&seen, name] { seen.append(name); });
    }
    for (int key : keys)
        pressKey(m_editor.get(), key);

    QCOMPARE(m_editor->toPlainText(), text);
    // Sorted on both sides, so that only the names and their number count.
    seen.sort();
    emitted.sort();
    QCOMPARE(seen, emitted);
}

void tst_TextEditor::enterComesBeforeTheLineBreakAndNewLineAfter()
{
    m_editor->parameterMode = true;
    m_editor->setPlainText("asig oscili");
    // setPlainText() leaves the cursor at the start; without this move the break would come before
    // "asig".
    m_editor->moveCursor(QTextCursor::End);
    QStringList order;
    // The text is recorded at the moment of each signal: enterPressed must still see the line
    // without its break, newLine must see it with the break.
    connect(m_editor.get(), &TextEditor::enterPressed, this,
            [&] { order << "enter:" + m_editor->toPlainText(); });
    connect(m_editor.get(), &TextEditor::newLine, this,
            [&] { order << "newLine:" + m_editor->toPlainText(); });

    pressKey(m_editor.get(), Qt::Key_Return);

    QCOMPARE(order, QStringList({"enter:asig oscili", "newLine:asig oscili\n"}));
}

void tst_TextEditor::lastKeyFollowsEveryPress()
{
    // 0 means that no key has been pressed yet.
    QCOMPARE(m_editor->lastKey, 0);
    pressKey(m_editor.get(), Qt::Key_Comma);
    QCOMPARE(m_editor->lastKey, int(Qt::Key_Comma));
    QVERIFY(m_editor->commaTyped);
    pressKey(m_editor.get(), Qt::Key_Backtab); // swallowed, but still the last key
    QCOMPARE(m_editor->lastKey, int(Qt::Key_Backtab));
    // The Backtab after the comma clears the mark although it types nothing.
    QVERIFY(!m_editor->commaTyped);
}

void tst_TextEditor::mouseReleaseEndsParameterModeOnly_data()
{
    QTest::addColumn<bool>("parameterMode");
    QTest::addColumn<int>("exits");
    QTest::addRow("in parameter mode") << true << 1;
    QTest::addRow("outside parameter mode") << false << 0;
}

void tst_TextEditor::mouseReleaseEndsParameterModeOnly()
{
    QFETCH(bool, parameterMode);
    QFETCH(int, exits);
    m_editor->setPlainText("kval = 1");
    m_editor->parameterMode = parameterMode;
    QSignalSpy spy(m_editor.get(), &TextEditor::requestParameterModeExit);
    // A scroll area gets its mouse events through the viewport, so the click goes there. Press and
    // release together must emit the signal once, not twice.
    QTest::mouseClick(m_editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(spy.count(), exits);
}

void tst_TextEditor::pastedRichTextArrivesAsPlainText()
{
    auto *mime = new QMimeData;
    mime->setHtml("<b>bold</b> <i>word</i>");
    mime->setText("bold word");
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    m_editor->paste();
    QCOMPARE(m_editor->toPlainText(), QString("bold word"));
    // The plain text would read the same if the bold letters had come along. The document's HTML
    // would show them as font-weight:700, so this check tells the two cases apart.
    QVERIFY(!m_editor->document()->toHtml().contains("font-weight:700"));
}

// Alt with a letter that no shortcut holds (Alt+E) is left to the window: no letter is typed.
void tst_TextEditor::altWithALetterTypesNothing()
{
    m_editor->setPlainText(QStringLiteral("ab"));
#ifndef Q_OS_MACOS // where Option with a letter types a character of its own
    // The first entry is converted by hand because both entries of the list must have the type
    // Qt::KeyboardModifiers.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
        // The event carries the text "e", so it is the modifier that must keep the letter out. A
        // key event starts as accepted, so isAccepted() is false only if the editor ignored it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, modifiers, QStringLiteral("e"));
        QApplication::sendEvent(m_editor.get(), &press);
        QVERIFY(!press.isAccepted());
    }
    QCOMPARE(m_editor->toPlainText(), QStringLiteral("ab"));
#endif
    // Shows that the editor still takes letters, so the unchanged text above is due to Alt. The
    // cursor is at the start, which is why only the presence of the letter is checked.
    QTest::keyClicks(m_editor.get(), QStringLiteral("c")); // a letter alone is typed
    QVERIFY(m_editor->toPlainText().contains(QLatin1Char('c')));
}

QTEST_MAIN(tst_TextEditor)
#include "tst_texteditor.moc"
