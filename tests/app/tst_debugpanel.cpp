/*
 * Drives a DebugPanel as a user would and checks both what its tables hold and which signals it
 * emits. Widgets are found by object name, so those names are part of what the tests rely on.
 * Breakpoints enter through the New button and its modal dialog, or as raw rows written past the
 * panel. The tests then edit, delete, run or stop, and compare the arguments caught by signal
 * spies with the table's text. Each test starts from a fresh, empty panel, so row numbers and
 * signal counts begin at zero.
 */
#include "app/debugpanel.h"
#include "app/newbreakpointdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

// Breakpoint rows have four columns: 0 the enabled check box, 1 the type, 2 the instrument or
// "instrument:line", 3 the skip count. The order of values differs by place: the cell text and
// getBreakpoints() put the instrument before the line, while addBreakpoint and removeBreakpoint
// carry the line first. "2:14" with skip 5 is therefore announced as {14, 2, 5}.
class tst_DebugPanel : public QObject
{
    Q_OBJECT
    DebugPanel *m_panel = nullptr;
    QTableWidget *breakpoints() const
    {
        return m_panel->findChild<QTableWidget *>(QStringLiteral("breakpointTableWidget"));
    }
    QTableWidget *table(const char *name) const
    {
        return m_panel->findChild<QTableWidget *>(QString::fromLatin1(name));
    }
    void click(const char *button)
    {
        auto *tool = m_panel->findChild<QToolButton *>(QString::fromLatin1(button));
        QVERIFY(tool);
        QTest::mouseClick(tool, Qt::LeftButton);
    }
    /// Presses New and answers the dialog with `fill` (null: cancel).
    void addBreakpoint(const std::function<void(NewBreakpointDialog *)> &fill)
    {
        // Armed before the click, because the dialog runs its own event loop inside the click and
        // nothing after it would run until the dialog closes. The zero timer fires in that loop,
        // when the dialog is the active modal widget.
        QTimer::singleShot(0, this, [fill] {
            auto *dialog = qobject_cast<NewBreakpointDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            if (fill) {
                fill(dialog);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        click("newBreakpointToolButton");
    }
    // Index 0 is an instrument breakpoint and 1 a line breakpoint. The dialog opens on Line, so
    // tests that skip this call get line rows.
    static void setType(NewBreakpointDialog *dialog, int type)
    {
        dialog->findChild<QComboBox *>(QStringLiteral("typeComboBox"))->setCurrentIndex(type);
    }
    // The instrument is a double because instrument breakpoints keep a fraction; a line breakpoint
    // uses only its whole part.
    static void setFields(NewBreakpointDialog *dialog, double instrument, int line, int skip)
    {
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("instrumentSpinBox"))
            ->setValue(instrument);
        dialog->findChild<QSpinBox *>(QStringLiteral("lineSpinBox"))->setValue(line);
        dialog->findChild<QSpinBox *>(QStringLiteral("skipSpinBox"))->setValue(skip);
    }
    /// A row put straight into the table (as a user's typing would leave it).
    void addRawRow(const QString &type, const QString &text, const QString &skip)
    {
        QTableWidget *t = breakpoints();
        // Holds back cellChanged until the function returns; otherwise each setItem below would
        // reach the panel as an edit of a half-built row. The panel therefore announces nothing
        // for the new row.
        const QSignalBlocker blocker(t);
        const int row = t->rowCount();
        t->insertRow(row);
        auto *enabled = new QCheckBox;
        enabled->setChecked(true);
        t->setCellWidget(row, 0, enabled);
        t->setItem(row, 1, new QTableWidgetItem(type));
        t->setItem(row, 2, new QTableWidgetItem(text));
        t->setItem(row, 3, new QTableWidgetItem(skip));
    }

private slots:
    // Qt Test calls init before and cleanup after each test function, also after a failed one, so
    // no rows or signal connections carry over.
    void init()
    {
        m_panel = new DebugPanel;
        m_panel->show();
    }
    void cleanup()
    {
        delete m_panel;
        m_panel = nullptr;
    }

    void dialogDefaults();
    void cancelAddsNothing();
    void instrumentAndLineTexts();
    void editAnnouncesOnce();
    void skipEditOnFreshRow();
    void rowWithoutColon();
    void listsAndStops();
};

void tst_DebugPanel::dialogDefaults()
{
    QSignalSpy added(m_panel, &DebugPanel::addBreakpoint);
    QSignalSpy changed(breakpoints(), &QTableWidget::cellChanged);
    addBreakpoint([](NewBreakpointDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tonelith")); // the program's name
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("typeComboBox"))->currentText(),
                 QStringLiteral("Line"));
        QCOMPARE(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("instrumentSpinBox"))->value(),
                 1.0);
        QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("lineSpinBox"))->value(), 0);
        QCOMPARE(dialog->findChild<QSpinBox *>(QStringLiteral("skipSpinBox"))->value(), 0);
    });
    QCOMPARE(breakpoints()->rowCount(), 1);
    QCOMPARE(breakpoints()->item(0, 1)->text(), QStringLiteral("line"));
    QCOMPARE(breakpoints()->item(0, 2)->text(), QStringLiteral("1:0"));
    // The exact flags leave out Qt::ItemIsEditable: the type cannot be changed in place.
    QCOMPARE(breakpoints()->item(0, 1)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first(), (QVariantList{0, 1, 0}));
    // Filling the row must stay silent, since cellChanged is how an edit shows itself and the new
    // breakpoint is already announced once by addBreakpoint.
    QCOMPARE(changed.size(), 0);
}

