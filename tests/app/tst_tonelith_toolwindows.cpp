/*
 * Drives the virtual keyboard and table editor windows through Qt Test, with synthetic key, mouse,
 * focus and close events and by reading and setting the properties and signals of their QML items.
 * What the windows send or write is compared with recorded signals, expected text, a running
 * page's console or tables printed by the csound program. The tests share one main window, made in
 * initTestCase; cleanup unchecks both window actions, waits for the deferred deletions and closes
 * the documents, so the next test starts without them. Placement is checked as plain rectangle
 * arithmetic and then on real windows.
 */
#include "windowfixture.h"

#include "app/mainactions.h"
#include "app/outsideprograms.h"
#include "app/quicktoolwindow.h"
#include "app/tonelith.h"
#include "base/windowplacement.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"
#include "engine/consolewidget.h"
#include "panel/midilearndialog.h"
#include "tests/testing.h"
#include "tools/graphicwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

/// The arguments of each genNote or newCCvalue emission, as integers.
QList<QList<int>> emitted(const QSignalSpy &spy)
{
    // Plain integer lists let a whole signal history be compared in one QCOMPARE. A genNote entry
    // reads on or off, note, channel, velocity, so {1, 60, 1, 64} starts note 60 on channel 1; a
    // newCCvalue entry reads channel, controller, value.
    QList<QList<int>> all;
    for (const QList<QVariant> &arguments : spy) {
        QList<int> values;
        for (const QVariant &argument : arguments)
            values << argument.toInt();
        all << values;
    }
    return all;
}

/// The point of the keyboard item `board` (of its default 22 white keys) where the mouse plays
/// white key `key` (0 the leftmost), in the window's coordinates.
QPoint whiteKeyCentre(QQuickItem *board, int key)
{
    // Three octaves of seven white keys and one more make the 22, so this width is wrong once
    // numOctaves is changed.
    const double white = board->width() / 22;
    // Half a key is added to reach the middle of the key, and 0.85 of the height lies towards its
    // lower end, away from the black keys. On a board 440 wide a key is 20 wide, so key 2 is hit
    // at x = 2.5 * 20 = 50.
    return board->mapToScene(QPointF((key + 0.5) * white, board->height() * 0.85)).toPoint();
}

// Gives the widget a key event directly, so the outcome does not depend on which window the system
// has given the focus. The event carries no text, so a receiver can go only by the key code.
void sendKey(QWidget *widget, QEvent::Type type, Qt::Key key, bool autoRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    // sendEvent returns after the event has been handled, which is why the tests can read their
    // signal spies straight after this call and why the event may live on the stack.
    QCoreApplication::sendEvent(widget, &event);
}

/// Saves the picture of `widget` under TONELITH_GRAB_DIR, when that is set.
void saveGrab(QQuickWidget *widget, const QString &name)
{
    // An unset variable reads as an empty string, and then nothing is grabbed. The result of
    // saving is not looked at, so the pictures have no say in whether a test passes.
    const QString folder = qEnvironmentVariable("TONELITH_GRAB_DIR");
    if (!folder.isEmpty())
        widget->grabFramebuffer().save(QDir(folder).filePath(name));
}

/// True once the middle of `item` is drawn in another colour than the window's.
/// The values Csound gives the table of the ftgen line `line` (whose variable is giT), one
/// "index value" per entry, from a run of the csound program in `folder`; empty when it fails.
QStringList csoundTable(const QString &folder, const QString &line)
{
    // Each call writes over the same table.csd, so two tables are compared by their returned
    // lists, not by their files.
    const QString path = folder + QStringLiteral("/table.csd");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The note has length 0, so the instrument does its init pass alone: the loop prints entries 0
    // to ftlen - 1 and performance ends. The option -n keeps csound from writing sound.
    // QString::arg replaces %1 with the line, while %d and %.6f stay for Csound's prints.
    file.write(QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n"
                              "<CsInstruments>\nsr = 44100\nksmps = 32\nnchnls = 1\n%1\n"
                              "instr 1\nindx = 0\nnext:\n"
                              "prints \"T %d %.6f\\n\", indx, tab_i(indx, giT)\n"
                              "loop_lt indx, 1, ftlen(giT), next\nendin\n</CsInstruments>\n"
                              "<CsScore>\ni 1 0 0\n</CsScore>\n</CsoundSynthesizer>\n")
                   .arg(line)
                   .toUtf8());
    // Closing flushes the text to the disk before csound opens the file.
    file.close();
    QProcess csound;
    // With both channels merged, the entries are found whether csound prints them to its standard
    // output or its standard error.
    csound.setProcessChannelMode(QProcess::MergedChannels);
    csound.start(QStringLiteral("csound"), {path});
    // A program that cannot be started, one still running after 30 seconds and one that rejects
    // the orchestra all end here. Callers must therefore check the list's size before they trust a
    // comparison.
    if (!csound.waitForFinished(30000) || csound.exitCode() != 0)
        return {};
    // Csound colours its messages: the entries are found wherever they start on a line.
    static const QRegularExpression entry(QStringLiteral("T \\d+ -?\\d+\\.\\d+"));
    // An entry such as "T 3 0.250000" keeps its index, so two equal lists have the same values at
    // the same locations, to six decimals.
    QStringList values;
    const QString output = QString::fromUtf8(csound.readAll());
    for (auto it = entry.globalMatch(output); it.hasNext();)
        values << it.next().captured();
    return values;
}

// Looks at one pixel, the middle of the item, in a freshly rendered picture. It suits polling with
// QTRY_VERIFY, since it stays false while that pixel has the window's colour or plain white;
// something drawn in white there would not count.
bool drawnOver(QQuickWidget *widget, QQuickItem *item)
{
    const QImage image = widget->grabFramebuffer();
    const QPoint middle =
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    return image.pixelColor(middle) != widget->palette().color(QPalette::Window)
           && image.pixelColor(middle) != QColor(Qt::white);
}

} // namespace

/// The virtual keyboard and table-editor windows, over one main window.
class tst_TonelithToolWindows : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these four by name: the first two run once around the whole class, init and
    // cleanup around each test function and, where there is a data table, around each of its rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void keyboardKeys();
    void keyboardOneOctave();
    void keyboardSettingsAndControllers();
    void keyboardHighOctaves();
    void keyboardMouseDrag();
    void keyboardReleasesWhatItSent();
    void keyboardClosedWithKeyHeld();
    void keyboardLosesTheComputersKeys();
    void keyboardLifecycle();
    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending; Qt Test runs it first and then repeats the test for each row.
    void closedByItsFrame_data();
    void closedByItsFrame();
    void keyboardGrab();
    void keyboardIntoCsound();
    void keyboardNoteEndsInItsPerformance_data();
    void keyboardNoteEndsInItsPerformance();

    void tableEditorWindow();
    void gen7Defaults();
    void gen7FromSelection_data();
    void gen7FromSelection();
    void gen7OtherSelections_data();
    void gen7OtherSelections();
    void gen7WriteBack_data();
    void gen7WriteBack();
    void gen7Editing();
    void gen7SegmentsFillTheTable_data();
    void gen7SegmentsFillTheTable();
    void gen7KeepsAPoint();
    void gen10AndFreehand();
    void freehandKeepsTheDrawnValues();
    void freehandTools();
    void insertedLinesRender();

    void placeBeside_data();
    void placeBeside();
    void keptOnScreen_data();
    void keptOnScreen();
    void toolWindowsBesideTheMainWindow();
    void otherToolWindowsOnTheScreen();

private:
    // These helpers are plain members and not slots, because Qt Test would run a private slot as a
    // test.
    QQuickWidget *openKeyboard();
    QQuickWidget *openTableEditor();
    QQuickItem *find(QQuickWidget *widget, const char *name);
    DocumentPage *openDocument(const QString &text, const QString &selection = QString());

    WindowFixture m_fixture;
    // Borrowed from the fixture, which makes the window in initTestCase and destroys it in
    // cleanupTestCase; the tests must not delete it.
    Tonelith *m_window = nullptr;
};

// Runs once, before the first test. The fixture is set up before it is asked for the window.
void tst_TonelithToolWindows::initTestCase()
{
    // Qt Quick reads this when it sets up its renderer, so it has to be set before the first
    // QQuickWidget exists. The software backend lets the windows be drawn and grabbed without a
    // graphics card.
    qputenv("QT_QUICK_BACKEND", "software");
    m_fixture.setUp();
    m_window = m_fixture.makeWindow();
}

// Takes things down in the reverse order of initTestCase, so the window is gone before the fixture
// it came from is torn down.
void tst_TonelithToolWindows::cleanupTestCase()
{
    m_fixture.destroyWindow();
    m_fixture.tearDown();
}

// Empties the fixture's records. Without this, a log line left by one data row would satisfy the
// log check of the next row in gen7FromSelection.
void tst_TonelithToolWindows::init()
{
    m_fixture.prompts.clear();
    m_fixture.clearLog();
}

// Runs after a failed test too, so it has to cope with windows and documents left open half-way.
void tst_TonelithToolWindows::cleanup()
{
    m_window->mainActions()->virtualKeyboardAct->setChecked(false);
    m_window->mainActions()->tableEditorAct->setChecked(false);
    // Unchecking an action closes its window, but the deletion comes later from the event loop.
    // Waiting here keeps a closing window of one test from being met by the next.
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<QQuickWidget *>(m_window->virtualKeyboardWindow())
                                 && !qobject_cast<QQuickWidget *>(m_window->tableEditorWindow()),
                             waitLimitMs);
    // The modified mark is cleared so that closing has no changes to ask about. A closeTab that
    // returns false ends the loop, as the list would otherwise not shrink and the loop would not
    // end.
    while (!m_window->documents().isEmpty()) {
        m_window->documents().last()->setModified(false);
        if (!m_window->closeTab(true, -1))
            break;
    }
}

