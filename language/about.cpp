#include "language/about.h"

#include "ui_about.h"

#include <QEvent>

About::About(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::About>())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

About::~About() = default;

void About::setHtmlText(QString html)
{
    ui->infoText->setHtml(html);
}

QTextBrowser *About::getTextEdit()
{
    return ui->infoText;
}

void About::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
