#include "language/about.h"

#include "ui_about.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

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

void About::setDarkMode(bool dark)
{
    if (!dark)
        return; // the form's own colours
    // The application's dark palette over the form's light one, the title light on it.
    const QPalette palette = QApplication::palette();
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(ui->infoText),
                            static_cast<QWidget *>(ui->label)})
        widget->setPalette(palette);
    ui->label->setText(QStringLiteral("<span style=\"color: %1;\">%2</span>")
                           .arg(palette.color(QPalette::WindowText).name(), tr("Tonelith")));
}

void About::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