// Opens the keyboard, or gives back the one already open, because setChecked(true) changes nothing
// on a checked action. Failure is reported as null, since QVERIFY returns without a value and
// cannot stand in a function that has a result.
QQuickWidget *tst_TonelithToolWindows::openKeyboard()
{
    m_window->mainActions()->virtualKeyboardAct->setChecked(true);
    QQuickWidget *widget = qobject_cast<QQuickWidget *>(m_window->virtualKeyboardWindow());
    if (widget) {
        // Activation and focus are asked for because the keyboard plays from the computer's keys
        // and lets go of them on losing the focus.
        widget->activateWindow();
        widget->setFocus();
        if (!QTest::qWaitForWindowExposed(widget))
            return nullptr;
    }
    return widget;
}

// The editor takes its starting table from the text selected in the current document at this
// moment, so a test that wants a line read calls openDocument first. As in openKeyboard, failure
// is given back as null.
QQuickWidget *tst_TonelithToolWindows::openTableEditor()
{
    m_window->mainActions()->tableEditorAct->setChecked(true);
    QQuickWidget *widget = qobject_cast<QQuickWidget *>(m_window->tableEditorWindow());
    if (widget && !QTest::qWaitForWindowExposed(widget))
        return nullptr;
    return widget;
}

/// The item named `name` among the visual descendants of `item` (Repeater delegates too).
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // A null item gives null, so a lookup can be nested in another, as findItem(find(...), ...),
    // and checked once at the end.
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    // The search goes depth first and the first match wins, so a name that occurs in several
    // delegates, such as ccSlider, has to be looked up below the right parent. The visual children
    // are walked because findChild follows QObject ownership, where a delegate may not appear.
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *tst_TonelithToolWindows::find(QQuickWidget *widget, const char *name)
{
    // Both a null widget and a widget whose QML did not load end as null here, the second through
    // findItem's own check.
    return widget ? findItem(widget->rootObject(), QString::fromLatin1(name)) : nullptr;
}

// Writes the text to doc.csd in the fixture's folder, opens it as the current page and, when a
// selection is given, selects its first occurrence.
DocumentPage *tst_TonelithToolWindows::openDocument(const QString &text, const QString &selection)
{
    const QString path = m_fixture.writeFile(QStringLiteral("doc.csd"), text.toUtf8());
    if (path.isEmpty() || !m_window->makeNewPage(path, text))
        return nullptr;
    // value() gives a null pointer for an index outside the list, where at() would stop the
    // program in a debug build.
    DocumentPage *page = m_window->documents().value(m_window->currentIndex());
    if (page && !selection.isEmpty()) {
        auto *editor = page->getView()->getMainEditor();
        // QTextDocument::find does not match across line ends, so the selection has to lie within
        // a single line.
        QTextCursor cursor = editor->document()->find(selection);
        editor->setTextCursor(cursor);
    }
    return page;
}

// Checks the mapping from computer keys to notes at the default octave, where Z is C, note 60.
void tst_TonelithToolWindows::keyboardKeys()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    // The signal has untyped QML parameters, which show up in C++ as QVariant. The signature must
    // be spelled this way, or the spy connects to nothing and stays empty.
    QSignalSpy notes(keyboard->rootObject(),
                     SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
    // A key held down arrives as repeated press and release pairs marked as auto-repeat. The
    // middle pair must be ignored, so four events give one start and one end.
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z, true);
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z, true);
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z);
    QCOMPARE(emitted(notes), (QList<QList<int>>{{1, 60, 1, 64}, {0, 60, 1, 64}}));
    notes.clear();
    // S is the black key after Z, Q begins the next octave, and P and 0 lie near the top of the
    // mapping: 61, 72, 88 and 87.
    for (Qt::Key key : {Qt::Key_S, Qt::Key_Q, Qt::Key_P, Qt::Key_0}) {
        sendKey(keyboard, QEvent::KeyPress, key);
        sendKey(keyboard, QEvent::KeyRelease, key);
    }
    const QList<QList<int>> all = emitted(notes);
    // Four keys give a start and an end apiece, so the starts are at the even positions.
    QCOMPARE(all.size(), 8);
    QCOMPARE(all[0], (QList<int>{1, 61, 1, 64}));
    QCOMPARE(all[2], (QList<int>{1, 72, 1, 64}));
    QCOMPARE(all[4], (QList<int>{1, 88, 1, 64}));
    QCOMPARE(all[6], (QList<int>{1, 87, 1, 64}));
}

// With a single octave the board ends just after the C above it, so Q (72) and 2 (73) still sound,
// while W, 3, 5 and P, which lie higher, must send neither a start nor an end.
void tst_TonelithToolWindows::keyboardOneOctave()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    keyboard->rootObject()->setProperty("numOctaves", 1);
    QSignalSpy notes(keyboard->rootObject(),
                     SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
    for (Qt::Key key : {Qt::Key_Q, Qt::Key_2, Qt::Key_W, Qt::Key_5, Qt::Key_3, Qt::Key_P}) {
        sendKey(keyboard, QEvent::KeyPress, key);
        sendKey(keyboard, QEvent::KeyRelease, key);
    }
    QCOMPARE(emitted(notes),
             (QList<QList<int>>{{1, 72, 1, 64}, {0, 72, 1, 64}, {1, 73, 1, 64}, {0, 73, 1, 64}}));
}

// Checks that a controller message carries the chosen channel, the slider's controller number and
// its value, in that order.
void tst_TonelithToolWindows::keyboardSettingsAndControllers()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    QObject *root = keyboard->rootObject();
    QSignalSpy controllers(root, SIGNAL(newCCvalue(int, int, int)));
    // Set before the slider moves, so that the first message already shows channel 3 and not the
    // default 1.
    root->setProperty("channel", 3);
    QQuickItem *first = find(keyboard, "controlSlider1");
    QVERIFY(first);
    QObject *slider = findItem(first, QStringLiteral("ccSlider"));
    QObject *number = findItem(first, QStringLiteral("ccNumber"));
    QVERIFY(slider && number);
    slider->setProperty("value", 100);
    QCOMPARE(emitted(controllers), (QList<QList<int>>{{3, 1, 100}}));
    // A new controller number sends the slider's present value again under that number, so {3, 74,
    // 100} appears although the slider has not moved.
    number->setProperty("value", 74);
    QCOMPARE(emitted(controllers).last(), (QList<int>{3, 74, 100}));
    slider->setProperty("value", 20);
    QCOMPARE(emitted(controllers).last(), (QList<int>{3, 74, 20}));
}

// MIDI notes end at 127, so the upper part of the board has to fall silent when the octave is set
// this high.
void tst_TonelithToolWindows::keyboardHighOctaves()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    keyboard->rootObject()->setProperty("octave", 10);
    QSignalSpy notes(keyboard->rootObject(),
                     SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
    // Octave 10: C is 120, so G (127) is the last key sent; the keys above send nothing.
    for (Qt::Key key : {Qt::Key_M, Qt::Key_B, Qt::Key_Q, Qt::Key_2, Qt::Key_P}) {
        sendKey(keyboard, QEvent::KeyPress, key);
        sendKey(keyboard, QEvent::KeyRelease, key);
    }
    QCOMPARE(emitted(notes), (QList<QList<int>>{{1, 127, 1, 64}, {0, 127, 1, 64}}));
}

void tst_TonelithToolWindows::keyboardMouseDrag()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    QQuickItem *board = find(keyboard, "keyboard");
    QVERIFY(board);
    QSignalSpy notes(keyboard->rootObject(),
                     SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
    // Reads the board's size at each call, so the points follow the layout as it is at that
    // moment.
    const auto at = [board](int key) { return whiteKeyCentre(board, key); };
    QTest::mousePress(keyboard, Qt::LeftButton, {}, at(0));
    // Moving to another key with the button down must end the old note before the new one starts.
    // White keys 0, 1 and 2 are C, D and E, so the notes run 60, 62, 64.
    QTest::mouseMove(keyboard, at(1));
    QTest::mouseMove(keyboard, at(2));
    QTest::mouseRelease(keyboard, Qt::LeftButton, {}, at(2));
    QCOMPARE(emitted(notes), (QList<QList<int>>{{1, 60, 1, 64},
                                                {0, 60, 1, 64},
                                                {1, 62, 1, 64},
                                                {0, 62, 1, 64},
                                                {1, 64, 1, 64},
                                                {0, 64, 1, 64}}));
}

void tst_TonelithToolWindows::keyboardReleasesWhatItSent()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    QObject *root = keyboard->rootObject();
    QSignalSpy notes(root, SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
    // In octave 6 Z stands for 72, and the channel is now 2. The end must still repeat what the
    // press sent, note 60 on channel 1; an end for 72 on channel 2 would leave 60 sounding.
    root->setProperty("octave", 6);
    root->setProperty("channel", 2);
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z);
    QCOMPARE(emitted(notes), (QList<QList<int>>{{1, 60, 1, 64}, {0, 60, 1, 64}}));
}

