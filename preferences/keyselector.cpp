/*
 * Turns key presses into portable shortcut text. Each completed press overwrites the previous one,
 * so the last counts. Cancel does not clear the text, so the caller must check the dialog's result
 * before using it.
 */
#include "keyselector.h"

#include "ui_keyselector.h"

#include <QKeyEvent>
#include <QKeySequence>

KeySelector::KeySelector(QWidget *parent, QString command, QString current)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::KeySelectorDialog>())
    , m_current(std::move(current))
{
    m_ui->setupUi(this);
    // The buttons take no focus, so that Space and Return reach the capture too.
    m_ui->okButton->setFocusPolicy(Qt::NoFocus);
    m_ui->cancelButton->setFocusPolicy(Qt::NoFocus);
    m_ui->commandLabel->setText(command);
    setWindowTitle(tr("Press Key Combination"));
    m_ui->currentLabel->setText(m_current.isEmpty() ? tr("None") : m_current);
    m_ui->newLabel->setText(QString());
}

KeySelector::~KeySelector() = default;

// The base handler is not called, because QDialog would close on Escape.
void KeySelector::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A modifier alone completes nothing: wait for the key that does.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_unknown || key == 0)
        return;
    // Other flags are masked out, so 5 on the keypad gives the same text as 5 in the main row.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QString text;
    // Modifiers alone convert to text ending in "+", so Ctrl and Shift with M give "Ctrl+Shift+"
    // and then "M".
    if (modifiers != Qt::NoModifier)
        text =
            QKeySequence(static_cast<int>(modifiers.toInt())).toString(QKeySequence::PortableText);
    text += QKeySequence(key).toString(QKeySequence::PortableText);
    m_ui->newLabel->setText(text);
    shortcut = text;
    event->accept();
}

void KeySelector::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Run-time texts are set after retranslateUi(), which can put the form's own texts back.
        setWindowTitle(tr("Press Key Combination"));
        m_ui->currentLabel->setText(m_current.isEmpty() ? tr("None") : m_current);
        m_ui->newLabel->setText(shortcut);
    }
    QDialog::changeEvent(event);
}
