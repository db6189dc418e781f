/*
 * Asks for a breakpoint's type, instrument, line and skip, and keeps the answers as plain members
 * once the dialog is accepted.
 */
#include "app/newbreakpointdialog.h"

#include "ui_newbreakpointdialog.h"

#include <QEvent>

NewBreakpointDialog::NewBreakpointDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::NewBreakpointDialog>())
{
    m_ui->setupUi(this);
}

// Defined here, where the complete Ui type is known, because the unique_ptr needs it to delete the
// form.
NewBreakpointDialog::~NewBreakpointDialog() = default;

void NewBreakpointDialog::accept()
{
    // Any index but 0, even -1 for no selection, means "line".
    m_type =
        m_ui->typeComboBox->currentIndex() == 0 ? QStringLiteral("instr") : QStringLiteral("line");
    m_instrument = m_ui->instrumentSpinBox->value();
    m_line = m_ui->lineSpinBox->value();
    m_skip = m_ui->skipSpinBox->value();
    // A line breakpoint names a whole instrument; the general format drops trailing zeros.
    m_cellText = m_type == QLatin1String("line")
                     ? QStringLiteral("%1:%2").arg(static_cast<int>(m_instrument)).arg(m_line)
                     : QString::number(m_instrument, 'g', 6);
    QDialog::accept();
}

void NewBreakpointDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
