/*
 * Drives a push-button widget by mouse, MIDI, setValue calls and its properties dialog, and checks
 * what comes out: score lines, channel values, run-control signals, prompts and the saved text
 * forms. makeButton() records each value the button sends and hands it straight back, so the tests
 * see the button as it behaves inside that loop. The inner QPushButton takes its check state from
 * the stored value at refreshWidget(), so clicks and MIDI steps end with a refresh. The prompt
 * handler is installed once and answers from members that cleanup() resets after each test.
 */
#include "widgets/vornbutton.h"

#include "base/userprompt.h"

#include "looktesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>

// Each function ending in _data supplies the rows for the function of the same name. Qt Test calls
// init() and cleanup() around every row, so the recording lists start empty each time.
class tst_VornButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaults();
    void mousePresses_data();
    void mousePresses();
    void runControls_data();
    void runControls();
    void missingChannel();
    void reservedChannelWarns();
    void fileChannels_data();
    void fileChannels();
    void setValueNumbers();
    void setValueText();
    void midi_data();
    void midi();
    void turnOffLine_data();
    void turnOffLine();
    void legacyLine();
    void legacyLineCaptionBreaks();
    void captionAmpersand();
    void legacyLinePictureButton();
    void cabbageLine_data();
    void cabbageLine();
    void xmlText();
    void qml_data();
    void qml();
    void qmlCaptionEscaped();
    void fontSize_data();
    void fontSize();
    void dialogRoundsPressedValue();
    void dialogUnknownKind();
    void dialogLayoutAndWarning();

private:
    // A button on a panel stand-in, wired as the panel wires it: every numeric value it sends
    // comes back through setValue, and every text value through setValue(QString).
    VornButton *makeButton(const QString &type, bool latch, const QString &eventLine,
                           double pressedValue, const QString &channel);
    void click(); // press and release, then one refresh tick
    // Call this before openProperties(): it only queues fn, which then runs while the dialog is
    // open.
    void whenDialogOpen(std::function<void(QDialog *)> fn);

    // Owns every button made during a test.
    std::unique_ptr<QWidget> m_panel;
    // The button made last by makeButton(); click() and whenDialogOpen() act on it.
    VornButton *m_button = nullptr;
    // Score lines the button asked to have queued, in order of sending.
    QStringList m_events;
    // Numbers sent on the channel, in order. A latched click can send the same number twice, and
    // both are kept.
    QList<double> m_values;
    // Pairs of channel name and text, sent by the file-choosing channels.
    QList<std::pair<QString, QString>> m_texts;
    QList<PromptRequest> m_prompts;
    // The handler's reply to a file request: a string for one file, a string list for several. A
    // test sets it before releasing the button.
    QVariant m_fileAnswer;
};

void tst_VornButton::initTestCase()
{
    // The handler stays installed for all tests and reads the members at the moment of each
    // request, so a test can choose its answer later. Every request is recorded, which also lets
    // tests assert that none was made.
    UserPrompt::setHandler([this](const PromptRequest &request) {
        m_prompts.append(request);
        if (request.kind == PromptRequest::OpenFile || request.kind == PromptRequest::OpenFiles)
            return m_fileAnswer;
        return QVariant(int(QMessageBox::Ok));
    });
}

void tst_VornButton::init()
{
    m_panel = std::make_unique<QWidget>();
    m_panel->resize(400, 300);
}

void tst_VornButton::cleanup()
{
    // Deletes the buttons too, and with them their connections, before the lists those connections
    // write to are cleared.
    m_panel.reset();
    m_button = nullptr;
    m_events.clear();
    m_values.clear();
    m_texts.clear();
    m_prompts.clear();
    m_fileAnswer = QVariant();
}

VornButton *tst_VornButton::makeButton(const QString &type, bool latch, const QString &eventLine,
                                       double pressedValue, const QString &channel)
{
    // The panel takes ownership, so a test may make several buttons without deleting them.
    auto *button = new VornButton(m_panel.get());
    button->setProperty("TNLT_type", type);
    button->setProperty("TNLT_latch", latch);
    button->setProperty("TNLT_eventLine", eventLine);
    button->setProperty("TNLT_pressedValue", pressedValue);
    button->setProperty("TNLT_objectName", channel);
    // This size turns up again in the expected text forms as "{100, 30}", "bounds(10,20,100,30)"
    // and the QML width and height.
    button->setProperty("TNLT_width", 100);
    button->setProperty("TNLT_height", 30);
    // Setting properties only stores them; this call makes the button act on them. Tests that
    // change a property afterwards call it again.
    button->applyInternalProperties();
    connect(button, &VornButton::queueEventSignal, this,
            [this](const QString &line) { m_events << line; });
    // newValue is overloaded for numbers and texts, so the overload has to be named.
    connect(button, qOverload<std::pair<QString, double>>(&VornWidget::newValue), this,
            [this, button](std::pair<QString, double> value) {
                // The value is noted before it is handed back. The exact lists in the tests also
                // show that this echo does not make the button send again.
                m_values << value.second;
                button->setValue(value.second);
            });
    connect(button, qOverload<std::pair<QString, QString>>(&VornWidget::newValue), this,
            [this, button](std::pair<QString, QString> value) {
                m_texts << value;
                button->setValue(value.second);
            });
    m_button = button;
    return button;
}