void tst_DebugPanel::cancelAddsNothing()
{
    QSignalSpy added(m_panel, &DebugPanel::addBreakpoint);
    addBreakpoint(nullptr);
    QCOMPARE(breakpoints()->rowCount(), 0);
    QCOMPARE(added.size(), 0);
    // Delete without a current row does nothing either.
    QSignalSpy removed(m_panel, &DebugPanel::removeBreakpoint);
    click("deleteBreakpointToolButton");
    QCOMPARE(removed.size(), 0);
}

// Both rows get 12.5 as the instrument. The instrument row keeps it, with skip 2, as {12.5, 2};
// the line row cuts it to 12, giving "12:3" and {3, 12, 0}.
void tst_DebugPanel::instrumentAndLineTexts()
{
    QSignalSpy instrAdded(m_panel, &DebugPanel::addInstrumentBreakpoint);
    QSignalSpy lineAdded(m_panel, &DebugPanel::addBreakpoint);
    addBreakpoint([](NewBreakpointDialog *dialog) {
        setType(dialog, 0);
        setFields(dialog, 12.5, 0, 2);
    });
    addBreakpoint([](NewBreakpointDialog *dialog) {
        setType(dialog, 1);
        setFields(dialog, 12.5, 3, 0);
    });
    QCOMPARE(breakpoints()->item(0, 2)->text(), QStringLiteral("12.5"));
    QCOMPARE(instrAdded.first(), (QVariantList{12.5, 2}));
    QCOMPARE(breakpoints()->item(1, 2)->text(), QStringLiteral("12:3"));
    QCOMPARE(lineAdded.first(), (QVariantList{3, 12, 0}));

    // Deleting withdraws each as it was announced.
    QSignalSpy instrRemoved(m_panel, &DebugPanel::removeInstrumentBreakpoint);
    QSignalSpy lineRemoved(m_panel, &DebugPanel::removeBreakpoint);
    // Delete acts on the current row. The lower row goes first so that the other one keeps index
    // 0.
    breakpoints()->setCurrentCell(1, 1);
    click("deleteBreakpointToolButton");
    QCOMPARE(lineRemoved.first(), (QVariantList{3, 12}));
    breakpoints()->setCurrentCell(0, 1);
    click("deleteBreakpointToolButton");
    QCOMPARE(instrRemoved.first(), QVariantList{12.5});
    QCOMPARE(breakpoints()->rowCount(), 0);
}

// An edit is a removal of the old breakpoint followed by an addition of the new one, each sent
// once. The cell already holds the new text when cellChanged arrives, so the old values must come
// from what the panel remembered: "2:14" to "3:15" removes {14, 2} and adds {15, 3, 5}, the skip
// unchanged.
void tst_DebugPanel::editAnnouncesOnce()
{
    addBreakpoint([](NewBreakpointDialog *dialog) { setFields(dialog, 2, 14, 5); });
    QCOMPARE(breakpoints()->item(0, 2)->text(), QStringLiteral("2:14"));
    QSignalSpy removed(m_panel, &DebugPanel::removeBreakpoint);
    QSignalSpy added(m_panel, &DebugPanel::addBreakpoint);
    breakpoints()->setCurrentCell(0, 2);
    breakpoints()->item(0, 2)->setText(QStringLiteral("3:15"));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first(), (QVariantList{14, 2}));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first(), (QVariantList{15, 3, 5}));
    // A second edit withdraws what the first announced.
    breakpoints()->item(0, 2)->setText(QStringLiteral("4:16"));
    QCOMPARE(removed.last(), (QVariantList{15, 3}));
}

// Changing only the skip count still withdraws and announces again, because addBreakpoint carries
// the skip: {14, 2} goes and {14, 2, 7} comes. The old values must be known even though no cell
// was selected beforehand.
void tst_DebugPanel::skipEditOnFreshRow()
{
    addBreakpoint([](NewBreakpointDialog *dialog) { setFields(dialog, 2, 14, 5); });
    QSignalSpy removed(m_panel, &DebugPanel::removeBreakpoint);
    QSignalSpy added(m_panel, &DebugPanel::addBreakpoint);
    // The Instr/Line cell never became current.
    breakpoints()->item(0, 3)->setText(QStringLiteral("7"));
    QCOMPARE(removed.first(), (QVariantList{14, 2}));
    QCOMPARE(added.first(), (QVariantList{14, 2, 7}));
}

