#include "windowfixture.h"

#include "app/mainactions.h"
#include "document/documentpage.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"
#include "widgets/vornbutton.h"
#include "widgets/vornwidget.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <utility>

namespace {

const QByteArray buttonCsd =
    "<CsoundSynthesizer>\n<CsOptions>\n</CsOptions>\n<CsInstruments>\n"
    "instr 1\nendin\n</CsInstruments>\n<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n"
    "<bsbPanel>\n<label>Widgets</label>\n"
    "<bsbObject type=\"BSBButton\" version=\"2\">\n<objectName>press</objectName>\n"
    "<x>20</x>\n<y>20</y>\n<width>100</width>\n<height>30</height>\n"
    "<uuid>{7e1d0c44-5a0e-4b43-9a11-1f6f3c2b0d01}</uuid>\n<visible>true</visible>\n"
    "<type>value</type>\n<pressedValue>1.00000000</pressedValue>\n<text>Press</text>\n"
    "<latch>false</latch>\n</bsbObject>\n</bsbPanel>\n";

const QString buttonUuid = QStringLiteral("{7e1d0c44-5a0e-4b43-9a11-1f6f3c2b0d01}");

QStringList uuidsOf(WidgetLayout *panel)
{
    QStringList uuids;
    for (VornWidget *widget : panel->getWidgets())
        uuids.append(widget->getUuid());
    return uuids;
}

} // namespace

// The widget panel inside the main window: its edit history reached by the keys, and the
// edit-mode action that follows the current panel.
class tst_TonelithPanel : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    Tonelith *window() const { return m_fixture.window; }
    DocumentPage *current() const { return window()->documents().value(window()->currentIndex()); }
    DocumentPage *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_fixture.writeFile(name, bytes);
        if (path.isEmpty() || window()->loadFile(path, false) < 0)
            return nullptr;
        return current();
    }
    WidgetLayout *shownPanel(const QString &name);
    /// Clicks the panel at the middle of its first widget.
    void clickFirstWidget(WidgetLayout *panel);

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void undoKeysReachThePanel_data();
    void undoKeysReachThePanel();
    void editActionFollowsThePanel();
    void presetChangeAsksOnClose_data();
    void presetChangeAsksOnClose();
};

WidgetLayout *tst_TonelithPanel::shownPanel(const QString &name)
{
    DocumentPage *page = open(name, buttonCsd);
    if (!page)
        return nullptr;
    window()->show();
    if (!QTest::qWaitForWindowExposed(window()))
        return nullptr;
    window()->mainActions()->showWidgetsAct->setChecked(false);
    window()->mainActions()->showWidgetsAct->trigger();
    QApplication::setActiveWindow(window());
    return page->getWidgetLayout();
}

void tst_TonelithPanel::clickFirstWidget(WidgetLayout *panel)
{
    const QPoint centre = panel->getWidgets().first()->geometry().center();
    QWidget *target = panel->childAt(centre);
    QVERIFY(target);
    const QPoint at = target->mapFrom(panel, centre);
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

void tst_TonelithPanel::undoKeysReachThePanel_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("focusInside");
    QTest::addRow("Delete key, docked") << true << false << false;
    QTest::addRow("Delete key, own window") << true << true << false;
    QTest::addRow("menu action, own window") << false << true << false;
    QTest::addRow("Delete key, widget focused") << true << false << true;
    QTest::addRow("menu action, widget focused") << false << false << true;
}

