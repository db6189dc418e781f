#include "panel/widgetlayout.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "panel/widgetpanel.h"
#include "tests/engine/enginetesting.h"
#include "widgets/vornconsole.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <memory>

// The panel played by a real run (Csound's null audio module): engine text in the panel's
// consoles, and presets asked for by the orchestra.
class tst_WidgetLayoutEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void consolesShowTheEngineText();
    void orchestraRecallsAPreset();
    void orchestraRecallsWhileTheGuiEditsPresets();

private:
    VornConsole *console(int index);
    void play(const QString &fixtureName);

    std::unique_ptr<ConfigLists> m_lists;
    std::unique_ptr<ConsoleWidget> m_console;
    std::unique_ptr<CsoundEngine> m_engine;
    std::unique_ptr<WidgetLayout> m_panel;
};

void tst_WidgetLayoutEngine::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });
}

void tst_WidgetLayoutEngine::init()
{
    m_lists = std::make_unique<ConfigLists>();
    m_console = std::make_unique<ConsoleWidget>();
    m_engine = std::make_unique<CsoundEngine>(m_lists.get()); // first, as documents do
    m_panel = std::make_unique<WidgetLayout>();
    m_panel->resize(720, 500);
    m_engine->registerConsole(m_console.get());
    m_engine->setWidgetLayout(m_panel.get());
    m_engine->enableWidgets(true);
}

void tst_WidgetLayoutEngine::cleanup()
{
    m_engine->stop();
    m_engine.reset();
    m_panel.reset();
    m_console.reset();
}

VornConsole *tst_WidgetLayoutEngine::console(int index)
{
    int found = 0;
    for (VornWidget *widget : m_panel->getWidgets()) {
        if (auto *console = qobject_cast<VornConsole *>(widget)) {
            if (found++ == index)
                return console;
        }
    }
    return nullptr;
}

void tst_WidgetLayoutEngine::play(const QString &fixtureName)
{
    CsoundOptions options = realTimeOptions(m_lists.get(), fixture(fixtureName));
    QCOMPARE(m_engine->play(&options), 0);
}

void tst_WidgetLayoutEngine::consolesShowTheEngineText()
{
    m_panel->createNewConsole(10, 10);
    m_panel->createNewConsole(340, 10);
    QVERIFY(console(0) && console(1));
    QVERIFY(qobject_cast<ConsoleWidget *>(console(0)->view())); // the engine's console view
    // Shown, so that the views lay out their text and can scroll. Not under the thread
    // checker: Qt paints on threads of its own, which it cannot follow.
#if !defined(__SANITIZE_THREAD__)
    m_panel->show();
    const bool shown = true;
#else
    const bool shown = false;
#endif
    // Enough text before the line to make the views scroll.
    for (int i = 0; i < 60; ++i)
        m_panel->appendMessage(QStringLiteral("filler line %1\n").arg(i));
    QElapsedTimer clock;
    play(QStringLiteral("panel_console.csd"));
    clock.start();
    for (int i = 0; i < 2; ++i) {
        QTextEdit *view = console(i)->view();
        QTRY_VERIFY_WITH_TIMEOUT(
            view->toPlainText().contains(QLatin1String("panel-console-check")), 2000);
        QVERIFY(view->textCursor().atEnd());
        if (!shown)
            continue;
        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Scrolled to the end: the last line is in view (the document margin may remain).
        QVERIFY2(bar->maximum() - bar->value() < view->fontMetrics().height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    }
    qInfo() << "engine text reached both consoles within" << clock.elapsed() << "ms";

    m_engine->stop();
    // For review: the dock holding the panel after the run (painting it uses Qt's own
    // threads, which the thread checker cannot follow: only when asked for).
    const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
    if (grabs.isEmpty())
        return;
    WidgetPanel dock;
    dock.resize(700, 520);
    m_panel->setOuterGeometry(QRect(20, 20, 700, 520));
    dock.addWidgetLayout(m_panel.get());
    dock.show();
    m_panel->createNewKnob(10, 420, QStringLiteral("k1"));
    m_panel->setValue(QStringLiteral("k1"), 0.7);
    m_panel->refreshWidgets();
    QVERIFY(dock.grab().save(grabs + QStringLiteral("/widgetdock.png")));
    // The panel goes with its owner, not with the dock.
    QCOMPARE(dock.takeWidgetLayout(QRect()), m_panel.get());
}

void tst_WidgetLayoutEngine::orchestraRecallsAPreset()
{
    m_panel->createNewConsole(10, 10);
    const QString knob = m_panel->createNewKnob(10, 420, QStringLiteral("k1"));
    m_panel->setValue(knob, 0.25);
    m_panel->savePreset(1, QStringLiteral("low"));
    m_panel->setValue(knob, 0.75);
    m_panel->savePreset(2, QStringLiteral("high"));
    m_panel->setValue(knob, 0.0);
    m_panel->loadPreset(1);
    m_panel->flush();
    play(QStringLiteral("panel_presets.csd"));
    QTextEdit *view = console(0)->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().contains(QLatin1String("preset-check")), 3000);
    QVERIFY2(view->toPlainText().contains(QLatin1String("preset-check k1=0.75 preset=2")),
             qPrintable(view->toPlainText().right(200)));
    QCOMPARE(m_panel->getCurrentPreset(), 1);
}

void tst_WidgetLayoutEngine::orchestraRecallsWhileTheGuiEditsPresets()
{
    // Run under ThreadSanitizer: the performance thread asks for presets every cycle while
    // the GUI thread stores, renames and writes them.
    const QString knob = m_panel->createNewKnob(10, 10, QStringLiteral("k1"));
    m_panel->setValue(knob, 0.25);
    m_panel->savePreset(1, QStringLiteral("one"));
    m_panel->setValue(knob, 0.75);
    m_panel->savePreset(2, QStringLiteral("two"));
    play(QStringLiteral("panel_presets.csd"));
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->isRunning(), 2000);
    m_engine->queueEvent(QStringLiteral("i 3 0 1.5"));
    QElapsedTimer clock;
    clock.start();
    int edits = 0;
    QSet<int> recalled;
    while (clock.elapsed() < 1500) {
        m_panel->savePreset(3 + edits % 5, QStringLiteral("edit %1").arg(edits));
        m_panel->setPresetName(1 + edits % 2, QStringLiteral("renamed %1").arg(edits));
        QVERIFY(m_panel->getPresetsText().startsWith(QLatin1String("<bsbPresets>")));
        QCoreApplication::processEvents(); // the refresh tick makes the recalls
        recalled.insert(m_panel->getCurrentPreset());
        ++edits;
        QThread::msleep(2);
    }
    m_engine->stop();
    QVERIFY(recalled.contains(0) && recalled.contains(1)); // both asked for, both recalled
    QVERIFY(m_panel->getPresets().size() <= 7);
    qInfo() << edits << "edits while the orchestra switched presets";
}

QTEST_MAIN(tst_WidgetLayoutEngine)
#include "tst_widgetlayout_engine.moc"