void tst_TonelithToolWindows::keyboardLosesTheComputersKeys()
{
    // Another window takes the keyboard while Z is down (a click on the main window, a second
    // start handing a file over): Z's release goes there, so the keyboard lets go of Z itself.
    // The key the mouse holds stays down until its button is let go.
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    QQuickItem *board = find(keyboard, "keyboard");
    QVERIFY(board);
    QSignalSpy notes(keyboard->rootObject(),
                     SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
    // Seven white keys make an octave, so key 9 is two white keys above key 7, the C at 72.
    const QPoint tenth = whiteKeyCentre(board, 9); // E, 76
    QTest::mousePress(keyboard, Qt::LeftButton, {}, tenth);
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
    // Built by hand, because a real change of the active window depends on the window system.
    // Sending it to the widget gives the same notice without a second window.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(keyboard, &away);
    // Three emissions: the mouse's start, Z's start and Z's end brought by the loss of focus. The
    // missing end for 76 shows that the mouse's key is left alone.
    QCOMPARE(emitted(notes), (QList<QList<int>>{{1, 76, 1, 64}, {1, 60, 1, 64}, {0, 60, 1, 64}}));
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z); // back again later: nothing more to end
    QTest::mouseRelease(keyboard, Qt::LeftButton, {}, tenth);
    // The late release of Z adds nothing to the three, so the fourth emission is the mouse's end.
    QCOMPARE(emitted(notes).size(), 4);
    QCOMPARE(emitted(notes).last(), (QList<int>{0, 76, 1, 64}));
}

// A note still held when the window goes must be ended while the signal can still reach its
// receivers, on both ways the window can go.
void tst_TonelithToolWindows::keyboardClosedWithKeyHeld()
{
    // Closed by its own close button, then with a main window of its own as that closes.
    for (bool byMainWindow : {false, true}) {
        Tonelith *owner = m_window;
        if (byMainWindow) {
            // This window does not come from the fixture, so the test sets its audio module itself
            // and deletes it itself.
            owner = new Tonelith({});
            owner->options()->rtAudioModule = QStringLiteral("null");
        }
        owner->mainActions()->virtualKeyboardAct->setChecked(true);
        // The QPointer turns null when the widget is deleted, which is what the wait below looks
        // for.
        QPointer<QQuickWidget> keyboard =
            qobject_cast<QQuickWidget *>(owner->virtualKeyboardWindow());
        QVERIFY(keyboard);
        keyboard->activateWindow();
        keyboard->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(keyboard));
        QSignalSpy notes(keyboard->rootObject(),
                         SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)));
        // Taken at the moment of destruction: two emissions by then mean that the end of the note
        // came first. Counting after the wait could not show that order.
        bool releasedBeforeDestroyed = false;
        // The lambda refers to locals of this round, so the wait for the keyboard's deletion has
        // to come before the round ends.
        connect(keyboard, &QObject::destroyed, this,
                [&] { releasedBeforeDestroyed = notes.size() == 2; });
        sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
        QCOMPARE(notes.size(), 1);
        if (byMainWindow) {
            // Closed and deleted at once, before the keyboard's own deletion comes round.
            QVERIFY(owner->close());
            // Closing the owner has not deleted the keyboard yet, since that waits for the event
            // loop. The delete on the next line is therefore what destroys it, with Z still down.
            QVERIFY(keyboard);
            delete owner;
        } else {
            keyboard->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!keyboard, waitLimitMs);
        QVERIFY2(releasedBeforeDestroyed, byMainWindow ? "main window" : "own close");
        // The spy keeps its records after the root object it watched is gone, so they can still be
        // read here.
        QCOMPARE(emitted(notes).last(), (QList<int>{0, 60, 1, 64}));
        // The other owner has been deleted together with its actions, so just the shared window's
        // action can be asked.
        if (!byMainWindow)
            QVERIFY(!m_window->mainActions()->virtualKeyboardAct->isChecked());
    }
}

// Checks title, size and settings over one close and one reopening; the settings must start from
// their defaults again.
void tst_TonelithToolWindows::keyboardLifecycle()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    QCOMPARE(keyboard->windowTitle(), QStringLiteral("Tonelith Virtual Keyboard"));
    QVERIFY(keyboard->isWindow());
    QCOMPARE(keyboard->size(), QSize(600, 180));
    // A value other than the default 5, so that finding 5 after the reopening shows a fresh window
    // and not a remembered setting.
    keyboard->rootObject()->setProperty("octave", 7);
    keyboard->close();
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<QQuickWidget *>(m_window->virtualKeyboardWindow()),
                             waitLimitMs);
    QVERIFY(!m_window->mainActions()->virtualKeyboardAct->isChecked());
    // The old pointer dangles after the wait above, so it is replaced before it is used again.
    keyboard = openKeyboard();
    QVERIFY(keyboard);
    QObject *root = keyboard->rootObject();
    QCOMPARE(root->property("channel").toInt(), 1);
    QCOMPARE(root->property("velocity").toInt(), 64);
    QCOMPARE(root->property("octave").toInt(), 5);
    QCOMPARE(root->property("numOctaves").toInt(), 3);
    QPointer<QQuickWidget> open = keyboard;
    m_window->mainActions()->virtualKeyboardAct->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(!open, waitLimitMs);
}

void tst_TonelithToolWindows::closedByItsFrame_data()
{
    // The action's object name, by which the test finds it in the main window and picks the window
    // that belongs to it.
    QTest::addColumn<QString>("action");
    QTest::addRow("virtual keyboard") << QStringLiteral("virtualKeyboardAct");
    QTest::addRow("table editor") << QStringLiteral("tableEditorAct");
}

void tst_TonelithToolWindows::closedByItsFrame()
{
    // The close button of the window's frame: the window system asks the window to close.
    // The action (and the tool-bar button that shows it) follows at once, before the window
    // is deleted, so the next click opens a new window.
    QFETCH(QString, action);
    QAction *act = m_window->findChild<QAction *>(action);
    QVERIFY(act);
    // Asked anew after each opening, because the main window then holds another tool window.
    const auto openWindow = [this, &action]() -> QWidget * {
        return action == QLatin1String("virtualKeyboardAct") ? m_window->virtualKeyboardWindow()
                                                             : m_window->tableEditorWindow();
    };
    // widgetForAction gives null when the tool bar has no button for the action; the button's
    // state is then not checked.
    auto *button =
        qobject_cast<QToolButton *>(m_window->mainActions()->panelToolBar->widgetForAction(act));
    // The second round starts from the state the first one left, which shows that closing and
    // unchecking leave the action usable.
    for (int round = 0; round < 2; ++round) {
        act->trigger();
        QPointer<QWidget> first = openWindow();
        QVERIFY(first);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QVERIFY(first->windowHandle());
        // Sent to the QWindow, where the window system's request arrives, and not through
        // QWidget::close(), so the test takes the path of the frame's button.
        QCloseEvent close;
        QCoreApplication::sendEvent(first->windowHandle(), &close);
        QVERIFY(close.isAccepted());
        // The widget is hidden but not yet deleted, and the checks down to the second opening rely
        // on this: no event loop runs in between, so the deferred deletion cannot happen.
        QVERIFY(!first->isVisible());
        QVERIFY(!act->isChecked());
        if (button)
            QVERIFY(!button->isChecked());
        // Clicked again before the closed window has been deleted: a new one opens.
        act->trigger();
        QVERIFY(act->isChecked());
        QPointer<QWidget> second = openWindow();
        QVERIFY(second);
        // Both pointers are still set here, so the comparison shows two different windows and not
        // a null against a window.
        QVERIFY(second != first);
        QVERIFY(second->isVisible());
        // The closed window's deletion leaves the new one and the action alone.
        QTRY_VERIFY_WITH_TIMEOUT(!first, waitLimitMs);
        QVERIFY(second);
        QVERIFY(act->isChecked());
        // Unchecking closes the new one.
        act->trigger();
        QVERIFY(!act->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(!second, waitLimitMs);
    }
}

// Checks the drawing of held keys by comparing pixels of the rendered window.
void tst_TonelithToolWindows::keyboardGrab()
{
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_S);
    const QImage image = keyboard->grabFramebuffer();
    // The picture is as large as the window, so positions in the scene can be used as pixel
    // positions below.
    QCOMPARE(image.size(), QSize(600, 180));
    saveGrab(keyboard, QStringLiteral("keyboard-z-s.png"));
    // The first white key is drawn pressed (gray), the second not (white).
    QQuickItem *board = find(keyboard, "keyboard");
    const double white = board->width() / 22;
    // The middle of the first white key lies half a key from the left and that of the second one
    // and a half, both low enough to miss the black key between them.
    const QPoint first = board->mapToScene(QPointF(white / 2, board->height() * 0.85)).toPoint();
    const QPoint second = board->mapToScene(QPointF(white * 1.5, board->height() * 0.85)).toPoint();
    // Comparing the two lightnesses against each other keeps the test free of the exact shades.
    QVERIFY(image.pixelColor(first).lightness() < image.pixelColor(second).lightness());
    // The picture has been taken, so both notes are ended here and the keyboard closes with no key
    // held.
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z);
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_S);
}

void tst_TonelithToolWindows::keyboardIntoCsound()
{
    // The leading colons are needed: the variable is already in scope in its own initialiser and
    // would hide the function of the same name.
    QFile fixture(::fixture(QStringLiteral("virtualmidi.csd")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    DocumentPage *page = openDocument(QString::fromUtf8(fixture.readAll()));
    QVERIFY(page);
    m_window->play();
    // A run starts asynchronously. The keyboard is opened after it is up, so that the first key
    // has a performance to go to.
    QTRY_VERIFY_WITH_TIMEOUT(page->isRunning(), waitLimitMs);
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    // Reads the console at each call, which the polling below depends on.
    const auto console = [page] { return page->getConsole()->toPlainText(); };
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
    QTRY_VERIFY2_WITH_TIMEOUT(console().contains(QStringLiteral("note 60 velocity 64")),
                              qPrintable(console().right(500)), waitLimitMs);
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z);
    QQuickItem *slider = findItem(find(keyboard, "controlSlider1"), QStringLiteral("ccSlider"));
    QVERIFY(slider);
    slider->setProperty("value", 100);
    QTRY_VERIFY2_WITH_TIMEOUT(console().contains(QStringLiteral("controller 100")),
                              qPrintable(console().right(500)), waitLimitMs);
    // Stopped and waited for, so that cleanup closes a page that no longer runs.
    m_window->stopAll();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isRunning(), waitLimitMs);
}

