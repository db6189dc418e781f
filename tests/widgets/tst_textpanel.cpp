// The text widgets (label and display, spin box, line edit, scroll number) on a live panel:
// values written and read from a performance-thread stand-in while the user works them, saved
// and read back, played against a running Csound, and shown on screen.

#include "tests/engine/enginetesting.h"
#include "widgets/scrollnumberwidget.h"

#include "controlstesting.h"
#include "texttesting.h"

#include "base/userprompt.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace controlstesting;
using namespace texttesting;

namespace {

VornText *labelOn(WidgetLayout *panel)
{
    for (VornWidget *widget : panel->getWidgets()) {
        if (widget->getWidgetType() == QLatin1String("BSBLabel"))
            return qobject_cast<VornText *>(widget);
    }
    return nullptr;
}

void sendMouse(QWidget *target, QEvent::Type type, int y)
{
    const QPointF position(5, y);
    QMouseEvent event(type, position, target->mapToGlobal(position), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Presses the left button at fromY and moves to toY; the release is left to the caller.
void dragWithoutRelease(QWidget *target, int fromY, int toY)
{
    sendMouse(target, QEvent::MouseButtonPress, fromY);
    sendMouse(target, QEvent::MouseMove, toY);
}

void drag(QWidget *target, int fromY, int toY)
{
    dragWithoutRelease(target, fromY, toY);
    sendMouse(target, QEvent::MouseButtonRelease, toY);
}

// Notes any event an inner control receives on a thread other than its own.
class ThreadWatch : public QObject
{
public:
    std::atomic<int> foreignEvents{0};
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (QThread::currentThread() != watched->thread())
            ++foreignEvents;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class tst_TextPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valuesRaceFree();
    void xmlRoundTrip();
    void legacyRoundTrip();
    void panelFontsReachLabelsAndScrollNumbers();
    void endToEndWithCsound();
    void screenshot();

private:
    WidgetLayout *m_panel = nullptr;
    QList<PromptRequest> m_prompts;
};

void tst_TextPanel::initTestCase()
{
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        return request.kind == PromptRequest::Number ? QVariant() : QVariant(int(QMessageBox::Ok));
    });
    QVERIFY(!fixtureText(QStringLiteral("panel_text.xml")).isEmpty());
}

void tst_TextPanel::init()
{
    m_prompts.clear();
    m_panel = new WidgetLayout();
    m_panel->resize(290, 206);
}

void tst_TextPanel::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
}