void tst_VornButton::click()
{
    auto *inner = m_button->findChild<QPushButton *>();
    QVERIFY(inner);
    // QPushButton::click() does nothing on a disabled button, so the tests keep the button
    // enabled.
    inner->click(); // pressed(), the check state toggles, released()
    // Brings the check state in line with the stored value, so the next click starts from a
    // settled state. The rows with two clicks depend on this.
    m_button->refreshWidget();
}

void tst_VornButton::whenDialogOpen(std::function<void(QDialog *)> fn)
{
    // The pointer is copied now, so the queued call does not depend on what m_button holds later.
    // The button is also the timer's context, which drops the call if the button is deleted first.
    VornButton *button = m_button;
    QTimer::singleShot(0, button, [button, fn] {
        auto *dialog = button->findChild<QDialog *>(QStringLiteral("propertiesDialog"));
        QVERIFY(dialog);
        // The dialog may exist before it is shown, so this waits while processing events.
        QTRY_VERIFY(dialog->isVisible());
        // fn has to close the dialog, since openProperties() does not return before that.
        fn(dialog);
    });
}

void tst_VornButton::defaults()
{
    // Built directly rather than by makeButton(), which would overwrite the values under test.
    // Being a local, it is destroyed before the panel and takes itself off the panel's list of
    // children.
    VornButton button(m_panel.get());
    QCOMPARE(button.property("TNLT_type").toString(), QStringLiteral("event"));
    QCOMPARE(button.property("TNLT_pressedValue").toDouble(), 1.0);
    QCOMPARE(button.property("TNLT_latch").toBool(), false);
    QCOMPARE(button.property("TNLT_fontsize").toInt(), 10);
    QCOMPARE(button.getWidgetType(), QStringLiteral("BSBButton"));
    QVERIFY(button.acceptsMidi());
    // Neither the widget nor its inner button may take keyboard focus, so clicking one does not
    // pull the focus away from another control.
    QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    QCOMPARE(button.findChild<QPushButton *>()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(button.getValue(), 0.0);
}

// What a mouse press and release send, by kind, latch and event line.
void tst_VornButton::mousePresses_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("latch");
    QTest::addColumn<QString>("eventLine");
    QTest::addColumn<double>("pressed");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("checked");
    using L = QStringList;
    using V = QList<double>;
    // clang-format off
    QTest::addRow("value")                    << "value" << false << "" << 1.0 << "ch" << 1 << L{} << V{1, 0} << false;
    // Press and release both send the new state. The first click goes from off to on and gives 0.5
    // twice; in the next row a second click gives 0 twice.
    QTest::addRow("value, latched once")      << "value" << true  << "" << 0.5 << "ch" << 1 << L{} << V{0.5, 0.5} << true;
    QTest::addRow("value, latched twice")     << "value" << true  << "" << 1.0 << "ch" << 2 << L{} << V{1, 1, 0, 0} << false;
    // The picture kind sends numbers just as the plain value kind does.
    QTest::addRow("pictvalue")                << "pictvalue" << false << "" << 2.0 << "ch" << 1 << L{} << V{2, 0} << false;
    // An event button sends no number for the press, only the 0 on release. A line with a positive
    // p3 ends by itself, so no turn-off line follows.
    QTest::addRow("finite event")             << "event" << false << "i1 0 5" << 1.0 << "ch" << 1 << L{"i1 0 5"} << V{0} << false;
    // The first click sends the line and the value 1, the second only 0: a finite event needs no
    // turn-off line.
    QTest::addRow("finite event, latched")    << "event" << true  << "i1 0 5" << 1.0 << "ch" << 2 << L{"i1 0 5"} << V{1, 0} << false;
    // A negative p3 means the note is held until turned off, so the release sends the same line
    // with a negated instrument number.
    QTest::addRow("indefinite event")         << "event" << false << "i1 0 -1" << 1.0 << "ch" << 1
                                              << L{"i1 0 -1", "i -1 0 -1"} << V{0} << false;
    // With latch, the turn-off line waits for the second click. The further p-field, 440, is
    // carried over into it.
    QTest::addRow("indefinite event, latched") << "event" << true << "i 1 0 -1 440" << 1.0 << "ch" << 2
                                              << L{"i 1 0 -1 440", "i -1 0 -1 440"} << V{1, 0} << false;
    QTest::addRow("indefinite pictevent")     << "pictevent" << false << "i1.2 0 -1" << 1.0 << "ch" << 1
                                              << L{"i1.2 0 -1", "i -1.2 0 -1"} << V{0} << false;
    // A named instrument is negated by a minus inside the quotes, not in front of them.
    QTest::addRow("quoted instrument")        << "event" << false << "i \"drone\" 0 -1" << 1.0 << "ch" << 1
                                              << L{"i \"drone\" 0 -1", "i \"-drone\" 0 -1"} << V{0} << false;
    // Without a readable third p-field the event counts as finite, so no turn-off line may appear.
    // The row after this one covers a p3 that is not a number.
    QTest::addRow("no p3: finite")            << "event" << false << "i1 0" << 1.0 << "ch" << 1 << L{"i1 0"} << V{0} << false;
    QTest::addRow("p3 not a number: finite")  << "event" << false << "i1 0 abc" << 1.0 << "ch" << 1 << L{"i1 0 abc"} << V{0} << false;
    // An event line is sent only for a pressed value above zero; the next row shows the same for
    // -2. The release still sends its 0.
    QTest::addRow("event, pressed value 0")   << "event" << false << "i1 0 5" << 0.0 << "ch" << 1 << L{} << V{0} << false;
    QTest::addRow("event, negative pressed")  << "event" << false << "i1 0 5" << -2.0 << "ch" << 1 << L{} << V{0} << false;
    QTest::addRow("event without a line")     << "event" << false << "" << 1.0 << "ch" << 1 << L{} << V{0} << false;
    // This kind ignores its event line altogether, although it still sends its state.
    QTest::addRow("pict")                     << "pict" << false << "i1 0 5" << 1.0 << "ch" << 1 << L{} << V{0} << false;
    QTest::addRow("pict, latched")            << "pict" << true << "" << 1.0 << "ch" << 1 << L{} << V{1} << true;
    QTest::addRow("reserved name _x")         << "value" << false << "" << 1.0 << "_x" << 1 << L{} << V{1, 0} << false;
    // The reserved run-control names act only on value buttons. On an event button "_Play" is an
    // ordinary channel: the line goes out and play() is not emitted.
    QTest::addRow("_Play with kind event")    << "event" << false << "i1 0 5" << 1.0 << "_Play" << 1 << L{"i1 0 5"} << V{0} << false;
    // A kind the button does not know behaves like an unlatched "pict" button: no line, and 0 on
    // release.
    QTest::addRow("unknown kind")             << "weird" << false << "i1 0 5" << 1.0 << "ch" << 1 << L{} << V{0} << false;
    // clang-format on
}