void tst_TonelithToolWindows::keyboardNoteEndsInItsPerformance_data()
{
    // What happens while key Z (note 60, channel 1) is down in the first of two running pages.
    QTest::addColumn<QString>("meanwhile");
    QTest::addRow("another tab comes forward") << "tab";
    // The page stays open, but the performance that was playing the note is gone; the new run on
    // the same page must not get its end.
    QTest::addRow("its run stops and starts again") << "restart";
    QTest::addRow("its tab closes") << "close";
}

// A held note belongs to the run it was started in. While it sounds, its end and the controllers
// go to that run; once that run is gone, the end is dropped and the keyboard plays into the
// current page.
void tst_TonelithToolWindows::keyboardNoteEndsInItsPerformance()
{
    QFETCH(QString, meanwhile);
    QFile fixture(::fixture(QStringLiteral("keyboardmessages.csd")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(fixture.readAll());
    // Both pages perform at once, as a user lets them.
    const bool simultaneous = m_window->options()->simultaneousRun;
    m_window->options()->simultaneousRun = true;
    const auto restore = qScopeGuard([&] { m_window->options()->simultaneousRun = simultaneous; });
    // The close row deletes a page during the test, and the QPointer then reads as null instead of
    // dangling.
    QList<QPointer<DocumentPage>> pages;
    for (const char *name : {"first.csd", "second.csd"}) {
        const QString path = m_fixture.writeFile(QLatin1String(name), text.toUtf8());
        QVERIFY(!path.isEmpty() && m_window->makeNewPage(path, text));
        pages << m_window->documents().value(m_window->currentIndex());
        m_window->play();
        QTRY_VERIFY_WITH_TIMEOUT(pages.last()->isRunning(), waitLimitMs);
    }
    const QPointer<DocumentPage> first = pages.at(0);
    const QPointer<DocumentPage> second = pages.at(1);
    // The messages a page's run has said since `from` (a position in its console's text).
    const auto said = [](DocumentPage *page, qsizetype from = 0) {
        return page->getConsole()->toPlainText().mid(from);
    };
    // Gives back whether the message came within the time limit, so that a failing check can print
    // what the page did say.
    const auto sayLater = [&](DocumentPage *page, const QString &message, qsizetype from = 0) {
        return QTest::qWaitFor([&] { return said(page, from).contains(message); }, waitLimitMs);
    };
    // The second page is current after the loop. The first must be in front when Z goes down, or
    // the note would start in the wrong run.
    m_window->setDocument(int(m_window->documents().indexOf(first)));
    QQuickWidget *keyboard = openKeyboard();
    QVERIFY(keyboard);
    QQuickItem *slider = findItem(find(keyboard, "controlSlider1"), QStringLiteral("ccSlider"));
    QVERIFY(slider);
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_Z);
    // The first number is the MIDI status, 144 for a note's start, 128 for its end and 176 for a
    // controller; then come the channel and the two data values. This line is note 60 at velocity
    // 64 on channel 1.
    QVERIFY2(sayLater(first, QStringLiteral("message 144 1 60 64")), qPrintable(said(first)));

    if (meanwhile == QLatin1String("tab")) {
        m_window->setDocument(int(m_window->documents().indexOf(second)));
        // The controller shapes the held note, in the run that plays it.
        slider->setProperty("value", 100);
        QVERIFY2(sayLater(first, QStringLiteral("message 176 1 1 100")), qPrintable(said(first)));
        sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z);
        QVERIFY2(sayLater(first, QStringLiteral("message 128 1 60 64")), qPrintable(said(first)));
        // With no key down, the keyboard plays into the current page again: a key and a
        // controller there, after which nothing of the first page's note can still come.
        slider->setProperty("value", 90);
        // X is D, note 62, a different note from Z, so the two pages' messages cannot be mistaken
        // for each other.
        sendKey(keyboard, QEvent::KeyPress, Qt::Key_X);
        sendKey(keyboard, QEvent::KeyRelease, Qt::Key_X);
        QVERIFY2(sayLater(second, QStringLiteral("message 128 1 62 64")), qPrintable(said(second)));
        QVERIFY(said(second).contains(QStringLiteral("message 176 1 1 90")));
        // The spaces keep the match to a whole number, here the note of the first page's key;
        // below, the line end does the same for the value 100.
        QVERIFY(!said(second).contains(QStringLiteral(" 60 ")));
        QVERIFY(!said(second).contains(QStringLiteral(" 100\n")));
        QVERIFY(!said(first).contains(QStringLiteral("message 176 1 1 90")));
        // The rest of the function is for the two rows in which the run playing the note has
        // ended.
        return;
    }

    // The page where a stray end of Z would show up: after closing, the second page, which is then
    // current; after a restart, the first page with its new run.
    DocumentPage *probed = second;
    if (meanwhile == QLatin1String("restart")) {
        m_window->stop(int(m_window->documents().indexOf(first)));
        // The old run must be down before play() is called, or the wait for the new run could be
        // met by the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!first->isRunning(), waitLimitMs);
        m_window->play();
        QTRY_VERIFY_WITH_TIMEOUT(first->isRunning(), waitLimitMs);
        probed = first;
    } else {
        first->setModified(false);
        QVERIFY(m_window->closeTab(true, int(m_window->documents().indexOf(first))));
        // The page is deleted within closeTab, not later, so the release of Z below comes when the
        // page no longer exists.
        QVERIFY(!first);
        QCOMPARE(m_window->documents().value(m_window->currentIndex()), second.data());
    }
    // Marks the end of the console's text before the release, so the checks below see just what
    // follows it.
    const qsizetype from = said(probed).size();
    // The release finds nothing to end: not in the new run, not in the page now current.
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_Z);
    slider->setProperty("value", 80);
    sendKey(keyboard, QEvent::KeyPress, Qt::Key_X);
    QVERIFY2(sayLater(probed, QStringLiteral("message 144 1 62 64"), from),
             qPrintable(said(probed, from)));
    // X's start was sent after Z's release and has arrived, so an end for Z would be in the text
    // by now. X is still held, so no end at all may appear yet.
    QVERIFY2(!said(probed, from).contains(QStringLiteral("message 128")),
             qPrintable(said(probed, from)));
    QVERIFY(said(probed, from).contains(QStringLiteral("message 176 1 1 80")));
    sendKey(keyboard, QEvent::KeyRelease, Qt::Key_X);
    QVERIFY2(sayLater(probed, QStringLiteral("message 128 1 62 64"), from),
             qPrintable(said(probed, from)));
    // In the restart row the probed page played note 60 itself earlier. In the close row the
    // second page has no reason to have seen it, so its whole console is searched.
    if (meanwhile == QLatin1String("close"))
        QVERIFY(!said(second).contains(QStringLiteral(" 60 ")));
}

// Like keyboardLifecycle for the keyboard: a changed setting must be gone after closing and
// reopening.
void tst_TonelithToolWindows::tableEditorWindow()
{
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Tonelith table editor"));
    QCOMPARE(editor->size(), QSize(800, 700));
    // 16 differs from the default, so the 1024 found after reopening comes from a fresh window.
    find(editor, "gen7Editor")->setProperty("tableSize", 16);
    editor->close();
    QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<QQuickWidget *>(m_window->tableEditorWindow()),
                             waitLimitMs);
    QVERIFY(!m_window->mainActions()->tableEditorAct->isChecked());
    editor = openTableEditor();
    QCOMPARE(find(editor, "gen7Editor")->property("tableSize").toInt(), 1024);
}

void tst_TonelithToolWindows::gen7Defaults()
{
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    // The editor starts with two points, a ramp from 0 to 1 over 1024 locations. The text field
    // and the function that writes the line must agree on it.
    QCOMPARE(find(editor, "syntaxField")->property("text").toString(),
             QStringLiteral("giTable ftgen 0,0,1024, 7, 0.000000, 1024, 1.000000"));
    // A QML function with untyped parameters is called by name and hands its result back as a
    // QVariant; asking for a QString here would make the call fail.
    QVariant syntax;
    QVERIFY(QMetaObject::invokeMethod(find(editor, "gen7Editor"), "graph2syntax",
                                      Q_RETURN_ARG(QVariant, syntax)));
    QCOMPARE(syntax.toString(),
             QStringLiteral("giTable ftgen 0,0,1024, 7, 0.000000, 1024, 1.000000"));
}

// Lines with the points they must be read as and the text they must be written back as.
void tst_TonelithToolWindows::gen7FromSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<int>("size");
    // The vertical range as a whole number that covers the values: 2.5 needs 3.
    QTest::addColumn<int>("maximum");
    // A point's place as a fraction of the table size, so location 8 of 16 is 0.5.
    QTest::addColumn<QList<double>>("indexes");
    // A point's height from 0 to 1, which is (value / maximum + 1) / 2. With a maximum of 1, the
    // value 0.5 gives 0.75; with a maximum of 3, -2.5 gives 1/12 and 2.5 gives 11/12.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QString>("written");
    // clang-format off
    QTest::addRow("triangle") << "gi1 ftgen 1, 0, 16, 7, 0, 8, 1, 8, 0" << 16 << 1
        << QList<double>{0, 0.5, 1} << QList<double>{0.5, 1, 0.5}
        << "gi1 ftgen 1, 0,16, 7, 0.000000, 8, 1.000000, 8, 0.000000";
    QTest::addRow("half") << "gi1 ftgen 1, 0, 16, 7, 0, 8, 0.5, 8, 0" << 16 << 1
        << QList<double>{0, 0.5, 1} << QList<double>{0.5, 0.75, 0.5}
        << "gi1 ftgen 1, 0,16, 7, 0.000000, 8, 0.500000, 8, 0.000000";
    // The largest value is 0, yet the maximum must be 1, as a range of 0 could not place the
    // points. The value 0 then lies at half height, 0.5.
    QTest::addRow("all zeros") << "gi2 ftgen 0, 0, 8, 7, 0, 8, 0" << 8 << 1
        << QList<double>{0, 1} << QList<double>{0.5, 0.5}
        << "gi2 ftgen 0, 0,8, 7, 0.000000, 8, 0.000000";
    QTest::addRow("above one") << "gi3 ftgen 0, 0, 4, 7, -2.5, 4, 2.5" << 4 << 3
        << QList<double>{0, 1} << QList<double>{1 / 12.0, 11 / 12.0}
        << "gi3 ftgen 0, 0,4, 7, -2.500000, 4, 2.500000";
    // clang-format on
}