// A performance-thread stand-in writes and reads every kind 100 000 times while the GUI
// thread types, drags, feeds MIDI, refreshes and applies each dialog. Under ThreadSanitizer
// this shows races; everywhere it shows that no inner control is reached from that thread and
// that the line edit answers only with texts its field held.
void tst_TextPanel::valuesRaceFree()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_text.xml")));
    VornText *label = labelOn(m_panel);
    auto *display = kindOn<VornText>(m_panel, QStringLiteral("disp"));
    auto *spin = kindOn<VornSpinBox>(m_panel, QStringLiteral("spin"));
    auto *line = kindOn<VornLineEdit>(m_panel, QStringLiteral("line"));
    auto *scroll = kindOn<VornScrollNumber>(m_panel, QStringLiteral("scroll"));
    QVERIFY(label && display && spin && line && scroll);
    VornWidget *const widgets[] = {label, display, spin, line, scroll};
    ThreadWatch watch;
    for (VornWidget *widget : widgets) {
        for (QWidget *inner : widget->findChildren<QWidget *>())
            inner->installEventFilter(&watch);
    }
    auto *field = line->findChild<QLineEdit *>();
    auto *box = spin->findChild<QDoubleSpinBox *>();
    auto *scrollLabel = scroll->findChild<ScrollNumberWidget *>();

    // What the field can hold: texts the stand-in writes, numbers with the line edit's
    // precision (2), and runs of typed x's.
    static const QRegularExpression heldText(QStringLiteral("^(p\\d|x*|-?\\d+\\.\\d\\d|hello)$"));
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<int> strangeTexts{0};
    QString strange;
    std::thread performance([&] {
        const QString texts[] = {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")};
        ready = true;
        double sink = 0.0;
        for (int i = 0; i < 100000; ++i) {
            VornWidget *widget = widgets[i % 5];
            if (i % 2)
                widget->setValue((i % 7) - 2.5);
            else
                widget->setValue(texts[i % 3]);
            sink += widget->getValue();
            const QString text = widget->getStringValue();
            sink += text.size();
            if (widget == line && !heldText.match(text).hasMatch()) {
                if (strangeTexts++ == 0)
                    strange = text;
            }
        }
        QVERIFY(sink == sink || sink != sink); // keeps the reads
        stop = true;
    });
    while (!ready.load())
        std::this_thread::yield();
    int round = 0;
    while (!stop.load()) {
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("xx"));
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("3"));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Up);
        drag(scrollLabel, 20, 10 + round % 20);
        spin->setMidiValue(round % 128);
        scroll->setMidiValue(round % 128);
        m_panel->refreshWidgets();
        if (round % 25 == 0) {
            for (VornWidget *widget : widgets) {
                widget->createPropertiesDialog();
                widget->applyProperties();
            }
        }
        ++round;
    }
    performance.join();
    QVERIFY(round > 0);
    QCOMPARE(watch.foreignEvents.load(), 0);
    QVERIFY2(strangeTexts.load() == 0, qPrintable(strange));
}

// Read, written, read and written again: the second and third texts are the same, and the
// first already equals them.
void tst_TextPanel::xmlRoundTrip()
{
    const SheetLooksOnly sheets; // the label's sheet shows what it was given
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_text.xml")));
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(m_panel->widgetCount(), 9);
    QVERIFY(!m_panel->keepsLoadedText());
    const QString first = m_panel->getWidgetsText();
    m_panel->refreshWidgets();
    QCOMPARE(m_panel->getWidgetsText(), first);
    WidgetLayout second;
    second.loadXmlWidgets(first);
    const QString secondText = second.getWidgetsText();
    WidgetLayout third;
    third.loadXmlWidgets(secondText);
    third.refreshWidgets();
    QCOMPARE(third.getWidgetsText(), secondText);
    QCOMPARE(secondText, first);

    // What was read is what the widgets hold and show.
    VornText *label = labelOn(&third);
    QVERIFY(label);
    QCOMPARE(label->findChild<QLabel *>()->text(), QStringLiteral("Text widgets\nround trip"));
    QVERIFY(label->findChild<QLabel *>()->styleSheet().contains(
        QLatin1String("font-family:\"DejaVu Sans\"; font-size: 14px; "
                      "background-color:#fff0c8; color:#1428a0;")));
    auto *spin = kindOn<VornSpinBox>(&third, QStringLiteral("spin"));
    QCOMPARE(spin->getValue(), 2.0);
    QCOMPARE(spin->property("TNLT_randomizableGroup").toInt(), 2);
    auto *line = kindOn<VornLineEdit>(&third, QStringLiteral("line"));
    QCOMPARE(line->findChild<QLineEdit *>()->text(), QStringLiteral("hello"));
    QCOMPARE(line->property("TNLT_precision").toInt(), 2);
    auto *scroll = kindOn<VornScrollNumber>(&third, QStringLiteral("scroll"));
    QCOMPARE(scroll->property("TNLT_mouseControl").toString(), QStringLiteral("continuous"));
    QCOMPARE(scroll->findChild<ScrollNumberWidget *>()->text(), QStringLiteral("0"));
}

