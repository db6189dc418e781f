/*
 * Exercises the KeyboardShortcuts editor against a small list of actions that is rebuilt before
 * each test. An assignment opens a modal KeySelector, which a zero-delay timer drives from inside
 * the dialog's own event loop. Results are read back through the editor's table, getShortcut() and
 * the changed flag. The actions take assigned keys only when the editor is destroyed, so tests
 * that check this put the editor in an inner scope. A prompt handler installed for the whole run
 * records warnings instead of showing them.
 */
#include "preferences/keyboardshortcuts.h"
#include "preferences/keyselector.h"

#include "base/userprompt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Parses the portable form, so the expected keys do not depend on the platform or the language.
// Empty text gives an empty sequence, which is how an action without a shortcut is made.
QKeySequence keys(const char *text)
{
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

} // namespace

class tst_KeyboardShortcuts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsSortedWithoutAmpersands();
    void takenKeyIsRefused_data();
    void takenKeyIsRefused();
    void freeKeyAppliedOnClose();
    void escapeIsAKeyToo();
    void noKeyOrCancelChangesNothing_data();
    void noKeyOrCancelChangesNothing();
    void clickOnCellOpensSelector();
    void restoreDefaultsShowsThem();
    void equalTextsShareFirstRow();
    void closeWithoutChangesKeepsShortcuts();

private:
    QAction *addAction(const char *text, const char *shortcut);
    // Runs `work` on the key selector once it is open, then assigns on `row` of the table.
    void assign(KeyboardShortcuts &editor, int row, const std::function<void(KeySelector *)> &work);
    int rowOf(KeyboardShortcuts &editor, const QString &text);

    // Owns the actions. An editor sets shortcuts on them as it is destroyed, so it must go before
    // cleanup() frees them.
    std::vector<std::unique_ptr<QAction>> m_actions;
    // The same actions in the order they were added. After init(), index 0 is Exit, 1 is Save
    // As... and 2 is A&&B; the table's rows follow another order.
    QList<QAction *> m_list;
    QList<PromptRequest> m_prompts;
};

void tst_KeyboardShortcuts::initTestCase()
{
    // Answers each prompt with OK at once, so a warning cannot block the run. The lambda captures
    // this, which is why cleanupTestCase() replaces it before the test object goes.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        return static_cast<int>(QMessageBox::Ok);
    });
}

void tst_KeyboardShortcuts::init()
{
    m_actions.clear();
    m_list.clear();
    m_prompts.clear();
    // The three are added out of alphabetical order and with ampersands in their texts, so sorting
    // and stripping both show in the table.
    addAction("E&xit", "Ctrl+Q");
    addAction("Save &As...", "Ctrl+Shift+S");
    addAction("A&&B", "");
}

void tst_KeyboardShortcuts::cleanup()
{
    m_list.clear();
    m_actions.clear();
}

void tst_KeyboardShortcuts::cleanupTestCase()
{
    UserPrompt::setHandler({});
}

// The returned pointer stays valid while more actions are added: the vector may move its
// unique_ptrs, but not the actions they own.
QAction *tst_KeyboardShortcuts::addAction(const char *text, const char *shortcut)
{
    m_actions.push_back(std::make_unique<QAction>(QString::fromLatin1(text)));
    m_actions.back()->setShortcut(keys(shortcut));
    m_list << m_actions.back().get();
    return m_actions.back().get();
}

void tst_KeyboardShortcuts::assign(KeyboardShortcuts &editor, int row,
                                   const std::function<void(KeySelector *)> &work)
{
    bool ran = false;
    // Queued before assignShortcut(), because that call does not return until the selector closes.
    // The timer fires inside the modal loop, when the active modal widget is the selector.
    QTimer::singleShot(0, this, [&] {
        auto *selector = qobject_cast<KeySelector *>(QApplication::activeModalWidget());
        QVERIFY(selector);
        ran = true;
        work(selector);
        // Work that leaves the selector open would keep assignShortcut() from returning. One
        // already accepted is hidden, so its result is not overwritten by reject().
        if (selector->isVisible())
            selector->reject();
    });
    editor.assignShortcut(row, 1);
    QVERIFY(ran);
}

// Finds a row by its displayed text, without ampersands, since sorting makes row numbers differ
// from indexes in m_list. Returns -1 when no row matches.
int tst_KeyboardShortcuts::rowOf(KeyboardShortcuts &editor, const QString &text)
{
    auto *table = editor.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == text)
            return row;
    }
    return -1;
}