void tst_TonelithToolWindows::gen7FromSelection()
{
    QFETCH(QString, selection);
    QFETCH(int, size);
    QFETCH(int, maximum);
    QFETCH(QList<double>, indexes);
    QFETCH(QList<double>, values);
    QFETCH(QString, written);
    QVERIFY(openDocument(QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n") + selection
                             + QStringLiteral("\n</CsInstruments>\n</CsoundSynthesizer>\n"),
                         selection));
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    // init emptied the log, so this message comes from the editor opened just now.
    QVERIFY(m_fixture.logContains(QStringLiteral("This is a ftgen 7 definition: ")));
    QQuickItem *gen7 = find(editor, "gen7Editor");
    QCOMPARE(gen7->property("tableSize").toInt(), size);
    QCOMPARE(gen7->property("maxValue").toInt(), maximum);
    // The text stays as selected while the controls are set.
    QCOMPARE(find(editor, "syntaxField")->property("text").toString(), selection.simplified());
    const QVariantList points = gen7->property("points").toList();
    // Checked before the loop, which uses the same position in both lists.
    QCOMPARE(points.size(), indexes.size());
    for (int i = 0; i < points.size(); ++i) {
        const QVariantMap point = points[i].toMap();
        // Fractions such as 11/12 have no exact binary form, so the numbers are compared within a
        // tolerance.
        QVERIFY2(qAbs(point.value("index").toDouble() - indexes[i]) < 1e-9,
                 qPrintable(QString::number(i)));
        QVERIFY2(qAbs(point.value("value").toDouble() - values[i]) < 1e-9,
                 qPrintable(QString::number(i)));
    }
    // Writing the points out again shows that reading lost nothing: the variable, the table number
    // and the segment lengths come back, with the values in six decimals.
    QVariant syntax;
    QVERIFY(QMetaObject::invokeMethod(gen7, "graph2syntax", Q_RETURN_ARG(QVariant, syntax)));
    QCOMPARE(syntax.toString(), written);
}

// Selections that are no GEN 7 statement: another GEN number, a list of numbers without the
// opcode, and a statement that stops before its size.
void tst_TonelithToolWindows::gen7OtherSelections_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addRow("GEN 10") << QStringLiteral("giSine ftgen 0, 0, 1024, 10, 1");
    QTest::addRow("no ftgen") << QStringLiteral("gi1 = 0, 0, 16, 7, 0, 16, 1");
    QTest::addRow("few fields") << QStringLiteral("gi1 ftgen 1, 0");
}

// Such a selection must leave the editor at its own starting table, neither partly filled from the
// text nor empty.
void tst_TonelithToolWindows::gen7OtherSelections()
{
    QFETCH(QString, selection);
    QVERIFY(openDocument(QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n") + selection
                             + QStringLiteral("\n</CsInstruments>\n</CsoundSynthesizer>\n"),
                         selection));
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QCOMPARE(find(editor, "syntaxField")->property("text").toString(),
             QStringLiteral("giTable ftgen 0,0,1024, 7, 0.000000, 1024, 1.000000"));
    QCOMPARE(find(editor, "gen7Editor")->property("points").toList().size(), 2);
}

// Rows marked false are replaced by a line that makes the same table. Rows marked true are
// statements the editor cannot take up, so it must leave them in the document.
void tst_TonelithToolWindows::gen7WriteBack_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("leftAlone");
    // clang-format off
    QTest::addRow("ordinary ramp")          << "giT ftgen 0, 0, 1024, 7, -1, 1024, 1" << false;
    QTest::addRow("ordinary triangle")      << "giT ftgen 1, 0, 16, 7, 0, 8, 1, 8, 0" << false;
    // The segment of length 0 is a jump from 0.25 to 1 at location 4. The lengths 4, 0 and 4 still
    // add up to 8, so a zero length must survive the way through the editor.
    QTest::addRow("ordinary step")          << "giT ftgen 0, 0, 8, 7, 0, 4, 0.25, 0, 1, 4, 1" << false;
    // The table ends at location 16, long before the first segment does, so just the beginning of
    // that ramp counts.
    QTest::addRow("lengths past the size")  << "giT ftgen 0, 0, 16, 7, 0, 100000, 1, 100000, 0" << false;
    // The lengths cover 8 of 16 locations; what fills the rest is settled by Csound's own table of
    // the line.
    QTest::addRow("lengths short of it")    << "giT ftgen 0, 0, 16, 7, 0, 8, 1" << false;
    QTest::addRow("trailing comment")       << "giT ftgen 0, 0, 1024, 7, 0, 1024, 1 ; ramp, then hold" << false;
    // The statement in front of the comment must be read and written, not the second one named in
    // the comment.
    QTest::addRow("comment naming ftgen")   << "giT ftgen 0, 0, 16, 7, 0, 16, 1 ; same as giU ftgen 0, 0, 8, 7, 0, 8, 1" << false;
    QTest::addRow("// comment naming ftgen") << "giT ftgen 0, 0, 16, 7, 0, 16, 1 // giU ftgen 0, 0, 8, 7, 0, 8, 1" << false;
    QTest::addRow("fine values")            << "giT ftgen 0, 0, 16, 7, 0.1234567, 16, 0.000000123" << false;
    // One more than 2147483647, the largest 32-bit signed integer.
    QTest::addRow("size past int")          << "giT ftgen 0, 0, 2147483648, 7, 0, 1024, 1" << true;
    QTest::addRow("negative size")          << "giT ftgen 0, 0, -16, 7, 0, 16, 1" << true;
    // 1e400 lies beyond the range of a double, which ends near 1.8e308.
    QTest::addRow("infinite value")         << "giT ftgen 0, 0, 16, 7, 0, 16, 1e400" << true;
    QTest::addRow("nan value")              << "giT ftgen 0, 0, 16, 7, 0, 16, nan" << true;
    // A valid double, but far too large for a whole number of table locations.
    QTest::addRow("huge length")            << "giT ftgen 0, 0, 16, 7, 0, 1e300, 1" << true;
    QTest::addRow("huge value")             << "giT ftgen 0, 0, 16, 7, 0, 16, 1e300" << true;
    QTest::addRow("expression length")      << "giT ftgen 0, 0, 16, 7, 0, 8*2, 1" << true;
    // After the GEN number, values and lengths alternate and a value comes last, so this line
    // lacks the end of its segment.
    QTest::addRow("ends with a length")     << "giT ftgen 0, 0, 16, 7, 0, 16" << true;
    // clang-format on
}

void tst_TonelithToolWindows::gen7WriteBack()
{
    QFETCH(QString, line);
    QFETCH(bool, leftAlone);
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n") + line
                         + QStringLiteral("\n</CsInstruments>\n</CsoundSynthesizer>\n");
    // The whole line is selected, so inserting the editor's text replaces it.
    DocumentPage *page = openDocument(text, line);
    QVERIFY(page);
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    // Read before the insertion, so it is what the editor says on opening.
    const QString message = find(editor, "messageLabel")->property("text").toString();
    QVERIFY(QMetaObject::invokeMethod(editor->rootObject(), "insertSyntax"));
    // The first two lines are checked in both cases, since a replacement that reached too far
    // would damage them. The statement, or what took its place, is the third.
    const QStringList lines = page->getFullText().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("<CsoundSynthesizer>"));
    QCOMPARE(lines.value(1), QStringLiteral("<CsInstruments>"));
    if (leftAlone) {
        // The statement stays as written below the editor's own line, and the editor says why.
        QVERIFY2(!message.isEmpty(), qPrintable(message));
        // The editor writes its default table under its own name, giTable, and the original moves
        // down one line untouched.
        QVERIFY(lines.value(2).startsWith(QStringLiteral("giTable ftgen")));
        QCOMPARE(lines.value(3), line);
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    const QString written = lines.value(2);
    QVERIFY2(written.startsWith(QStringLiteral("giT ftgen ")), qPrintable(written));
    // The line written back gives Csound the table the line read gave it.
    const QStringList expected = csoundTable(m_fixture.files.path(), line);
    // csoundTable gives an empty list on failure, and two empty lists would compare as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(csoundTable(m_fixture.files.path(), written), expected);
    // A trailing comment is kept whole, whatever it names.
    const qsizetype comment = line.indexOf(QRegularExpression(QStringLiteral(";|//")));
    if (comment >= 0)
        QVERIFY2(written.endsWith(QStringLiteral(" ") + line.mid(comment)), qPrintable(written));
}