// A line row whose text has no colon is read as a bare line number with instrument 0, so "14"
// becomes {14, 0, 0} and is later removed as {14, 0}.
void tst_DebugPanel::rowWithoutColon()
{
    QSignalSpy removed(m_panel, &DebugPanel::removeBreakpoint);
    QSignalSpy added(m_panel, &DebugPanel::addBreakpoint);
    addRawRow(QStringLiteral("line"), QStringLiteral("13"), QStringLiteral("0"));
    breakpoints()->setCurrentCell(0, 2);
    breakpoints()->item(0, 2)->setText(QStringLiteral("14"));
    QCOMPARE(added.last(), (QVariantList{14, 0, 0}));
    QCOMPARE(m_panel->getBreakpoints(), (QList<QVariantList>{{QStringLiteral("line"), 0, 14, 0}}));
    breakpoints()->setCurrentCell(0, 1);
    click("deleteBreakpointToolButton");
    QCOMPARE(removed.last(), (QVariantList{14, 0}));

    // Another type is logged and announces nothing.
    addRawRow(QStringLiteral("watch"), QStringLiteral("1"), QStringLiteral("0"));
    const int before = added.size();
    // Must come before the edit that logs the message. It also acts as a check: Qt Test fails the
    // test if the expected message never appears.
    QTest::ignoreMessage(QtDebugMsg, "Other breakpoint types not supported.");
    breakpoints()->item(0, 2)->setText(QStringLiteral("2"));
    QCOMPARE(added.size(), before);
}

// getBreakpoints() follows row order, and its entries differ in length: an instrument row gives
// type, instrument and skip, a line row gives type, instrument, line and skip.
void tst_DebugPanel::listsAndStops()
{
    addBreakpoint([](NewBreakpointDialog *dialog) {
        setType(dialog, 0);
        setFields(dialog, 3.25, 0, 1);
    });
    addBreakpoint([](NewBreakpointDialog *dialog) { setFields(dialog, 2, 14, 5); });
    QCOMPARE(m_panel->getBreakpoints(), (QList<QVariantList>{{QStringLiteral("instr"), 3.25, 1},
                                                             {QStringLiteral("line"), 2, 14, 5}}));

    QSignalSpy run(m_panel, &DebugPanel::runSignal);
    click("runButton");
    QCOMPARE(run.size(), 1);
    QVERIFY(!table("stackTableWidget")->isEnabled());
    m_panel->setVariableList({{QStringLiteral("kamp"), 0.5, QStringLiteral("k")},
                              {QStringLiteral("asig"), 0, QStringLiteral("a")}});
    // Three entries go in but the table gets two rows, the first reading "1": the entry whose
    // first value is 0 is left out.
    m_panel->setInstrumentList({{0, 4, 10}, {1, 4, 11}, {2, 5, 12}});
    QCOMPARE(table("stackTableWidget")->rowCount(), 2);
    QVERIFY(table("stackTableWidget")->isEnabled());
    QCOMPARE(table("instrumentTableWidget")->rowCount(), 2);
    QCOMPARE(table("instrumentTableWidget")->item(0, 0)->text(), QStringLiteral("1"));
    m_panel->setDebugFilename(QStringLiteral("a.csd"));
    auto *status = m_panel->findChild<QLabel *>(QStringLiteral("statusLabel"));
    QCOMPARE(status->text(), QStringLiteral("File: a.csd"));

    QSignalSpy stopped(m_panel, &DebugPanel::stopSignal);
    // Stopping from code emits stopSignal once, although it also releases the Run button. It
    // empties the stack and instrument tables but keeps the breakpoints.
    m_panel->stopDebug();
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(table("stackTableWidget")->rowCount(), 0);
    QCOMPARE(table("instrumentTableWidget")->rowCount(), 0);
    QCOMPARE(breakpoints()->rowCount(), 2);
    QCOMPARE(status->text(), QStringLiteral("Debugger stopped"));
    QVERIFY(!m_panel->findChild<QToolButton *>(QStringLiteral("runButton"))->isChecked());
    // Raising Run by hand stops once.
    click("runButton");
    // The first click presses Run again and the second releases it, which adds one stop to the one
    // from stopDebug(), making two.
    click("runButton");
    QCOMPARE(stopped.size(), 2);
}

// Supplies a main() with the QApplication that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file rather than in a header.
QTEST_MAIN(tst_DebugPanel)
#include "tst_debugpanel.moc"