void tst_TextPanel::legacyRoundTrip()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_text.xml")));
    const QString first = legacyLines(m_panel);
    QCOMPARE(first.count(QLatin1Char('\n')), 9);
    QVERIFY(first.contains(QStringLiteral(
        "ioText {10, 10} {250, 44} label 0.000000 0.00100 \"\" center \"DejaVu Sans\" 12 "
        "{5120, 10240, 40960} {65280, 61440, 51200} background border Text widgets\u00acround "
        "trip\n")));
    QVERIFY(first.contains(QLatin1String(
        "ioText {140, 62} {120, 30} editnum 2.000000 0.100000 \"spin\" center \"DejaVu Sans\" 11 "
        "{32768, 0, 0} {65280, 65280, 65280} background noborder 2.000000\n")));
    QVERIFY(first.contains(QLatin1String(
        "ioText {10, 100} {120, 30} edit 0.000000 0.00100 \"line\" left \"DejaVu Serif\" 10 "
        "{0, 0, 32768} {65280, 65280, 56320} background noborder hello\n")));
    QVERIFY(first.contains(QLatin1String(
        "ioText {140, 100} {120, 30} scroll 0.000000 1.000000 \"scroll\" center \"DejaVu Sans\" "
        "12 {65280, 65280, 65280} {10240, 10240, 10240} background border 0.000000\n")));

    WidgetLayout second;
    QVERIFY(readLegacyLines(&second, first));
    second.refreshWidgets();
    const QString secondText = legacyLines(&second);
    WidgetLayout third;
    QVERIFY(readLegacyLines(&third, secondText));
    third.refreshWidgets();
    QCOMPARE(legacyLines(&third), secondText);
    QCOMPARE(secondText, first);
    QCOMPARE(labelOn(&third)->findChild<QLabel *>()->text(),
             QStringLiteral("Text widgets\nround trip"));
    QCOMPARE(labelOn(&third)->property("TNLT_fontsize").toInt(), 14);
}

// The panel's font scaling and offset change labels and scroll numbers; displays, spin boxes
// and line edits keep what they were made with (a spin box or line edit one pixel more).
void tst_TextPanel::panelFontsReachLabelsAndScrollNumbers()
{
    const SheetLooksOnly sheets;
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_text.xml")));
    m_panel->setFontScaling(2.0);
    m_panel->setFontOffset(1.0);
    const auto sheet = [this](const QString &channel) {
        return kindOn<VornWidget>(m_panel, channel)
            ->findChildren<QWidget *>()
            .value(0)
            ->styleSheet();
    };
    QVERIFY(labelOn(m_panel)->findChild<QLabel *>()->styleSheet().contains(
        QLatin1String("font-size: 29px")));
    QVERIFY(sheet(QStringLiteral("scroll")).contains(QLatin1String("font-size: 29px")));
    QVERIFY(sheet(QStringLiteral("disp")).contains(QLatin1String("font-size: 13px")));
    QVERIFY(sheet(QStringLiteral("spin")).contains(QLatin1String("font-size: 14px")));
    QVERIFY(sheet(QStringLiteral("line")).contains(QLatin1String("font-size: 13px")));
}