void tst_TonelithToolWindows::gen7Editing()
{
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QQuickItem *gen7 = find(editor, "gen7Editor");
    QQuickItem *area = find(editor, "gen7Area");
    QVERIFY(gen7 && area);
    // A double click halfway between the two markers, a quarter from the top.
    const QPoint middle =
        area->mapToScene(QPointF(area->width() / 2, area->height() / 4)).toPoint();
    QTest::mouseDClick(editor, Qt::LeftButton, {}, middle);
    QTRY_COMPARE_WITH_TIMEOUT(gen7->property("points").toList().size(), 3, waitLimitMs);
    const QString three = find(editor, "syntaxField")->property("text").toString();
    // The line for two points has six commas, and each further point adds a length and a value, so
    // three points make eight.
    QVERIFY2(three.count(QLatin1Char(',')) == 8, qPrintable(three));
    QTRY_VERIFY_WITH_TIMEOUT(drawnOver(editor, area), waitLimitMs);
    saveGrab(editor, QStringLiteral("table-gen7.png"));
    // A right click on the new marker removes it.
    QQuickItem *marker = find(editor, "marker1");
    QVERIFY(marker);
    // A few pixels inside the marker's corner, so that the click lands on it and not on the area
    // around it.
    const QPoint onMarker = marker->mapToScene(QPointF(5, 5)).toPoint();
    QTest::mouseClick(editor, Qt::RightButton, {}, onMarker);
    QTRY_COMPARE_WITH_TIMEOUT(gen7->property("points").toList().size(), 2, waitLimitMs);
    // Clear restores everything.
    gen7->setProperty("tableSize", 16);
    QQuickItem *clear = findItem(gen7, QStringLiteral("clearButton"));
    // Emits the button's signal itself, so the check does not depend on where the button is laid
    // out.
    QVERIFY(QMetaObject::invokeMethod(clear, "clicked"));
    QCOMPARE(find(editor, "syntaxField")->property("text").toString(),
             QStringLiteral("giTable ftgen 0,0,1024, 7, 0.000000, 1024, 1.000000"));
    QCOMPARE(gen7->property("tableSize").toInt(), 1024);
}

void tst_TonelithToolWindows::gen7SegmentsFillTheTable_data()
{
    QTest::addColumn<int>("size");
    // The points' positions in table locations (their index times the size) and values.
    QTest::addColumn<QList<double>>("positions");
    // Heights from 0 to 1 as in the editor's points; with the default range a height v is written
    // as 2v - 1.
    QTest::addColumn<QList<double>>("values");
    // Csound makes the table of the written line. Its last location holds the last value
    // where the size is a power of two (for other sizes the guard point after it does); the
    // values reach 1, so that Csound's rescaling changes none.
    QTest::addColumn<bool>("render");
    // Positions whose segments, each rounded on its own, would miss the size.
    // clang-format off
    QTest::addRow("one point, 7")       << 7 << QList<double>{7} << QList<double>{0.75} << false;
    QTest::addRow("two points, 2")      << 2 << QList<double>{0, 2} << QList<double>{0.5, 1} << true;
    QTest::addRow("three points, 1000") << 1000 << QList<double>{0, 500.5, 1000}
                                        << QList<double>{0.5, 1, 0} << false;
    // The segments are 342.4, 344.4 and 337.2 long. Rounded one by one they make 342 + 344 + 337 =
    // 1023, one short of the size.
    QTest::addRow("four points, 1024")  << 1024 << QList<double>{0, 342.4, 686.8, 1024}
                                        << QList<double>{0.5, 0.6965, 0.373, 1} << true;
    // Three segments of about 20000.4 round to 20000 and the last, 39997.8, to 39998, which makes
    // 99998, again one short.
    QTest::addRow("five points, 99999") << 99999 << QList<double>{0, 20000.4, 40000.8, 60001.2, 99999}
                                        << QList<double>{0, 1, 0, 1, 0.25} << false;
    // The lengths 0.4, 1.4, 1.4, 1.4 and 2.4 would round to 0 + 1 + 1 + 1 + 2 = 5 out of 7. The
    // points at 0 and 0.4 may share a location, so a length of 0 is allowed.
    QTest::addRow("six points, 7")      << 7 << QList<double>{0, 0.4, 1.8, 3.2, 4.6, 7}
                                        << QList<double>{0.5, 1, 0.25, 0.75, 0, 0.9} << false;
    // clang-format on
}

// However the points fall between table locations, the segment lengths written add up to the
// size, so that Csound's table ends at the last point's value, and each point's tooltip shows
// the location its segment boundary is written at.
void tst_TonelithToolWindows::gen7SegmentsFillTheTable()
{
    QFETCH(int, size);
    QFETCH(QList<double>, positions);
    QFETCH(QList<double>, values);
    QFETCH(bool, render);
    QCOMPARE(positions.size(), values.size());
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QQuickItem *gen7 = find(editor, "gen7Editor");
    gen7->setProperty("tableSize", size);
    // The positions are turned back into the fractions the editor stores: 500.5 of 1000 is 0.5005.
    QVariantList points;
    for (int i = 0; i < values.size(); ++i)
        points << QVariantMap{{QStringLiteral("index"), positions[i] / size},
                              {QStringLiteral("value"), values[i]}};
    gen7->setProperty("points", points);
    QVariant syntax;
    QVERIFY(QMetaObject::invokeMethod(gen7, "graph2syntax", Q_RETURN_ARG(QVariant, syntax)));
    const QString line = syntax.toString();
    QVERIFY2(line.startsWith(QStringLiteral("giTable ftgen 0,0,%1, 7, ").arg(size)),
             qPrintable(line));
    // Values and lengths alternate after the GEN number; the sum of the lengths is the size.
    const QStringList fields = line.section(QStringLiteral(", 7, "), 1).split(QStringLiteral(", "));
    // An odd count means that the list begins and ends with a value.
    QVERIFY2(fields.size() % 2 == 1, qPrintable(line));
    // Running sums of the lengths, which give the location of each point; the last sum has to be
    // the size.
    QList<int> boundaries{0};
    for (int i = 1; i < fields.size(); i += 2) {
        bool whole = false;
        // Conversion fails for a fraction or an exponent form, so a length that is not written as
        // a whole number is caught here.
        const int length = fields[i].toInt(&whole);
        QVERIFY2(whole && length >= 0, qPrintable(line));
        boundaries << boundaries.last() + length;
    }
    QVERIFY2(boundaries.last() == size, qPrintable(line));
    const QString lastValue = fields.last();
    // For example, a height of 0.75 must be written as 2 * 0.75 - 1 = 0.500000.
    QCOMPARE(lastValue, QString::number(2 * values.last() - 1, 'f', 6));

    // The tooltip of each marker names the location its segment boundary is written at.
    QQuickItem *index = find(editor, "indexLabel");
    QVERIFY(index);
    for (int i = 0; i < values.size(); ++i) {
        gen7->setProperty("hovered", i); // as the mouse over marker i sets it
        QCOMPARE(index->property("text").toString(),
                 QStringLiteral("Index: %1").arg(boundaries[i]));
    }
    // No marker has the number -1, so the mouse is taken to be over none again.
    gen7->setProperty("hovered", -1);

    if (!render)
        return;
    // csoundTable reads the table through the variable giT, so the line is renamed before the run.
    QString table = line;
    table.replace(QStringLiteral("giTable"), QStringLiteral("giT"));
    const QStringList entries = csoundTable(m_fixture.files.path(), table);
    QVERIFY2(entries.size() == size, qPrintable(line));
    // The last entry carries index size - 1; for a size of 1024 ending in 1 it reads "T 1023
    // 1.000000".
    QVERIFY2(entries.last() == QStringLiteral("T %1 %2").arg(size - 1).arg(lastValue),
             qPrintable(line + QLatin1Char('\n') + entries.join(QLatin1Char('\n'))));
}

