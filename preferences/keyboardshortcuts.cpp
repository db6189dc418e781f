/*
 * Edits shortcuts in a table that acts as the working copy: refreshTable() loads it from the
 * actions, assignShortcut() changes one cell, and the destructor writes the cells back. Until then
 * an assignment exists only in the table. Rows are matched to actions by text, because sorting
 * breaks the link between row number and list index. Shortcuts are compared as plain strings, so
 * loading, capture and write-back all use portable text.
 */
#include "keyboardshortcuts.h"

#include "preferences/keyselector.h"

#include "base/userprompt.h"

#include "ui_keyboardshortcuts.h"

#include <QAction>
#include <QKeySequence>
#include <QTableWidgetItem>

namespace {

// Gives both the cell text and the key the destructor looks up, so both sides must go through it.
// It edits a copy, and the action keeps its mnemonic: "&Open" gives "Open".
QString plainText(const QAction *action)
{
    return action->text().remove(QLatin1Char('&'));
}

QTableWidgetItem *itemAt(QTableWidget *table, int row, int column)
{
    QTableWidgetItem *item = table->item(row, column);
    // A cell that was never filled has no item, as in rows just added by setRowCount(). The table
    // owns the item once it is set, and later refreshes reuse it.
    if (!item) {
        item = new QTableWidgetItem();
        table->setItem(row, column, item);
    }
    return item;
}

} // namespace

KeyboardShortcuts::KeyboardShortcuts(QWidget *parent, QList<QAction *> actions)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::KeyboardShortcuts>())
    , actionList(std::move(actions))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Keyboard Shortcuts"));
    refreshTable();
    connect(m_ui->restorePushButton, &QPushButton::released, this,
            &KeyboardShortcuts::restoreDefaults);
    connect(m_ui->tableWidget, &QTableWidget::cellClicked, this,
            &KeyboardShortcuts::assignShortcut);
}

// The body runs before m_ui and the child widgets are destroyed, so the table can still be read.
// An empty cell gives an empty key sequence, which clears the action's shortcut.
KeyboardShortcuts::~KeyboardShortcuts()
{
    // Portable text is what the table shows and captures ("Ctrl" means Control everywhere).
    for (QAction *action : std::as_const(actionList))
        action->setShortcut(
            QKeySequence::fromString(getShortcut(plainText(action)), QKeySequence::PortableText));
}

void KeyboardShortcuts::refreshTable()
{
    QTableWidget *table = m_ui->tableWidget;
    table->setColumnWidth(0, 320);
    table->setColumnWidth(1, 170);
    table->setRowCount(static_cast<int>(actionList.size()));
    for (int i = 0; i < actionList.size(); ++i) {
        itemAt(table, i, 0)->setText(plainText(actionList.at(i)));
        itemAt(table, i, 1)
            ->setText(actionList.at(i)->shortcut().toString(QKeySequence::PortableText));
    }
    table->sortItems(0, Qt::AscendingOrder);
}

void KeyboardShortcuts::restoreDefaults()
{
    // The receiver changes the actions during the emit, so the reload has to come after it. The
    // reload also drops assignments that were still only in the table.
    emit restoreDefaultShortcuts();
    refreshTable();
}

void KeyboardShortcuts::assignShortcut(int row, int column)
{
    Q_UNUSED(column) // either cell edits the row
    QTableWidget *table = m_ui->tableWidget;
    QTableWidgetItem *name = itemAt(table, row, 0);
    QTableWidgetItem *key = itemAt(table, row, 1);
    KeySelector selector(this, name->text(), key->text());
    // The empty test covers OK without a captured key. It also keeps "" away from shortcutTaken(),
    // where it would match the row of an action that has no shortcut.
    if (selector.exec() != QDialog::Accepted || selector.shortcut.isEmpty())
        return;
    if (shortcutTaken(selector.shortcut)) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("Shortcut cannot be assigned.\nIt is already used."),
                            QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    key->setText(selector.shortcut);
    changed = true;
}

QString KeyboardShortcuts::getShortcut(QString action)
{
    QTableWidget *table = m_ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *name = table->item(row, 0);
        if (name && name->text() == action) {
            const QTableWidgetItem *key = table->item(row, 1);
            return key ? key->text() : QString();
        }
    }
    return QString();
}

bool KeyboardShortcuts::shortcutTaken(QString shortcut)
{
    QTableWidget *table = m_ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *key = table->item(row, 1);
        if (key && key->text() == shortcut)
            return true;
    }
    return false;
}

void KeyboardShortcuts::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        setWindowTitle(tr("Keyboard Shortcuts"));
    }
    QDialog::changeEvent(event);
}