void tst_VornButton::mousePresses()
{
    QFETCH(QString, type);
    QFETCH(bool, latch);
    QFETCH(QString, eventLine);
    QFETCH(double, pressed);
    QFETCH(QString, channel);
    QFETCH(int, clicks);
    QFETCH(QStringList, events);
    QFETCH(QList<double>, values);
    QFETCH(bool, checked);
    VornButton *button = makeButton(type, latch, eventLine, pressed, channel);
    QSignalSpy play(button, &VornButton::play);
    for (int i = 0; i < clicks; ++i)
        click();
    // The lists are compared whole, so an extra, missing or reordered message fails the row.
    QCOMPARE(m_events, events);
    QCOMPARE(m_values, values);
    QCOMPARE(button->findChild<QPushButton *>()->isChecked(), checked);
    // The saved latched property has to agree with what the inner button shows.
    QCOMPARE(button->property("TNLT_latched").toBool(), checked);
    QCOMPARE(play.count(), 0);
    QVERIFY(m_prompts.isEmpty());
}

void tst_VornButton::runControls_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<double>("pressed");
    QTest::addColumn<QString>("signal");
    // clang-format off
    QTest::addRow("_Play")              << "_Play"   << 1.0 << "play";
    // A pressed value of 0 turns "_Play" into a stop.
    QTest::addRow("_Play, pressed 0")   << "_Play"   << 0.0 << "stop";
    QTest::addRow("_Stop")              << "_Stop"   << 1.0 << "stop";
    QTest::addRow("_Pause")             << "_Pause"  << 1.0 << "pause";
    QTest::addRow("_Render")            << "_Render" << 1.0 << "render";
    // clang-format on
}

void tst_VornButton::runControls()
{
    QFETCH(QString, channel);
    QFETCH(double, pressed);
    QFETCH(QString, signal);
    VornButton *button = makeButton(QStringLiteral("value"), false, QString(), pressed, channel);
    // One list for all four signals shows both that the right one came and that no other did.
    QStringList emitted;
    connect(button, &VornButton::play, this, [&emitted] { emitted << QStringLiteral("play"); });
    connect(button, &VornButton::stop, this, [&emitted] { emitted << QStringLiteral("stop"); });
    connect(button, &VornButton::pause, this, [&emitted] { emitted << QStringLiteral("pause"); });
    connect(button, &VornButton::render, this, [&emitted] { emitted << QStringLiteral("render"); });
    click();
    QCOMPARE(emitted, QStringList{signal});
    QCOMPARE(m_values, QList<double>{0}); // the release still sends the state
    QVERIFY(m_events.isEmpty());
}

void tst_VornButton::missingChannel()
{
    VornButton *button =
        makeButton(QStringLiteral("event"), false, QStringLiteral("i1 0 5"), 1.0, QString());
    Q_UNUSED(button);
    click();
    // One warning for a whole click, although press and release both pass through the button.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.first().kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.first().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.first().text, QStringLiteral("The button must have a channel name set!"));
    // Without a channel the event is held back, even though its line is complete.
    QVERIFY(m_events.isEmpty());
}

void tst_VornButton::reservedChannelWarns()
{
    makeButton(QStringLiteral("value"), false, QString(), 1.0, QStringLiteral("_x"));
    // Must come before the click. Qt Test fails the test if this exact message never arrives, so
    // the call checks the warning as well as hiding it.
    QTest::ignoreMessage(QtDebugMsg, "Warning: Channel names starting with _ are reserved. This "
                                     "will be an error in a next release");
    click();
    QCOMPARE(m_values, (QList<double>{1, 0})); // sent as usual
}