// The last point stays: the page always has a table to write.
void tst_TonelithToolWindows::gen7KeepsAPoint()
{
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QQuickItem *gen7 = find(editor, "gen7Editor");
    // The first click removes the first of the two points, and the one left becomes marker0. The
    // second click must leave that one alone.
    for (int click = 0; click < 2; ++click) {
        // Looked up in each round, as removing a point can replace the marker items.
        QQuickItem *marker = find(editor, "marker0");
        QVERIFY(marker);
        QTest::mouseClick(editor, Qt::RightButton, {}, marker->mapToScene(QPointF(5, 5)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(gen7->property("points").toList().size(), 1, waitLimitMs);
    }
    QVariant syntax;
    QVERIFY(QMetaObject::invokeMethod(gen7, "graph2syntax", Q_RETURN_ARG(QVariant, syntax)));
    // The point that stays is the ramp's upper end. A single point is written as a flat table, its
    // value at both ends of one segment as long as the table.
    QCOMPARE(syntax.toString(),
             QStringLiteral("giTable ftgen 0,0,1024, 7, 1.000000, 1024, 1.000000"));
}

// Goes through the second and third pages; insertSyntax on the root writes the line of the page in
// front.
void tst_TonelithToolWindows::gen10AndFreehand()
{
    QVERIFY(openDocument(QStringLiteral("; tables\n")));
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QObject *root = editor->rootObject();
    QSignalSpy syntax(root, SIGNAL(newSyntax(QString)));
    QQuickItem *tabs = find(editor, "tabs");
    tabs->setProperty("currentIndex", 1);
    QVERIFY(QMetaObject::invokeMethod(root, "insertSyntax"));
    // GEN 10 takes the strengths of the partials, here the sixteen the page starts with.
    const QString gen10 = QStringLiteral(
        "giWave ftgen 0, 0, 1024, 10, 1.0000, 0.5000, 0.3000, 0.2500, 0.2000, 0.1667, 0.1429, "
        "0.1250, 0.1111, 0.1000, 0.0909, 0.0833, 0.0769, 0.0714, 0.0667, 0.0625");
    QCOMPARE(syntax.size(), 1);
    QCOMPARE(syntax[0][0].toString(), gen10);
    // The line break matters: without it the document's own text would run on after the inserted
    // statement.
    QVERIFY(m_window->documents()
                .value(m_window->currentIndex())
                ->getFullText()
                .contains(gen10 + "\n"));
    QTRY_VERIFY_WITH_TIMEOUT(drawnOver(editor, find(editor, "waveDisplay")), waitLimitMs);
    saveGrab(editor, QStringLiteral("table-gen10.png"));

    tabs->setProperty("currentIndex", 2);
    QQuickItem *freehand = find(editor, "freehandEditor");
    // Nothing drawn: nothing inserted.
    QVERIFY(QMetaObject::invokeMethod(root, "insertSyntax"));
    // The count stays at the one insertion from the page before, so an empty drawing has sent no
    // line.
    QCOMPARE(syntax.size(), 1);
    // The size is set before the shape is generated. Four steps of a saw from -1 rise by 2/4 each:
    // -1, -0.5, 0, 0.5.
    QVERIFY(QMetaObject::invokeMethod(freehand, "resize", Q_ARG(QVariant, 4)));
    QVERIFY(
        QMetaObject::invokeMethod(freehand, "generate", Q_ARG(QVariant, QStringLiteral("Saw"))));
    QVERIFY(QMetaObject::invokeMethod(root, "insertSyntax"));
    QCOMPARE(syntax.size(), 2);
    // The negative GEN number tells Csound to keep the values as written instead of rescaling them
    // to a peak of 1.
    QCOMPARE(syntax[1][0].toString(),
             QStringLiteral(
                 "giData ftgen 0, 0, 4, -2, -1.00000000, -0.50000000, 0.00000000, 0.50000000"));
}

void tst_TonelithToolWindows::freehandTools()
{
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    find(editor, "tabs")->setProperty("currentIndex", 2);
    QQuickItem *freehand = find(editor, "freehandEditor");
    QVERIFY(QMetaObject::invokeMethod(freehand, "resize", Q_ARG(QVariant, 5)));
    // A single 1 among zeros makes the weights of the smoothing visible in its result.
    freehand->setProperty("values", QVariantList{0, 0, 1, 0, 0});
    QVERIFY(QMetaObject::invokeMethod(freehand, "smooth"));
    const QVariantList smoothed = freehand->property("values").toList();
    // These fit the weights 1, 2, 4, 2, 1 around a value, divided by the sum of those that fall
    // inside the list. The middle gets 4/10, its neighbours 2/9 because one weight falls outside,
    // and the ends 1/7.
    const QList<double> expected{1 / 7.0, 2 / 9.0, 0.4, 2 / 9.0, 1 / 7.0};
    for (int i = 0; i < 5; ++i)
        QVERIFY(qAbs(smoothed[i].toDouble() - expected[i]) < 1e-6);
    // Phase 0.25 on four values rotates them right by one.
    QVERIFY(QMetaObject::invokeMethod(freehand, "resize", Q_ARG(QVariant, 4)));
    freehand->setProperty("values", QVariantList{1, 2, 3, 4});
    QQuickItem *phase = find(editor, "phaseField");
    phase->setProperty("text", QStringLiteral("0.25"));
    QVERIFY(QMetaObject::invokeMethod(freehand, "applyPhase"));
    QCOMPARE(freehand->property("values").toList(), (QVariantList{4, 1, 2, 3}));
    // A stroke drawn across the area.
    QVERIFY(QMetaObject::invokeMethod(freehand, "resize", Q_ARG(QVariant, 256)));
    // Emptied first, so that the values counted after the stroke come from the stroke.
    freehand->setProperty("values", QVariantList());
    QQuickItem *area = find(editor, "drawingArea");
    // Takes positions as fractions of the drawing area, with 0 at the left and at the top.
    const auto at = [&](double fx, double fy) {
        return area->mapToScene(QPointF(area->width() * fx, area->height() * fy)).toPoint();
    };
    QTest::mousePress(editor, Qt::LeftButton, {}, at(0.01, 0.5));
    // Twenty steps of 0.049 lead from 0.01 to 0.99. The heights follow one period of a sine,
    // subtracted because y grows downwards.
    for (int step = 1; step <= 20; ++step) {
        const double fx = 0.01 + step * 0.049;
        QTest::mouseMove(editor, at(fx, 0.5 - 0.4 * std::sin(fx * 2 * M_PI)));
    }
    QTest::mouseRelease(editor, Qt::LeftButton, {}, at(0.99, 0.5));
    // The mouse gave far fewer positions than 256, so a full list shows that the places between
    // them were filled in.
    QCOMPARE(freehand->property("values").toList().size(), 256);
    QTRY_VERIFY_WITH_TIMEOUT(drawnOver(editor, area), waitLimitMs);
    saveGrab(editor, QStringLiteral("table-freehand.png"));
}

// A drawing left as drawn (Normalize not pressed) is the table Csound makes: its peaks stay.
void tst_TonelithToolWindows::freehandKeepsTheDrawnValues()
{
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QQuickItem *freehand = find(editor, "freehandEditor");
    QVERIFY(QMetaObject::invokeMethod(freehand, "resize", Q_ARG(QVariant, 16)));
    // Two teeth of a saw between -0.267 and 0.356, as a quick drawing gives them.
    QVariantList drawn;
    QList<double> expected;
    for (int i = 0; i < 16; ++i) {
        // Each tooth falls over eight values from 0.356 to 0.356 - 0.623 = -0.267. With its peak
        // well below 1, a rescaling by Csound would change the values visibly.
        const double value = 0.356 - 0.623 * (i % 8) / 7.0;
        drawn << value;
        expected << value;
    }
    freehand->setProperty("values", drawn);
    QVariant code;
    QVERIFY(
        QMetaObject::invokeMethod(freehand, "generateCsoundCode", Q_RETURN_ARG(QVariant, code)));
    // The prefix is checked without the GEN number; whether the drawn values are kept is left to
    // the table Csound makes.
    QString line = code.toString();
    QVERIFY2(line.startsWith(QStringLiteral("giData ftgen 0, 0, 16, ")), qPrintable(line));
    line.replace(QStringLiteral("giData"), QStringLiteral("giT"));
    const QStringList entries = csoundTable(m_fixture.files.path(), line);
    // Also catches a failed csound run, which gives an empty list, before the loop reads the
    // entries.
    QCOMPARE(entries.size(), 16);
    for (int i = 0; i < 16; ++i) {
        // The third word of an entry such as "T 0 0.356000" is the value. Printing it with six
        // decimals is off by at most half a millionth, within the tolerance.
        const double made = entries[i].section(QLatin1Char(' '), 2).toDouble();
        QVERIFY2(qAbs(made - expected[i]) < 1e-6, qPrintable(entries[i]));
    }
}

void tst_TonelithToolWindows::insertedLinesRender()
{
    // The lines each page writes, in one orchestra that Csound must accept.
    QQuickWidget *editor = openTableEditor();
    QVERIFY(editor);
    QVariant gen7;
    QVERIFY(QMetaObject::invokeMethod(find(editor, "gen7Editor"), "graph2syntax",
                                      Q_RETURN_ARG(QVariant, gen7)));
    QVariant gen10;
    QVERIFY(QMetaObject::invokeMethod(find(editor, "gen10Editor"), "generateCsoundCode",
                                      Q_RETURN_ARG(QVariant, gen10)));
    // The freehand page starts without a drawing, so it is given a shape before its line is asked
    // for.
    QQuickItem *freehand = find(editor, "freehandEditor");
    QVERIFY(QMetaObject::invokeMethod(freehand, "resize", Q_ARG(QVariant, 1024)));
    QVERIFY(
        QMetaObject::invokeMethod(freehand, "generate", Q_ARG(QVariant, QStringLiteral("Sine"))));
    QVariant drawn;
    QVERIFY(
        QMetaObject::invokeMethod(freehand, "generateCsoundCode", Q_RETURN_ARG(QVariant, drawn)));
    // The three lines stand before the instruments, where global tables are made. The instrument
    // then plays giData, the name the freehand line gives its table.
    const QString csd = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n-n\n</CsOptions>\n"
                                       "<CsInstruments>\nsr = 44100\nksmps = 32\nnchnls = 1\n")
                        + gen7.toString() + "\n" + gen10.toString() + "\n" + drawn.toString()
                        + QStringLiteral("\ninstr 1\nout oscili(0.1, 440, giData)\nendin\n"
                                         "</CsInstruments>\n<CsScore>\ni 1 0 0.1\n</CsScore>\n"
                                         "</CsoundSynthesizer>\n");
    const QString path = m_fixture.writeFile(QStringLiteral("tables.csd"), csd.toUtf8());
    QProcess csound;
    csound.start(QStringLiteral("csound"), {QStringLiteral("-n"), path});
    // Covers a missing csound program as well as a run that hangs, since waitForFinished is false
    // in both cases.
    QVERIFY(csound.waitForFinished(30000));
    QVERIFY2(csound.exitCode() == 0, csound.readAllStandardError().right(2000).constData());
}

// Frames and screens with the corner the tool window must get: beside the main window where a side
// has room, otherwise at the bottom of the screen.
void tst_TonelithToolWindows::placeBeside_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1400, 900);
    const QSize keyboard(600, 180);
    // clang-format off
    QTest::addRow("room on the right")    << QRect(0, 0, 700, 800)     << keyboard << screen << QPoint(700, 0);
    // The right side is full, so the window ends where the main window begins: 700 - 600 = 100,
    // with its top at the main window's.
    QTest::addRow("room on the left")     << QRect(700, 100, 700, 700) << keyboard << screen << QPoint(100, 100);
    // Neither side has room, so it goes to the bottom right: 1400 - 600 = 800 and 900 - 180 = 720.
    QTest::addRow("maximised")            << screen                    << keyboard << screen << QPoint(800, 720);
    QTest::addRow("table editor")         << screen                    << QSize(800, 700) << screen << QPoint(600, 200);
    // Starting at the main window's top, 600, a height of 400 would end at 1000; it is moved up to
    // 900 - 400 = 500.
    QTest::addRow("bottom kept on screen") << QRect(0, 600, 700, 300)  << QSize(600, 400) << screen << QPoint(700, 500);
    QTest::addRow("larger than the screen") << screen                  << QSize(1600, 1000) << screen << QPoint(0, 0);
    // The screen starts at x = 1400, so the main window ends at 1800, and 1800 + 600 = 2400 is
    // just the screen's right edge.
    QTest::addRow("second screen")        << QRect(1400, 0, 400, 600)  << keyboard << QRect(1400, 0, 1000, 800) << QPoint(1800, 0);
    // There are 300 pixels on the left and 100 on the right, too few for 600. The window is lined
    // up with the main window's right edge, 1300 - 600 = 700, at the bottom of the screen.
    QTest::addRow("room below only")      << QRect(300, 0, 1000, 500)  << keyboard << screen << QPoint(700, 720);
    // The visible part of the main window ends at -300 + 800 = 500, where the tool window begins.
    QTest::addRow("main window off the left") << QRect(-300, 0, 800, 600) << keyboard << screen << QPoint(500, 0);
    // clang-format on
}

