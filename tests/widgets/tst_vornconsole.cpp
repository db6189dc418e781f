/*
 * Checks the console widget, which shows the engine's messages, and the placeholder widget
 * VornDummy. Consoles are made through a WidgetLayout, either new or from XML, and then asked for
 * their saved and exported texts, their geometry and their text view. One test sends a message
 * from a second thread and waits for it to arrive through the event loop. initTestCase() has to
 * run first, because it answers prompts that would otherwise wait for a user.
 */
#include "widgets/vornconsole.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "tests/testing.h"
#include "widgets/vorndummy.h"

#include <QDialog>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <thread>

class tst_VornConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newConsoleWritesItsDefaults();
    void exportedLines();
    void fontSizeReadIsWrittenBack();
    void resizedViewFillsTheWidget();
    void messagesReachTheViewOnTheGuiThreadOnly();
    void placeholderTexts();
    void placeholderIsDroppedByTheXmlReader();
    void propertiesTitledWithTheProgramsName();
};

namespace {} // namespace

void tst_VornConsole::initTestCase()
{
    // Qt then uses separate test directories for settings and data, so the user's own files stay
    // untouched.
    QStandardPaths::setTestModeEnabled(true);
    // The panel tells the user about elements it skipped: answered here, never shown.
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
}

void tst_VornConsole::newConsoleWritesItsDefaults()
{
    WidgetLayout panel;
    const QString uuid = panel.createNewConsole(10, 20);
    VornWidget *console = panel.getWidgets().value(0);
    // value(0) gives a null pointer for an empty list, so this check catches a missing widget as
    // well as one of the wrong class.
    QVERIFY(qobject_cast<VornConsole *>(console));
    QCOMPARE(console->geometry(), QRect(10, 20, 320, 400));
    QString text = console->getWidgetXmlText();
    // The identifier belongs to this one widget, so it is replaced by a fixed word before the text
    // is compared with the stored fixture.
    text.replace(uuid, QStringLiteral("{uuid}"));
    QCOMPARE(text, fixtureText(QStringLiteral("console-new.xml")));
    QVERIFY(!console->acceptsMidi());
}

void tst_VornConsole::exportedLines()
{
    WidgetLayout panel;
    panel.createNewConsole(10, 20);
    VornWidget *console = panel.getWidgets().value(0);
    QCOMPARE(console->getWidgetLine(), QStringLiteral("ioListing {10, 20} {320, 400}"));
    QCOMPARE(console->getCabbageLine(),
             QStringLiteral("csoundoutput bounds(10,20,320,400), text(\"Csound output\")"));
    // The console has no QML and no Csladspa form, and says so with an empty text. QString() also
    // compares equal to an empty string that is not null.
    QCOMPARE(console->getQml(), QString());
    QCOMPARE(console->getCsladspaLine(), QString());
}

void tst_VornConsole::fontSizeReadIsWrittenBack()
{
    WidgetLayout panel;
    // The values differ from each other, so a mix-up between text colour, background, position and
    // size would show in the text written back.
    panel.loadXmlWidgets(QStringLiteral(
        "<bsbPanel><bsbObject type=\"BSBConsole\" version=\"2\"><objectName/><x>1</x><y>2</y>"
        "<width>100</width><height>50</height><uuid>{c}</uuid><font>Menlo</font>"
        "<fontsize>12</fontsize><color><r>1</r><g>2</g><b>3</b></color>"
        "<bgcolor mode=\"background\"><r>4</r><g>5</g><b>6</b></bgcolor></bsbObject>"
        "</bsbPanel>"));
    VornWidget *console = panel.getWidgets().value(0);
    QVERIFY(console);
    const QString text = console->getWidgetXmlText();
    // On failure the whole XML is printed, since the bare condition would not show what was
    // written instead.
    QVERIFY2(text.contains(QLatin1String("<fontsize>12</fontsize>")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("<font>Menlo</font>")));
    QVERIFY(text.contains(QLatin1String("<bgcolor mode=\"background\">")));
    QVERIFY(text.contains(QLatin1String("<r>1</r>")));
    // Stored, not applied: the view keeps its own font.
    QVERIFY(static_cast<VornConsole *>(console)->view()->font().family() != QLatin1String("Menlo"));
}

