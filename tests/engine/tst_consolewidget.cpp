/*
 * Checks that a console widget starts read-only in an upright 10-point font, keeps to the top left
 * corner of its frame and, reached through its Console base, shows text and records line numbers.
 */
#include "engine/consolewidget.h"

#include <QTest>
#include <QTextDocument>
#include <QWidget>

class tst_ConsoleWidget : public QObject
{
    Q_OBJECT
private slots:
    void startsReadOnlyInCourierNew();
    void fillsItsFrame_data();
    void fillsItsFrame();
    void showsMessagesAsAConsole();
};

void tst_ConsoleWidget::startsReadOnlyInCourierNew()
{
    ConsoleWidget console;
    QVERIFY(console.isReadOnly());
    QVERIFY(!console.fontItalic());
    const QFont font = console.document()->defaultFont();
    QCOMPARE(font.family(), QStringLiteral("Courier New"));
    QCOMPARE(font.pointSizeF(), 10.0);
}

void tst_ConsoleWidget::fillsItsFrame_data()
{
    QTest::addColumn<QRect>("requested");
    QTest::addRow("offset ignored") << QRect(50, 60, 300, 200);
    QTest::addRow("at the origin") << QRect(0, 0, 120, 40);
}

void tst_ConsoleWidget::fillsItsFrame()
{
    QFETCH(QRect, requested);
    QWidget frame;
    // The frame is the parent, so it deletes the console when it leaves scope.
    auto *console = new ConsoleWidget(&frame);
    console->setWidgetGeometry(requested.x(), requested.y(), requested.width(), requested.height());
    // Only the size is kept: a request for (50, 60, 300, 200) must give (0, 0, 300, 200).
    QCOMPARE(console->geometry(), QRect(QPoint(0, 0), requested.size()));
}

void tst_ConsoleWidget::showsMessagesAsAConsole()
{
    ConsoleWidget widget;
    Console &console = widget; // the engine and the panel reach it as a Console
    console.appendMessage(QStringLiteral("Line: 5\n"));
    QCOMPARE(widget.toPlainText(), QStringLiteral("Line: 5\n"));
    // The 5 comes out of the message text itself.
    QCOMPARE(widget.errorLines, QList<int>{5});
}

QTEST_MAIN(tst_ConsoleWidget)
#include "tst_consolewidget.moc"