void tst_TonelithToolWindows::placeBeside()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QSize, frame);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    // The leading colons pick the free function; inside the class the plain name is this test
    // itself.
    QCOMPARE(::placeBeside(mainFrame, frame, screen), expected);
}

// Frames that are moved by the least needed to lie on the screen, or to its top left corner if
// they are too large for it.
void tst_TonelithToolWindows::keptOnScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1600, 1000);
    // clang-format off
    QTest::addRow("inside")                   << QRect(100, 100, 800, 700)  << screen << QPoint(100, 100);
    // The table editor placed for a frame 25 pixels lower than the one it has.
    QTest::addRow("below the bottom")         << QRect(306, 325, 800, 725)  << screen << QPoint(306, 275);
    // 1600 - 600 = 1000 is the last x at which the whole width fits; the height fits already, so y
    // stays.
    QTest::addRow("past the right")           << QRect(1200, 0, 600, 205)   << screen << QPoint(1000, 0);
    QTest::addRow("above and left")           << QRect(-50, -20, 600, 205)  << screen << QPoint(0, 0);
    QTest::addRow("larger than the screen")   << QRect(300, 300, 1700, 1100) << screen << QPoint(0, 0);
    // The frame starts left of this screen and ends below it, so x becomes 1600 and y becomes 1024
    // - 205 = 819.
    QTest::addRow("on a second screen")       << QRect(1500, 900, 600, 205)
                                              << QRect(1600, 0, 1280, 1024) << QPoint(1600, 819);
    // clang-format on
}

void tst_TonelithToolWindows::keptOnScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(::keptOnScreen(frame, screen), expected);
    // Checks the expected corner of the row itself: placed there, the frame must lie inside the
    // screen unless it is larger than the screen.
    QVERIFY(screen.contains(QRect(expected, frame.size())) || frame.width() > screen.width()
            || frame.height() > screen.height());
}

void tst_TonelithToolWindows::otherToolWindowsOnTheScreen()
{
    // The code graph's viewer, the utilities and MIDI learn open wholly on the main window's
    // screen, also when the main window stands in the screen's bottom-right corner.
    const QRect screen = m_window->screen()->availableGeometry();
    // QRect::bottomRight is the last pixel inside, so going back 499 and 399 makes the 500 by 400
    // window end exactly in the corner.
    m_window->setGeometry(QRect(screen.bottomRight() - QPoint(499, 399), QSize(500, 400)));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    openDocument(QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nout 1\nendin\n"
                                "</CsInstruments>\n</CsoundSynthesizer>\n"));
    // A tool larger than the screen cannot lie wholly on it and is let through.
    const auto onScreen = [&screen](QWidget *tool) {
        const QRect frame = tool->frameGeometry();
        return screen.contains(frame) || frame.width() > screen.width()
               || frame.height() > screen.height();
    };
    QList<QWidget *> tools;
    // The action toggles. One left checked is switched off first, so that the next trigger opens
    // the utilities and does not close them.
    if (m_window->mainActions()->utilitiesAct->isChecked())
        m_window->mainActions()->utilitiesAct->trigger();
    m_window->mainActions()->utilitiesAct->trigger();
    tools << m_window->outsidePrograms()->utilitiesDialog();
    m_window->mainActions()->midiLearnAct->trigger();
    // Found among the application's visible top-level windows. If none is there, the null goes
    // into the list and the first check of the loop below fails.
    MidiLearnDialog *midiLearn = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<MidiLearnDialog *>(top); dialog && dialog->isVisible())
            midiLearn = dialog;
    }
    tools << midiLearn;
    // The code graph is drawn by Graphviz's dot, so that part is left out where the program is not
    // installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty()) {
        m_window->createCodeGraph();
        // The viewer appears after an outside program has run, hence the longer limit of a minute.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<GraphicWindow *>(), 60000);
        tools << m_window->findChild<GraphicWindow *>();
    }
    for (QWidget *tool : std::as_const(tools)) {
        QVERIFY(tool);
        QVERIFY(QTest::qWaitForWindowExposed(tool));
        QCOMPARE(tool->screen(), m_window->screen());
        // Polled, because the window system may settle a window's frame and place only after it
        // has been exposed.
        QTRY_VERIFY2_WITH_TIMEOUT(onScreen(tool),
                                  qPrintable(tool->metaObject()->className()
                                             + QStringLiteral(" %1,%2 %3x%4")
                                                   .arg(tool->frameGeometry().x())
                                                   .arg(tool->frameGeometry().y())
                                                   .arg(tool->frameGeometry().width())
                                                   .arg(tool->frameGeometry().height())),
                                  waitLimitMs);
        tool->close();
    }
    // The utilities action is left unchecked, and the main window is hidden again for the tests
    // that follow.
    if (m_window->mainActions()->utilitiesAct->isChecked())
        m_window->mainActions()->utilitiesAct->trigger();
    m_window->hide();
}

void tst_TonelithToolWindows::toolWindowsBesideTheMainWindow()
{
    // Tool windows of the main window (kept above it), placed clear of its menu and tool bars
    // and inside the screen, whether or not there is room beside it.
    const QRect screen = m_window->screen()->availableGeometry();
    // The first shape takes a third of the screen's width and leaves room beside it; the second
    // fills the screen, so the tool has to lie over the main window.
    for (const QRect &geometry :
         {QRect(screen.topLeft(), QSize(screen.width() / 3, screen.height() * 3 / 4)), screen}) {
        m_window->setGeometry(geometry);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The bars in screen coordinates, to be compared with the tool's frame; a hidden bar
        // covers nothing and is left out.
        QList<QRect> bars;
        for (QWidget *bar : {static_cast<QWidget *>(m_window->menuBar()),
                             static_cast<QWidget *>(m_window->mainActions()->controlToolBar),
                             static_cast<QWidget *>(m_window->mainActions()->panelToolBar)}) {
            if (bar->isVisible())
                bars << QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        }
        // With no bar in the list the overlap check below would pass without checking anything.
        QVERIFY(!bars.isEmpty());
        for (QAction *action : {m_window->mainActions()->virtualKeyboardAct,
                                m_window->mainActions()->tableEditorAct}) {
            action->setChecked(true);
            QWidget *tool = action == m_window->mainActions()->virtualKeyboardAct
                                ? m_window->virtualKeyboardWindow()
                                : m_window->tableEditorWindow();
            QVERIFY(tool);
            QVERIFY(QTest::qWaitForWindowExposed(tool));
            // A Qt::Tool window with the main window as its parent stays above it, so it is not
            // lost behind a maximised main window.
            QCOMPARE(tool->windowType(), Qt::Tool);
            QCOMPARE(tool->parentWidget(), m_window);
            const QRect frame = tool->frameGeometry();
            // Inside the screen, or at its edge where the frame is larger than the screen.
            const bool inWidth =
                frame.width() > screen.width()
                    ? frame.left() == screen.left()
                    : frame.left() >= screen.left() && frame.right() <= screen.right();
            const bool inHeight =
                frame.height() > screen.height()
                    ? frame.top() == screen.top()
                    : frame.top() >= screen.top() && frame.bottom() <= screen.bottom();
            QVERIFY2(inWidth && inHeight, qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(frame.x())
                                                         .arg(frame.y())
                                                         .arg(frame.width())
                                                         .arg(frame.height())));
            // A window about the screen's height cannot keep clear of the bars.
            int barsBottom = screen.top();
            for (const QRect &bar : std::as_const(bars))
                barsBottom = std::max(barsBottom, bar.bottom());
            // With a screen ending at 899 and bars ending at 80 there are 819 pixels: a frame 205
            // high has to keep clear of the bars, while one 850 high is let off.
            const bool roomBelowBars = frame.height() <= screen.bottom() - barsBottom;
            for (const QRect &bar : std::as_const(bars))
                QVERIFY2(!roomBelowBars || !frame.intersects(bar),
                         qPrintable(QStringLiteral("%1,%2 %3x%4")
                                        .arg(frame.x())
                                        .arg(frame.y())
                                        .arg(frame.width())
                                        .arg(frame.height())));
            // Closed before the next action is tried, so that one tool window is placed at a time.
            action->setChecked(false);
        }
    }
    m_window->hide();
}

// Makes the main function with a QApplication and runs the slots of the class. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_TonelithToolWindows)
#include "tst_tonelith_toolwindows.moc"
