#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QEvent;
class QTextBrowser;

namespace Ui {
class About;
}

/// The About box: the logo, the title and an HTML text of versions, plugins, credits and
/// links that the main window fills. GUI thread only.
class About : public QDialog
{
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);
    ~About() override;

    /// Shows `html` as the box's text.
    void setHtmlText(QString html);
    /// The text's browser, so that the caller decides where its links go.
    QTextBrowser *getTextEdit();
    /// The box in the application's dark colours (true), or in the form's own light ones;
    /// set once, before it is shown.
    void setDarkMode(bool dark);

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::About> ui;
};