void tst_VornButton::fileChannels_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("sent");
    // clang-format off
    QTest::addRow("one file")        << "_Browse1"  << QVariant(QStringLiteral("/a/b.wav")) << "/a/b.wav";
    QTest::addRow("cancelled")       << "_Browse1"  << QVariant(QString())                  << "";
    // Several paths are joined with "|" into one string, since a channel carries a single text.
    QTest::addRow("two files")       << "_MBrowse2" << QVariant(QStringList{"/a/b.wav", "/c.aif"}) << "/a/b.wav|/c.aif";
    QTest::addRow("none of several") << "_MBrowse"  << QVariant(QStringList{})              << "";
    // clang-format on
}

void tst_VornButton::fileChannels()
{
    QFETCH(QString, channel);
    QFETCH(QVariant, answer);
    QFETCH(QString, sent);
    // Set before the click is simulated, because the handler reads it when the request arrives.
    m_fileAnswer = answer;
    VornButton *button = makeButton(QStringLiteral("value"), false, QString(), 1.0, channel);
    // A known earlier text shows that a cancelled choice leaves the property alone.
    button->setProperty("TNLT_stringvalue", QStringLiteral("old"));
    auto *inner = button->findChild<QPushButton *>();
    // The two signals are emitted by hand instead of calling click(), so the state between press
    // and release can be checked.
    emit inner->pressed();
    QVERIFY(m_prompts.isEmpty()); // nothing on press
    emit inner->released();
    QCOMPARE(m_prompts.size(), 1);
    // The "_M" prefix selects the request for several files, and the title changes with it.
    QCOMPARE(m_prompts.first().title, channel.startsWith(QLatin1String("_M"))
                                          ? QStringLiteral("Select File(s)")
                                          : QStringLiteral("Select File"));
    QVERIFY(m_values.isEmpty()); // no number on a file channel
    // An empty answer means the user cancelled: no text is sent and the old one stays.
    if (sent.isEmpty()) {
        QVERIFY(m_texts.isEmpty());
        QCOMPARE(button->property("TNLT_stringvalue").toString(), QStringLiteral("old"));
    } else {
        QCOMPARE(m_texts.size(), 1);
        QCOMPARE(m_texts.first().first, channel);
        QCOMPARE(m_texts.first().second, sent);
        QCOMPARE(button->property("TNLT_stringvalue").toString(), sent);
        QCOMPARE(button->getStringValue(), sent); // came back through setValue(QString)
    }
}

void tst_VornButton::setValueNumbers()
{
    VornButton *button = makeButton(QStringLiteral("value"), true, QString(), 1.0, "ch");
    auto *inner = button->findChild<QPushButton *>();
    // A negative number does two things: it switches the button on and makes its magnitude the new
    // pressed value, here 3 in place of 1. A positive number, such as the 0.5 below, only switches
    // on.
    button->setValue(-3);
    QCOMPARE(button->getValue(), 3.0);
    QVERIFY(button->isValueChanged());
    QVERIFY(!inner->isChecked()); // the check state follows at the next tick
    button->refreshWidget();
    QVERIFY(inner->isChecked());
    button->setValue(0.5);
    QCOMPARE(button->getValue(), 3.0); // the pressed value stays 3
    // Zero switches off but does not erase the pressed value: the next switch-on reads 3 again.
    button->setValue(0);
    QCOMPARE(button->getValue(), 0.0);
    QCOMPARE(button->getStringValue(), QStringLiteral("0"));
    button->setValue(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(button->getValue(), 3.0); // NaN switches on
    QCOMPARE(button->getStringValue(), QStringLiteral("3"));
    // The magnitude 10000000 becomes the pressed value, and its text takes the short exponent
    // form.
    button->setValue(-1e7);
    QCOMPARE(button->getStringValue(), QStringLiteral("1e+07"));
    button->refreshWidget();
    QVERIFY(inner->isChecked());
    // The refresh has carried the value to the inner button, so the change mark is cleared.
    QVERIFY(!button->isValueChanged());
}

void tst_VornButton::setValueText()
{
    VornButton *plain = makeButton(QStringLiteral("value"), false, QString(), 1.0, "ch");
    // Clears the change mark left by setting up, so that a mark seen below can only come from the
    // text.
    plain->refreshWidget();
    plain->setValue(QStringLiteral("/x.wav"));
    // A text is ignored unless the channel is a file-choosing one; the string value keeps showing
    // the number of the off state, "0".
    QVERIFY(!plain->isValueChanged());
    QCOMPARE(plain->getStringValue(), QStringLiteral("0"));
    // On a browse channel the same text is stored and marks the widget as changed.
    VornButton *browse = makeButton(QStringLiteral("value"), false, QString(), 1.0, "_Browse");
    browse->refreshWidget();
    browse->setValue(QStringLiteral("/x.wav"));
    QVERIFY(browse->isValueChanged());
    QCOMPARE(browse->getStringValue(), QStringLiteral("/x.wav"));
}

// Controller values reach the button on the GUI thread; a momentary MIDI push button toggles
// a latched button, without momentary the controller is a gate.
void tst_VornButton::midi_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("momentary");
    QTest::addColumn<QString>("eventLine");
    QTest::addColumn<QList<int>>("controller");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<bool>>("checked");
    using L = QStringList;
    using V = QList<double>;
    using C = QList<int>;
    using B = QList<bool>;
    // clang-format off
    QTest::addRow("momentary indefinite event") << "event" << true << "i 1 0 -1 440" << C{127, 0, 127}
        << L{"i 1 0 -1 440", "i -1 0 -1 440"} << V{} << B{true, true, false};
    // 127 switches on and sends 2; the 0 from letting go of the controller is ignored; the next
    // 127 switches off and sends 0. The check state therefore runs on, on, off.
    QTest::addRow("momentary value")            << "value" << true << "" << C{127, 0, 127}
        << L{} << V{2, 0} << B{true, true, false};
    // As a gate, 64 already counts as on, and 0 switches off at once.
    QTest::addRow("gate value")                 << "value" << false << "" << C{64, 0}
        << L{} << V{2, 0} << B{true, false};
    // A finite event has nothing to turn off, so each press of the controller sends the line again
    // and the button stays checked. Event buttons send no channel numbers from MIDI.
    QTest::addRow("momentary finite event")     << "event" << true << "i1 0 5" << C{127, 0, 127}
        << L{"i1 0 5", "i1 0 5"} << V{} << B{true, true, true};
    // clang-format on
}

