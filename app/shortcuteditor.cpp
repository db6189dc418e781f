/*
 * Shows the actions' shortcuts in a table and holds edits back until the dialog is destroyed. Each
 * key field carries a "previous" property, the last accepted key of its row; what is typed counts
 * only once onKeyEdited() has copied it there. Duplicate checks, keyOf() and the destructor all
 * read that property. Rows and actions are matched by the action's text without "&", so the
 * actions' texts must not change while the dialog lives.
 */
#include "app/shortcuteditor.h"

#include "base/userprompt.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString plainText(const QAction *action)
{
    return action->text().remove(QLatin1Char('&'));
}

} // namespace

ShortcutEditor::ShortcutEditor(QWidget *parent, QList<QAction *> actions)
    : QDialog(parent)
    , m_actions(std::move(actions))
{
    setWindowTitle(tr("Keyboard Shortcuts"));
    setModal(true);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("shortcutTable"));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr("Action"), tr("Shortcut")});
    m_table->setColumnWidth(0, 320);
    m_table->setColumnWidth(1, 170);
    m_table->verticalHeader()->hide();
    auto *restore = new QPushButton(tr("Restore Defaults"), this);
    restore->setObjectName(QStringLiteral("restoreDefaultsButton"));
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(restore);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(540, 600);
    // The receiver must reset the actions before the signal returns (a direct connection), because
    // loadRows() reads the keys back from them. Edits not yet applied are dropped.
    connect(restore, &QPushButton::clicked, this, [this] {
        emit restoreDefaultShortcuts();
        loadRows();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    loadRows();
}

// Applies the table however the dialog was closed. The table is a child widget, so it still exists
// here; the actions must too.
ShortcutEditor::~ShortcutEditor()
{
    for (QAction *action : std::as_const(m_actions)) {
        if (action)
            action->setShortcut(keyOf(plainText(action)));
    }
}

void ShortcutEditor::loadRows()
{
    QList<QAction *> sorted;
    for (QAction *action : std::as_const(m_actions)) {
        if (action)
            sorted.append(action);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const QAction *a, const QAction *b) {
        return plainText(a) < plainText(b);
    });
    // Dropping to zero rows first discards the old items and key fields.
    m_table->setRowCount(0);
    m_table->setRowCount(static_cast<int>(sorted.size()));
    for (int row = 0; row < sorted.size(); ++row) {
        auto *item = new QTableWidgetItem(plainText(sorted[row]));
        // Without the editable flag the text stays fixed, as the lookup by text needs.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_table->setItem(row, 0, item);
        auto *edit = new QKeySequenceEdit(sorted[row]->shortcut(), m_table);
        edit->setObjectName(item->text());
        edit->setProperty("previous", sorted[row]->shortcut());
        connect(edit, &QKeySequenceEdit::editingFinished, this,
                [this, edit] { onKeyEdited(edit); });
        m_table->setCellWidget(row, 1, edit);
    }
}

void ShortcutEditor::onKeyEdited(QKeySequenceEdit *edit)
{
    const QKeySequence previous = edit->property("previous").value<QKeySequence>();
    const QKeySequence key = edit->keySequence();
    // An emptied field gets its old key back, so clearing it does not remove a shortcut.
    if (key.isEmpty() || key == previous) {
        edit->setKeySequence(previous);
        return;
    }
    for (int row = 0; row < m_table->rowCount(); ++row) {
        auto *other = qobject_cast<QKeySequenceEdit *>(m_table->cellWidget(row, 1));
        // Compares with the accepted key of the other row, not with what its field shows. If Save
        // holds Ctrl+S, typing Ctrl+S for Open warns and puts Open's own key back.
        if (other && other != edit
            && other->property("previous").value<QKeySequence>() == key) {
            UserPrompt::warning(this, tr("Invalid shortcut"),
                                tr("Shortcut cannot be assigned.\nIt is already used."));
            edit->setKeySequence(previous);
            return;
        }
    }
    // From here on the row's former key is free for other rows.
    edit->setProperty("previous", key);
    m_changed = true;
}

int ShortcutEditor::rowOf(const QString &text) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0) && m_table->item(row, 0)->text() == text)
            return row;
    }
    return -1;
}

// Gives the accepted key, so unfinished typing is left out; an unknown text gives an empty
// sequence.
QKeySequence ShortcutEditor::keyOf(const QString &text) const
{
    const int row = rowOf(text);
    if (row < 0)
        return QKeySequence();
    auto *edit = qobject_cast<QKeySequenceEdit *>(m_table->cellWidget(row, 1));
    return edit ? edit->property("previous").value<QKeySequence>() : QKeySequence();
}