void tst_VornConsole::resizedViewFillsTheWidget()
{
    WidgetLayout panel;
    panel.createNewConsole(10, 20);
    auto *console = static_cast<VornConsole *>(panel.getWidgets().value(0));
    console->setWidgetGeometry(30, 40, 200, 100);
    QCOMPARE(console->geometry(), QRect(30, 40, 200, 100));
    // The view is a child of the widget, so its rectangle starts at 0, 0 and not at 30, 40; only
    // the size follows the widget.
    QCOMPARE(console->view()->geometry(), QRect(0, 0, 200, 100));
}

void tst_VornConsole::messagesReachTheViewOnTheGuiThreadOnly()
{
    // Two consoles, since one message has to reach both.
    WidgetLayout panel;
    panel.createNewConsole(0, 0);
    panel.createNewConsole(0, 0);
    // The panel queues text from other threads to the GUI thread.
    std::thread engine([&panel] { panel.appendMessage(QStringLiteral("from the engine\n")); });
    // The thread is joined before the checks, so it cannot outlive the panel it refers to. The
    // text may still be waiting in the GUI thread's queue at this point.
    engine.join();
    for (VornWidget *widget : panel.getWidgets()) {
        auto *console = static_cast<VornConsole *>(widget);
        // QTRY_VERIFY runs the event loop while it waits, which is what delivers the queued text.
        // A plain QVERIFY would look too early.
        QTRY_VERIFY(console->view()->toPlainText().contains(QLatin1String("from the engine")));
    }
}

void tst_VornConsole::placeholderTexts()
{
    // The parent is declared before the dummy so that it is destroyed after it; the other way
    // round it would delete a child that lives on the stack.
    QWidget parent;
    VornDummy dummy(&parent);
    dummy.setProperty("TNLT_uuid", QStringLiteral("{d}"));
    dummy.setWidgetGeometry(5, 6, 70, 80);
    QCOMPARE(dummy.getWidgetType(), QStringLiteral("BSBDummy"));
    QCOMPARE(dummy.getWidgetLine(), QString());
    // Only the elements shared with the other widgets are written, with nothing of its own after
    // the description.
    QCOMPARE(dummy.getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBDummy\" version=\"2\">\n"
                            "    <objectName></objectName>\n    <x>5</x>\n    <y>6</y>\n"
                            "    <width>70</width>\n    <height>80</height>\n"
                            "    <uuid>{d}</uuid>\n    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n    <midicc>-3</midicc>\n"
                            "    <description></description>\n</bsbObject>"));
    QVERIFY(!dummy.acceptsMidi());
}

void tst_VornConsole::placeholderIsDroppedByTheXmlReader()
{
    QWidget parent;
    VornDummy dummy(&parent);
    WidgetLayout panel;
    panel.loadXmlWidgets(QStringLiteral("<bsbPanel>") + dummy.getWidgetXmlText()
                         + QStringLiteral("</bsbPanel>"));
    // The placeholder's own XML is read back and gives no widget. A notice about the skipped
    // element is answered by the handler from initTestCase().
    QCOMPARE(panel.widgetCount(), 0);
}

// A kind without a name of its own for its properties dialog (the console) shows the
// program's, as the other dialogs spell it.
void tst_VornConsole::propertiesTitledWithTheProgramsName()
{
    WidgetLayout panel;
    panel.createNewConsole(10, 20);
    VornWidget *console = panel.getWidgets().value(0);
    QString title;
    // The timer fires once an event loop runs, which happens inside openProperties() while the
    // dialog is open. It has to be set up before that call, and title outlives it.
    QTimer::singleShot(0, console, [console, &title] {
        auto *dialog = console->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
        if (!dialog)
            return;
        title = dialog->windowTitle();
        // Without this the dialog would stay open and openProperties() would not return.
        dialog->reject();
    });
    console->openProperties();
    // If the dialog was not found the title is still empty, so the test fails here and not in the
    // callback.
    QCOMPARE(title, QStringLiteral("Tonelith"));
}

QTEST_MAIN(tst_VornConsole)
#include "tst_vornconsole.moc"