void tst_KeyboardShortcuts::rowsSortedWithoutAmpersands()
{
    KeyboardShortcuts editor(nullptr, m_list);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Keyboard Shortcuts"));
    auto *table = editor.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 2);
    QStringList names;
    QStringList shortcuts;
    for (int row = 0; row < table->rowCount(); ++row) {
        names << table->item(row, 0)->text();
        shortcuts << table->item(row, 1)->text();
    }
    QCOMPARE(names, (QStringList{"AB", "Exit", "Save As..."}));
    QCOMPARE(shortcuts, (QStringList{"", "Ctrl+Q", "Ctrl+Shift+S"}));
    QCOMPARE(table->columnWidth(0), 320);
    QCOMPARE(table->columnWidth(1), 170);
    QCOMPARE(editor.getShortcut(QStringLiteral("Exit")), QStringLiteral("Ctrl+Q"));
    // Lookup goes by the displayed text, so the action's raw text finds nothing and gives an empty
    // string.
    QCOMPARE(editor.getShortcut(QStringLiteral("E&xit")), QString());
    QVERIFY(editor.shortcutTaken(QStringLiteral("Ctrl+Q")));
    // The comparison is case-sensitive: callers have to pass the text in the spelling the table
    // shows.
    QVERIFY(!editor.shortcutTaken(QStringLiteral("ctrl+q")));
    QVERIFY(!editor.changed);
}

void tst_KeyboardShortcuts::takenKeyIsRefused_data()
{
    // Names the row that is offered Ctrl+Q, the key Exit already holds. A key counts as taken even
    // when the row being assigned is the one that has it.
    QTest::addColumn<QString>("row");
    QTest::newRow("another row") << "AB";
    QTest::newRow("its own row") << "Exit";
}

void tst_KeyboardShortcuts::takenKeyIsRefused()
{
    QFETCH(QString, row);
    KeyboardShortcuts editor(nullptr, m_list);
    assign(editor, rowOf(editor, row), [](KeySelector *selector) {
        QTest::keyClick(selector, Qt::Key_Q, Qt::ControlModifier);
        selector->accept();
    });
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.at(0).title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.at(0).text,
             QStringLiteral("Shortcut cannot be assigned.\nIt is already used."));
    QCOMPARE(m_prompts.at(0).defaultButton, QMessageBox::Ok);
    QVERIFY(!editor.changed);
    QCOMPARE(editor.getShortcut(QStringLiteral("AB")), QString());
    QCOMPARE(editor.getShortcut(QStringLiteral("Exit")), QStringLiteral("Ctrl+Q"));
}

