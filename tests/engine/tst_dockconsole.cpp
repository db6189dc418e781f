/*
 * Checks that a dock console passes appended text, copy requests and focus queries on to whichever
 * inner widget it holds at the moment, and that it copes with holding none or one that is not a
 * console. Each test builds its own dock, hands it an inner widget through setWidget and then
 * looks for the effect in that widget, on the clipboard or in a signal spy. Focus and clipboard
 * need a GUI application, which QTEST_MAIN supplies.
 */
#include "engine/dockconsole.h"

#include "engine/consolewidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

class tst_DockConsole : public QObject
{
    Q_OBJECT
private slots:
    void isTheOutputConsole();
    void forwardsToTheCurrentConsole();
    void ignoresAnInnerWidgetThatIsNoConsole();
    void copiesTheSelection();
    void reportsFocus();
    void reportsClosing();
};

void tst_DockConsole::isTheOutputConsole()
{
    DockConsole dock;
    QCOMPARE(dock.windowTitle(), QStringLiteral("Output Console"));
    dock.appendMessage(QStringLiteral("nobody listens\n")); // no inner console yet
    dock.copy();
    QVERIFY(!dock.widgetHasFocus());
}

// The main window swaps the inner console on every tab change; messages follow it.
void tst_DockConsole::forwardsToTheCurrentConsole()
{
    DockConsole dock;
    auto *first = new ConsoleWidget;
    auto *second = new ConsoleWidget;
    dock.setWidget(first);
    dock.appendMessage(QStringLiteral("to the first\n"));
    dock.setWidget(second);
    dock.appendMessage(QStringLiteral("to the second\n"));
    // The first console is read after the second has replaced it, so setWidget must leave the
    // earlier one alive; each may hold only its own line.
    QCOMPARE(first->toPlainText(), QStringLiteral("to the first\n"));
    QCOMPARE(second->toPlainText(), QStringLiteral("to the second\n"));
}

void tst_DockConsole::ignoresAnInnerWidgetThatIsNoConsole()
{
    DockConsole dock;
    auto *label = new QLabel(QStringLiteral("placeholder"));
    dock.setWidget(label);
    dock.appendMessage(QStringLiteral("lost\n"));
    dock.copy();
    QCOMPARE(label->text(), QStringLiteral("placeholder"));
    QVERIFY(!dock.widgetHasFocus());
}

void tst_DockConsole::copiesTheSelection()
{
    DockConsole dock;
    auto *console = new ConsoleWidget;
    dock.setWidget(console);
    dock.appendMessage(QStringLiteral("csound output\n"));
    QTextCursor selection(console->document());
    // NextWord stops at the start of the following word, so the selection takes the blank along:
    // "csound ", seven characters.
    selection.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    console->setTextCursor(selection);
    // Emptied first, so that text left from elsewhere cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    dock.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("csound "));
}

void tst_DockConsole::reportsFocus()
{
    QWidget window;
    auto *other = new QLabel(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto *dock = new DockConsole(&window);
    auto *console = new ConsoleWidget;
    dock->setWidget(console);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus starts elsewhere, so that the later true is a real change; both states are polled
    // because focus may change only once events are handled.
    other->setFocus();
    QTRY_VERIFY(!dock->widgetHasFocus());
    console->setFocus();
    QTRY_VERIFY(dock->widgetHasFocus());
}

void tst_DockConsole::reportsClosing()
{
    DockConsole dock;
    dock.show();
    // Made after show(), so that only what close() emits is counted.
    QSignalSpy closed(&dock, &DockConsole::Close);
    QVERIFY(dock.close());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).at(0).toBool(), false);
}

QTEST_MAIN(tst_DockConsole)
#include "tst_dockconsole.moc"