void tst_VornButton::midi()
{
    QFETCH(QString, type);
    QFETCH(bool, momentary);
    QFETCH(QString, eventLine);
    QFETCH(QList<int>, controller);
    QFETCH(QStringList, events);
    QFETCH(QList<double>, values);
    QFETCH(QList<bool>, checked);
    // Always latched, with a pressed value of 2, so a sent value cannot be mistaken for a plain 1.
    VornButton *button = makeButton(type, true, eventLine, 2.0, "ch");
    button->setProperty("TNLT_momentaryMidiButton", momentary);
    auto *inner = button->findChild<QPushButton *>();
    for (int i = 0; i < controller.size(); ++i) {
        button->setMidiValue(controller.at(i));
        // A tick after each controller value, so the check state can be compared step by step and
        // not only at the end.
        button->refreshWidget();
        QCOMPARE(inner->isChecked(), checked.at(i));
    }
    QCOMPARE(m_events, events);
    QCOMPARE(m_values, values);
}

void tst_VornButton::turnOffLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("off");
    QTest::addColumn<bool>("indefinite");
    // clang-format off
    QTest::addRow("glued i")           << "i1 0 -1"           << "i -1 0 -1"          << true;
    QTest::addRow("separate i")        << "i 3 0 -1 440"      << "i -3 0 -1 440"      << true;
    QTest::addRow("fraction")          << "i1.2 0 -1"         << "i -1.2 0 -1"        << true;
    QTest::addRow("quoted name")       << "i \"drone\" 0 -1"  << "i \"-drone\" 0 -1"  << true;
    QTest::addRow("apostrophe name")   << "i 'pad' 0 -1"      << "i '-pad' 0 -1"      << true;
    // Fields may be parted by any whitespace, line breaks included; the result joins them with
    // single spaces.
    QTest::addRow("tabs and breaks")   << "i1\t0 \n -1  5"    << "i -1 0 -1 5"        << true;
    // The turn-off line is built for finite events too. Whether it is worth sending is a separate
    // question, answered by isIndefinite().
    QTest::addRow("finite")            << "i1 0 5"            << "i -1 0 5"           << false;
    QTest::addRow("no duration")       << "i1 0"              << "i -1 0"             << false;
    QTest::addRow("empty")             << ""                  << ""                   << false;
    // With no instrument there is nothing to negate, so the result is empty, not a broken line.
    QTest::addRow("only i")            << "i"                 << ""                   << false;
    // clang-format on
}

void tst_VornButton::turnOffLine()
{
    QFETCH(QString, line);
    QFETCH(QString, off);
    QFETCH(bool, indefinite);
    // Both calls are static and work on the text alone, so no button is needed.
    QCOMPARE(VornButton::turnOffLine(line), off);
    QCOMPARE(VornButton::isIndefinite(line), indefinite);
}

void tst_VornButton::legacyLine()
{
    VornButton *button = makeButton(QStringLiteral("event"), false, QStringLiteral("i1 0 10"), 1.0,
                                    QStringLiteral("go"));
    button->setProperty("TNLT_x", 10);
    button->setProperty("TNLT_y", 20);
    button->setProperty("TNLT_text", QStringLiteral("Start"));
    // Applied again because the position and caption were set after makeButton() had applied the
    // rest.
    button->applyInternalProperties();
    // The pressed value has six decimals, the empty quotes are the image, and the event line comes
    // last without quotes, running to the end of the line.
    QCOMPARE(
        button->getWidgetLine(),
        QStringLiteral("ioButton {10, 20} {100, 30} event 1.000000 \"go\" \"Start\" \"\" i1 0 10"));
}

void tst_VornButton::legacyLineCaptionBreaks()
{
    VornButton *button =
        makeButton(QStringLiteral("value"), false, QString(), 0.5, QStringLiteral("b"));
    // The old format keeps a widget on one line, so each break character becomes U+00AC. "\r\n" is
    // two characters and gives two marks.
    button->setText(QStringLiteral("A\r\nB"));
    QCOMPARE(
        button->getWidgetLine(),
        QStringLiteral("ioButton {0, 0} {100, 30} value 0.500000 \"b\" \"A\u00ac\u00acB\" \"\" "));
}