// Whatever removed the widget, Ctrl+Z brings it back with its uuid while the panel has the
// focus, and Ctrl+Shift+Z removes it again.
void tst_TonelithPanel::undoKeysReachThePanel()
{
    QFETCH(bool, byKey);
    QFETCH(bool, own);
    QFETCH(bool, focusInside);
    m_fixture.makeWindow();
    window()->options()->widgetsIndependent = own;
    WidgetLayout *panel = shownPanel(QStringLiteral("undo.csd"));
    QVERIFY(panel);
    if (own) {
        QVERIFY(panel->isWindow());
        panel->setGeometry(40, 40, 400, 300);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QApplication::setActiveWindow(panel);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), panel, waitLimitMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), waitLimitMs);
    window()->mainActions()->editAct->trigger();
    QVERIFY(panel->isEditMode());
    clickFirstWidget(panel);
    QCOMPARE(panel->selectedWidgets().size(), 1);
    // The focus on the panel, or on the button itself (as after a click on it before edit mode).
    QWidget *focused = panel;
    if (focusInside) {
        focused = panel->getWidgets().first()->findChild<QPushButton *>();
        QVERIFY(focused);
        focused->setFocusPolicy(Qt::StrongFocus);
    }
    focused->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(focused->hasFocus(), waitLimitMs);
    if (byKey)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    else
        panel->deleteSelected();
    QVERIFY(panel->getWidgets().isEmpty());
    // The frames that went are deleted before the next key, as the event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(uuidsOf(panel), QStringList{buttonUuid});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(panel->getWidgets().isEmpty());
}

// A document closed in edit mode and opened again gets a panel out of edit mode: the action
// shows that, and the button fires on a click; in edit mode the click selects it.
void tst_TonelithPanel::editActionFollowsThePanel()
{
    m_fixture.makeWindow();
    WidgetLayout *panel = shownPanel(QStringLiteral("mode.csd"));
    QVERIFY(panel);
    window()->mainActions()->editAct->trigger();
    QVERIFY(panel->isEditMode());
    QVERIFY(window()->mainActions()->editAct->isChecked());
    const QString path = current()->getFileName();
    QVERIFY(window()->closeTab(true));
    QVERIFY(window()->loadFile(path, false) >= 0);
    panel = current()->getWidgetLayout();
    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), waitLimitMs);
    QCOMPARE(window()->mainActions()->editAct->isChecked(), panel->isEditMode());

    auto *button = qobject_cast<VornButton *>(panel->getWidgets().first());
    QVERIFY(button);
    QSignalSpy fired(button, qOverload<std::pair<QString, double>>(&VornWidget::newValue));
    window()->mainActions()->editAct->setChecked(false);
    window()->mainActions()->editAct->trigger(); // Ctrl+E once: edit mode on
    QVERIFY(panel->isEditMode());
    QCOMPARE(window()->mainActions()->editAct->isChecked(), true);
    clickFirstWidget(panel);
    QCOMPARE(fired.size(), 0);
    QCOMPARE(panel->selectedWidgets().size(), 1);
    window()->mainActions()->editAct->trigger();
    QVERIFY(!panel->isEditMode());
    clickFirstWidget(panel);
    QVERIFY(fired.size() > 0);

    // A new document's panel starts out of edit mode: so does the action.
    window()->mainActions()->editAct->trigger();
    QVERIFY(window()->mainActions()->editAct->isChecked());
    window()->newFile();
    QCOMPARE(window()->mainActions()->editAct->isChecked(),
             current()->getWidgetLayout()->isEditMode());
}

void tst_TonelithPanel::presetChangeAsksOnClose_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addRow("new preset") << false;
    QTest::addRow("overwritten preset") << true;
}

// A stored preset is a change of the document: the tab shows it and closing asks, so that
// the preset is not lost without a word.
void tst_TonelithPanel::presetChangeAsksOnClose()
{
    QFETCH(bool, overwrite);
    m_fixture.makeWindow();
    DocumentPage *page = open(QStringLiteral("presets.csd"), buttonCsd);
    QVERIFY(page);
    WidgetLayout *panel = page->getWidgetLayout();
    if (overwrite) {
        panel->savePreset(4, QStringLiteral("four"));
        QVERIFY(window()->save());
    }
    QVERIFY(!page->isModified());
    QVERIFY(!window()->isWindowModified());
    panel->savePreset(4, QStringLiteral("four"));
    QVERIFY(page->isModified());
    QVERIFY(window()->isWindowModified());
    m_fixture.prompts.clear();
    m_fixture.answers = {static_cast<int>(QMessageBox::Cancel)};
    QVERIFY(!window()->closeTab(false, window()->currentIndex()));
    QCOMPARE(m_fixture.prompts.size(), 1);
    QVERIFY(m_fixture.prompts[0].text.contains(QLatin1String("has been modified")));
    QCOMPARE(current(), page);
}

QTEST_MAIN(tst_TonelithPanel)
#include "tst_tonelith_panel.moc"