void tst_KeyboardShortcuts::freeKeyAppliedOnClose()
{
    QAction *saveAs = m_list.at(1);
    {
        KeyboardShortcuts editor(nullptr, m_list);
        assign(editor, rowOf(editor, QStringLiteral("Save As...")), [](KeySelector *selector) {
            QTest::keyClick(selector, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
            selector->accept();
        });
        QVERIFY(editor.changed);
        QCOMPARE(editor.getShortcut(QStringLiteral("Save As...")), QStringLiteral("Ctrl+Shift+M"));
        QCOMPARE(saveAs->shortcut(), keys("Ctrl+Shift+S")); // not before the editor goes
        QVERIFY(m_prompts.isEmpty());
    }
    // Built from key codes instead of text, so this check does not lean on the same parsing as
    // keys().
    QCOMPARE(saveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    QCOMPARE(m_list.at(0)->shortcut(), keys("Ctrl+Q"));
    QVERIFY(m_list.at(2)->shortcut().isEmpty());
}

void tst_KeyboardShortcuts::escapeIsAKeyToo()
{
    {
        KeyboardShortcuts editor(nullptr, m_list);
        assign(editor, rowOf(editor, QStringLiteral("AB")), [](KeySelector *selector) {
            QTest::keyClick(selector, Qt::Key_Escape);
            // A plain QDialog would be rejected by Escape. Here the selector has to stay open and
            // keep the key, and the OK button then confirms it.
            QVERIFY(selector->isVisible());
            selector->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
        });
        QVERIFY(editor.changed);
        QCOMPARE(editor.getShortcut(QStringLiteral("AB")), QStringLiteral("Esc"));
        editor.reject(); // the editor has no cancel: closing still applies
    }
    QCOMPARE(m_list.at(2)->shortcut(), QKeySequence(Qt::Key_Escape));
}

void tst_KeyboardShortcuts::noKeyOrCancelChangesNothing_data()
{
    QTest::addColumn<bool>("pressKey");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK without a key") << false << true;
    QTest::newRow("Shift alone, OK") << true << true;
    QTest::newRow("key, then Cancel") << true << false;
}

void tst_KeyboardShortcuts::noKeyOrCancelChangesNothing()
{
    QFETCH(bool, pressKey);
    QFETCH(bool, ok);
    KeyboardShortcuts editor(nullptr, m_list);
    assign(editor, rowOf(editor, QStringLiteral("Exit")), [pressKey, ok](KeySelector *selector) {
        // Both flags together mean Shift alone, which captures no key. The Cancel case presses F7,
        // a free key, so only the cancelling can explain why nothing changes.
        if (pressKey && ok)
            QTest::keyClick(selector, Qt::Key_Shift, Qt::ShiftModifier);
        else if (pressKey)
            QTest::keyClick(selector, Qt::Key_F7);
        selector
            ->findChild<QPushButton *>(ok ? QStringLiteral("okButton")
                                          : QStringLiteral("cancelButton"))
            ->click();
    });
    QVERIFY(!editor.changed);
    QCOMPARE(editor.getShortcut(QStringLiteral("Exit")), QStringLiteral("Ctrl+Q"));
    QVERIFY(m_prompts.isEmpty());
}

void tst_KeyboardShortcuts::clickOnCellOpensSelector()
{
    KeyboardShortcuts editor(nullptr, m_list);
    editor.show();
    // The window has to be shown and laid out first, or the cell's rectangle would not be where
    // the click lands.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *table = editor.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    QString command;
    // The selector opens while mouseClick() is still running, so the timer is queued before the
    // click and the results are checked after it.
    QTimer::singleShot(0, this, [&] {
        auto *selector = qobject_cast<KeySelector *>(QApplication::activeModalWidget());
        QVERIFY(selector);
        command = selector->findChild<QLabel *>(QStringLiteral("commandLabel"))->text();
        QTest::keyClick(selector, Qt::Key_F5);
        selector->accept();
    });
    // Row 1 is Exit once sorted: AB, Exit, Save As... The rectangle is in viewport coordinates, so
    // the click goes to the viewport and not to the table.
    const QRect cell = table->visualItemRect(table->item(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(command, QStringLiteral("Exit"));
    QCOMPARE(editor.getShortcut(QStringLiteral("Exit")), QStringLiteral("F5"));
}

void tst_KeyboardShortcuts::restoreDefaultsShowsThem()
{
    KeyboardShortcuts editor(nullptr, m_list);
    assign(editor, rowOf(editor, QStringLiteral("AB")), [](KeySelector *selector) {
        QTest::keyClick(selector, Qt::Key_F9);
        selector->accept();
    });
    QVERIFY(editor.changed);
    // Cleared after the F9 assignment has set it, so the last check shows that restoring defaults
    // does not set it again.
    editor.changed = false;
    // The receiver sets the defaults before the signal returns, as the main window does.
    connect(&editor, &KeyboardShortcuts::restoreDefaultShortcuts, this, [this] {
        m_list.at(0)->setShortcut(keys("Alt+F4"));
        // Written in another modifier order on purpose: the table shows the sequence's normal
        // form, Ctrl+Shift+S.
        m_list.at(1)->setShortcut(keys("Shift+Ctrl+S"));
        m_list.at(2)->setShortcut(QKeySequence());
    });
    QTest::mouseClick(editor.findChild<QPushButton *>(QStringLiteral("restorePushButton")),
                      Qt::LeftButton);
    QCOMPARE(editor.getShortcut(QStringLiteral("Exit")), QStringLiteral("Alt+F4"));
    QCOMPARE(editor.getShortcut(QStringLiteral("Save As...")), QStringLiteral("Ctrl+Shift+S"));
    QCOMPARE(editor.getShortcut(QStringLiteral("AB")), QString());
    QVERIFY(!editor.changed);
}

// Both texts become "Open" once stripped, so a lookup by text cannot tell the rows apart. Closing
// writes one row's key to both actions even though nothing was assigned. Which of the two keys
// wins is left open, so either is accepted.
void tst_KeyboardShortcuts::equalTextsShareFirstRow()
{
    m_list.clear();
    m_actions.clear();
    QAction *open = addAction("&Open", "Ctrl+O");
    QAction *other = addAction("Op&en", "Ctrl+E");
    {
        KeyboardShortcuts editor(nullptr, m_list);
    }
    QCOMPARE(open->shortcut(), other->shortcut());
    QVERIFY(open->shortcut() == keys("Ctrl+O") || open->shortcut() == keys("Ctrl+E"));
}

void tst_KeyboardShortcuts::closeWithoutChangesKeepsShortcuts()
{
    {
        KeyboardShortcuts editor(nullptr, m_list);
        // Closing writes the shown texts back to the actions, so this also checks that they
        // survive the trip, the empty one included.
        editor.findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QCOMPARE(editor.result(), int(QDialog::Rejected));
    }
    QCOMPARE(m_list.at(0)->shortcut(), keys("Ctrl+Q"));
    QCOMPARE(m_list.at(1)->shortcut(), keys("Ctrl+Shift+S"));
    QVERIFY(m_list.at(2)->shortcut().isEmpty());
}

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_KeyboardShortcuts)
#include "tst_keyboardshortcuts.moc"