// A running Csound reads the spin box, the scroll number and the line edit, and writes back
// what it read: each change reaches the orchestra and comes back on the displays.
void tst_TextPanel::endToEndWithCsound()
{
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_text.xml")));
    auto *spin = kindOn<VornSpinBox>(m_panel, QStringLiteral("spin"));
    auto *line = kindOn<VornLineEdit>(m_panel, QStringLiteral("line"));
    auto *scroll = kindOn<VornScrollNumber>(m_panel, QStringLiteral("scroll"));
    auto *disp = kindOn<VornText>(m_panel, QStringLiteral("disp"));
    auto *echo = kindOn<VornText>(m_panel, QStringLiteral("echo"));
    QVERIFY(spin && line && scroll && disp && echo);
    const auto shown = [](VornText *text) { return text->findChild<QLabel *>()->text(); };

    ConfigLists lists;
    ConsoleWidget console;
    CsoundEngine engine(&lists);
    engine.registerConsole(&console);
    engine.setWidgetLayout(m_panel);
    engine.enableWidgets(true);
    CsoundOptions options = realTimeOptions(&lists, fixture(QStringLiteral("panel_text.csd")));
    m_panel->flush();
    QCOMPARE(engine.play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.isRunning(), exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("cycle")) > 2,
                             exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(disp->getStringValue(), QStringLiteral("4.000"), exchangeTimeoutMs);

    // The spin box: 0.5 typed and Return; Csound doubles it on "disp".
    auto *box = spin->findChild<QDoubleSpinBox *>();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("0.5"));
    const double seenBefore = m_panel->getValueForChannel(QStringLiteral("seen_spin"));
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(box, Qt::Key_Return);
    const double cycleAtReturn = m_panel->getValueForChannel(QStringLiteral("cycle"));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("seen_spin")) != seenBefore,
                             exchangeTimeoutMs);
    const double cycles = m_panel->getValueForChannel(QStringLiteral("seen_spin")) - cycleAtReturn;
    QVERIFY2(cycles <= 2, qPrintable(QString::number(cycles)));
    QTRY_COMPARE_WITH_TIMEOUT(disp->getStringValue(), QStringLiteral("1.000"), exchangeTimeoutMs);
    m_panel->refreshWidgets(); // the tick after the value arrived
    QCOMPARE(shown(disp), QStringLiteral("1.000"));
    qInfo() << "spin box to display:" << cycles << "control cycles to Csound," << clock.elapsed()
            << "ms to the shown display";

    // The line edit: "abc" typed; Csound echoes it on "echo".
    auto *field = line->findChild<QLineEdit *>();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(echo), QStringLiteral("abc"), exchangeTimeoutMs);

    // The scroll number: dragged up 7 pixels at resolution 1; Csound reads 7. The release,
    // which reaches the panel's mouse state, comes after the run: the panel's mouse lock is
    // a QReadWriteLock, whose locking inside QtCore ThreadSanitizer cannot see.
    auto *scrollLabel = scroll->findChild<ScrollNumberWidget *>();
    dragWithoutRelease(scrollLabel, 20, 13);
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->getValueForChannel(QStringLiteral("seen_scroll")), 7.0,
                              exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(scroll->findChild<ScrollNumberWidget *>()->text(),
                              QStringLiteral("7"), exchangeTimeoutMs);
    engine.stop();
    sendMouse(scrollLabel, QEvent::MouseButtonRelease, 13);
    QVERIFY(!scrollLabel->pressed);
}

// The panel as a person would see it, saved beside the test.
void tst_TextPanel::screenshot()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("painted by Qt's worker threads, invisible to ThreadSanitizer");
#endif
    m_panel->loadXmlWidgets(fixtureText(QStringLiteral("panel_text.xml")));
    kindOn<VornText>(m_panel, QStringLiteral("disp"))->setValue(1.0);
    kindOn<VornText>(m_panel, QStringLiteral("echo"))->setValue(QStringLiteral("abc"));
    kindOn<VornText>(m_panel, QStringLiteral("seen_scroll"))->setValue(7.0);
    kindOn<VornText>(m_panel, QStringLiteral("cycle"))->setValue(QStringLiteral("cycle 1234"));
    kindOn<VornScrollNumber>(m_panel, QStringLiteral("scroll"))->setValue(7.0);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    m_panel->refreshWidgets();
    const QPixmap pixmap = m_panel->grab();
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("text-panel.png"));
    QVERIFY(pixmap.save(path));
    qInfo() << "screenshot:" << path;
    // The scroll number's dark background fills its middle.
    const QImage image = pixmap.toImage();
    QCOMPARE(image.pixelColor(145, 103), QColor(40, 40, 40));
    // The label's background shows inside its border.
    QCOMPARE(image.pixelColor(15, 50), QColor(255, 240, 200));
}

QTEST_MAIN(tst_TextPanel)
#include "tst_textpanel.moc"