void tst_VornButton::captionAmpersand()
{
    VornButton *button =
        makeButton(QStringLiteral("event"), false, QString(), 1.0, QStringLiteral("b"));
    // QPushButton reads a single "&" as the mark of a shortcut key. It is doubled for the inner
    // button only; the property and the old line keep the plain caption, and XML escapes it in its
    // own way.
    button->setText(QStringLiteral("Play & hold"));
    QCOMPARE(button->property("TNLT_text").toString(), QStringLiteral("Play & hold"));
    QCOMPARE(button->findChild<QPushButton *>()->text(), QStringLiteral("Play && hold"));
    QVERIFY(button->getWidgetLine().contains(QLatin1String("\"Play & hold\"")));
    QVERIFY(button->getWidgetXmlText().contains(QLatin1String("<text>Play &amp; hold</text>")));
}

void tst_VornButton::legacyLinePictureButton()
{
    VornButton *button =
        makeButton(QStringLiteral("pictvalue"), false, QString(), 1.0, QStringLiteral("p"));
    // The old line leaves the caption of a picture button empty, while the XML text keeps it, so
    // it is not lost on saving as XML.
    button->setProperty("TNLT_text", QStringLiteral("Caption"));
    button->setProperty("TNLT_image", QStringLiteral("/no/such.png"));
    button->applyInternalProperties();
    QCOMPARE(button->getWidgetLine(),
             QStringLiteral(
                 "ioButton {0, 0} {100, 30} pictvalue 1.000000 \"p\" \"\" \"/no/such.png\" "));
    // A path that loads no picture leaves the icon null, yet the path itself is still written out.
    QVERIFY(button->findChild<QPushButton *>()->icon().isNull());
    QVERIFY(button->getWidgetXmlText().contains(QLatin1String("<text>Caption</text>")));
}

void tst_VornButton::cabbageLine_data()
{
    QTest::addColumn<bool>("latch");
    QTest::addColumn<int>("cc");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("plain")          << false << -3 << 0
        << "button channel(\"go\"),  bounds(10,20,100,30), text(\"Start \"), latched(0)";
    // A latched button needs one caption for each state, so "Start" becomes "Start OFF" and "Start
    // ON". The MIDI pair puts the channel before the controller: channel 2 and controller 64 give
    // "2,64".
    QTest::addRow("latched, MIDI")  << true << 64 << 2
        << "button channel(\"go\"),  bounds(10,20,100,30), text(\"Start OFF\", \"Start ON\"), latched(1), midiCtrl(\"2,64\")";
    // Channel 0 means no MIDI assignment, so midiCtrl is left out even with a usable controller
    // number.
    QTest::addRow("MIDI channel 0") << false << 64 << 0
        << "button channel(\"go\"),  bounds(10,20,100,30), text(\"Start \"), latched(0)";
    // clang-format on
}

void tst_VornButton::cabbageLine()
{
    QFETCH(bool, latch);
    QFETCH(int, cc);
    QFETCH(int, channel);
    QFETCH(QString, expected);
    VornButton *button = makeButton(QStringLiteral("event"), latch, QStringLiteral("i1 0 10"), 1.0,
                                    QStringLiteral("go"));
    button->setProperty("TNLT_x", 10);
    button->setProperty("TNLT_y", 20);
    button->setProperty("TNLT_text", QStringLiteral("Start"));
    button->setProperty("TNLT_midicc", cc);
    button->setProperty("TNLT_midichan", channel);
    button->applyInternalProperties();
    QCOMPARE(button->getCabbageLine(), expected);
}

void tst_VornButton::xmlText()
{
    VornButton *button = makeButton(QStringLiteral("event"), true, QStringLiteral("i1 0 -1"), 1.0,
                                    QStringLiteral("b&1"));
    // A fixed id lets the whole text be compared literally.
    button->setProperty("TNLT_uuid", QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    button->setProperty("TNLT_text", QStringLiteral("Go <now>"));
    button->applyInternalProperties();
    // Compared in full, so the order of the elements, the eight decimals of the pressed value and
    // the escaping of "&", "<" and ">" are all held fixed.
    QCOMPARE(button->getWidgetXmlText(),
             QStringLiteral("<bsbObject type=\"BSBButton\" version=\"2\">\n"
                            "    <objectName>b&amp;1</objectName>\n"
                            "    <x>0</x>\n"
                            "    <y>0</y>\n"
                            "    <width>100</width>\n"
                            "    <height>30</height>\n"
                            "    <uuid>{00000000-0000-0000-0000-000000000001}</uuid>\n"
                            "    <visible>true</visible>\n"
                            "    <midichan>0</midichan>\n"
                            "    <midicc>-3</midicc>\n"
                            "    <description></description>\n"
                            "    <type>event</type>\n"
                            "    <pressedValue>1.00000000</pressedValue>\n"
                            "    <stringvalue></stringvalue>\n"
                            "    <text>Go &lt;now&gt;</text>\n"
                            "    <image></image>\n"
                            "    <eventLine>i1 0 -1</eventLine>\n"
                            "    <latch>true</latch>\n"
                            "    <momentaryMidiButton>false</momentaryMidiButton>\n"
                            "    <latched>false</latched>\n"
                            "    <fontsize>10</fontsize>\n"
                            "</bsbObject>"));
    // Being negative, the number replaces the pressed value with its magnitude, 0.25, and the text
    // shows it before any refresh.
    button->setValue(-0.25);
    QVERIFY(button->getWidgetXmlText().contains(
        QLatin1String("<pressedValue>0.25000000</pressedValue>")));
    // The latched element is checked after a tick, when the inner button has taken on the new
    // state.
    button->refreshWidget();
    QVERIFY(button->getWidgetXmlText().contains(QLatin1String("<latched>true</latched>")));
}

void tst_VornButton::qml_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("latch");
    QTest::addColumn<QString>("eventLine");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("tail"); // everything after the isEnventButton line
    const QString head = QStringLiteral("\tButton { \n\t\tx: 0 * scaleItem.scale\n");
    // clang-format off
    QTest::addRow("value") << "value" << false << "" << "Go" << "amp"
        << "\n\t\tonPressedChanged: {\n            if (pressed) {\n\t\t\t\tcsound.setControlChannel(\"amp\", pressedValue );\n"
           "\t\t\t} else {\n\t\t\t\tcsound.setControlChannel(\"amp\", 0 );\n\t\t\t}\n\t\t}\n\t\t\t\t \t}\n";
    // An unlatched event button reads its line on a click and has no turn-off line.
    QTest::addRow("event") << "event" << false << "i1 0 5" << "Go" << "e"
        << "\t\tonClicked: csound.readScore('i1 0 5') \n\t}\n";
    // With latch, the two check states map to the line and its turn-off line, the same pair that
    // mouse clicks send.
    QTest::addRow("latched indefinite event") << "event" << true << "i1 0 -1" << "Go" << "e"
        << "onCheckedChanged: (checked) ? csound.readScore('i1 0 -1') : csound.readScore('i -1 0 -1')\t}\n";
    // A latched finite event gets no handler at all, and neither does the picture kind in the next
    // row; only the common properties are written.
    QTest::addRow("latched finite event") << "event" << true << "i1 0 5" << "Go" << "e" << "\t}\n";
    QTest::addRow("pictvalue")  << "pictvalue" << false << "" << "Go" << "e" << "\t}\n";
    // The channel stands inside double quotes in the QML, so both the quote and the backslash need
    // a backslash before them.
    QTest::addRow("quotes escaped") << "value" << false << "" << "Go" << "a\"b\\c"
        << "\n\t\tonPressedChanged: {\n            if (pressed) {\n\t\t\t\tcsound.setControlChannel(\"a\\\"b\\\\c\", pressedValue );\n"
           "\t\t\t} else {\n\t\t\t\tcsound.setControlChannel(\"a\\\"b\\\\c\", 0 );\n\t\t\t}\n\t\t}\n\t\t\t\t \t}\n";
    // The score line stands inside single quotes instead, so apostrophes are escaped here, and the
    // line break becomes the two characters "\n".
    QTest::addRow("score line escaped") << "event" << false << "i 'x' 0 5\n" << "Go" << "e"
        << "\t\tonClicked: csound.readScore('i \\'x\\' 0 5\\n') \n\t}\n";
    // clang-format on
}

void tst_VornButton::qml()
{
    QFETCH(QString, type);
    QFETCH(bool, latch);
    QFETCH(QString, eventLine);
    QFETCH(QString, caption);
    QFETCH(QString, channel);
    QFETCH(QString, tail);
    VornButton *button = makeButton(type, latch, eventLine, 0.5, channel);
    button->setProperty("TNLT_text", caption);
    button->applyInternalProperties();
    // Every kind shares these lines. The checkable line appears only with latch, and the flag
    // after the pressed value is false for the kind "value" alone, so the pictvalue row expects
    // true.
    const QString expected = QStringLiteral("\tButton { \n"
                                            "\t\tx: 0 * scaleItem.scale\n"
                                            "\t\ty: 0 * scaleItem.scale\n"
                                            "\t\twidth: 100 * scaleItem.scale\n"
                                            "\t\theight: 30 * scaleItem.scale\n"
                                            "\t\ttext: \"Go\"\n")
                             + (latch ? QStringLiteral("\t\tcheckable: true\n") : QString())
                             + QStringLiteral("\t\tproperty double pressedValue: 0.5\n")
                             + QStringLiteral("\t\tproperty bool isEnventButton: %1\n")
                                   .arg(type == QLatin1String("value") ? "false" : "true")
                             + tail;
    QCOMPARE(button->getQml(), expected);
}

void tst_VornButton::qmlCaptionEscaped()
{
    VornButton *button =
        makeButton(QStringLiteral("pict"), false, QString(), 1.0, QStringLiteral("c"));
    // The caption goes between double quotes, so an unescaped quote or line break would end the
    // string early.
    button->setProperty("TNLT_text", QStringLiteral("say \"hi\"\n"));
    button->applyInternalProperties();
    QVERIFY2(button->getQml().contains(QLatin1String("\t\ttext: \"say \\\"hi\\\"\\n\"\n")),
             qPrintable(button->getQml()));
}

void tst_VornButton::fontSize_data()
{
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QString>("styleSheet");
    // clang-format off
    QTest::addRow("12")      << QVariant(12)      << "QPushButton {font-size: 12pt; }";
    // A size that is not usable leaves the style the button had (here the default 10).
    QTest::addRow("0")       << QVariant(0)       << "QPushButton {font-size: 10pt; }";
    // Passing an invalid QVariant to setProperty() removes a dynamic property, which is how this
    // row makes the size absent.
    QTest::addRow("absent")  << QVariant()        << "QPushButton {font-size: 10pt; }";
    // Sizes are capped at 999, so 1000 comes out as 999.
    QTest::addRow("1000")    << QVariant(1000)    << "QPushButton {font-size: 999pt; }";
    // Far beyond the range of int, so the cap has to hold before the number is narrowed.
    QTest::addRow("huge")    << QVariant(1e300)   << "QPushButton {font-size: 999pt; }";
    // NaN is not above any limit and must count as unusable, not as a large size.
    QTest::addRow("NaN")     << QVariant(std::numeric_limits<double>::quiet_NaN())
                             << "QPushButton {font-size: 10pt; }";
    // clang-format on
}

void tst_VornButton::fontSize()
{
    QFETCH(QVariant, size);
    QFETCH(QString, styleSheet);
    const SheetLooksOnly sheets; // the sheet shows the size the caption is given
    VornButton *button = makeButton(QStringLiteral("value"), false, QString(), 1.0, "f");
    button->setProperty("TNLT_fontsize", size);
    button->setProperty("TNLT_text", QStringLiteral("Caption"));
    button->applyInternalProperties();
    auto *inner = button->findChild<QPushButton *>();
    QCOMPARE(inner->styleSheet(), styleSheet);
    QCOMPARE(inner->text(), QStringLiteral("Caption"));
}

void tst_VornButton::dialogRoundsPressedValue()
{
    // The pressed value has more decimals than the dialog keeps, so accepting without touching
    // that field still changes it: 0.123456 becomes 0.1235.
    VornButton *button = makeButton(QStringLiteral("value"), false, QStringLiteral("  i1 0 1"),
                                    0.123456, QStringLiteral("v"));
    QSignalSpy accepted(button, &VornWidget::propertiesAccepted);
    // Queued first, because openProperties() returns only after the dialog has closed.
    whenDialogOpen([](QDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Button"));
        auto *type = dialog->findChild<QComboBox *>(QStringLiteral("typeComboBox"));
        QCOMPARE(type->currentText(), QStringLiteral("value"));
        auto *event = dialog->findChild<QLineEdit *>(QStringLiteral("eventLineEdit"));
        event->setText(QStringLiteral("   i2 0 -1"));
        dialog->findChild<QTextEdit *>(QStringLiteral("textLineEdit"))
            ->setPlainText(QStringLiteral("two\nlines"));
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    });
    button->openProperties();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(button->property("TNLT_pressedValue").toDouble(), 0.1235);
    // The leading spaces typed into the field are gone.
    QCOMPARE(button->property("TNLT_eventLine").toString(), QStringLiteral("i2 0 -1"));
    QCOMPARE(button->property("TNLT_text").toString(), QStringLiteral("two\nlines"));
    // The caption keeps its line break both in the property and on the inner button.
    QCOMPARE(button->findChild<QPushButton *>()->text(), QStringLiteral("two\nlines"));
    QVERIFY(m_prompts.isEmpty());
}

void tst_VornButton::dialogUnknownKind()
{
    // The kind is matched with regard to case, so "Event" is not the known "event".
    VornButton *button =
        makeButton(QStringLiteral("Event"), false, QString(), 1.0, QStringLiteral("v"));
    // Starts at 0 so that the -1 below also proves that the queued function ran.
    int index = 0;
    whenDialogOpen([&index](QDialog *dialog) {
        index = dialog->findChild<QComboBox *>(QStringLiteral("typeComboBox"))->currentIndex();
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    });
    button->openProperties();
    QCOMPARE(index, -1);
    // With no entry selected the combo box has no text, so accepting the dialog stores an empty
    // kind.
    QCOMPARE(button->property("TNLT_type").toString(), QString());
}

void tst_VornButton::dialogLayoutAndWarning()
{
    VornButton *button =
        makeButton(QStringLiteral("event"), false, QString(), 1.0, QStringLiteral("v"));
    button->setProperty("TNLT_momentaryMidiButton", true);
    // Applied before the dialog opens, so its check box can be expected to start checked.
    button->applyInternalProperties();
    whenDialogOpen([](QDialog *dialog) {
        auto *grid = qobject_cast<QGridLayout *>(dialog->layout());
        QVERIFY(grid);
        auto *momentary = dialog->findChild<QCheckBox *>(QStringLiteral("momentaryCheckBox"));
        QVERIFY(momentary->isChecked());
        // The momentary check box and the MIDI learn button must sit side by side in this row of
        // the grid.
        QCOMPARE(grid->itemAtPosition(19, 4)->widget(), momentary);
        QCOMPARE(grid->itemAtPosition(19, 5)->widget(),
                 dialog->findChild<QPushButton *>(QStringLiteral("midiLearnButton")));
        momentary->setChecked(false);
        dialog->findChild<QCheckBox *>(QStringLiteral("latchCheckBox"))->setChecked(true);
        // An empty name provokes the warning, while the two check boxes changed above show whether
        // the remaining edits survive it.
        dialog->findChild<QLineEdit *>(QStringLiteral("nameLineEdit"))->clear();
        dialog->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
    });
    button->openProperties();
    // An empty channel is reported, and the properties are applied all the same.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.first().title, QStringLiteral("Tonelith"));
    QCOMPARE(button->property("TNLT_latch").toBool(), true);
    QCOMPARE(button->property("TNLT_momentaryMidiButton").toBool(), false);
    QCOMPARE(button->getChannelName(), QString());
    // The latch reaches the inner button as well as the property; without it the button could not
    // hold a check state.
    QVERIFY(button->findChild<QPushButton *>()->isCheckable());
}

// Supplies main() with the application object that widgets need. The moc output is included
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_VornButton)
#include "tst_vornbutton.moc"
