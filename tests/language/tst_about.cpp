/*
 * Exercises the About dialog through its title, size, HTML text, language change and OK button.
 * Each slot builds a dialog of its own and reaches the widgets by object name, so renaming one in
 * the form makes findChild return null here at run time rather than failing the build.
 */
#include "language/about.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

class tst_About : public QObject
{
    Q_OBJECT

private slots:
    void showsTheGivenText();
    void languageChangeRetranslatesTheForm();
    void okAccepts();
};

void tst_About::showsTheGivenText()
{
    About about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About Tonelith"));
    QCOMPARE(about.size(), QSize(582, 712));
    about.setHtmlText(
        QStringLiteral("<h2>Version 7.0.0-beta1</h2><a href=\"https://x.org\">x</a>"));
    QTextBrowser *text = about.getTextEdit();
    QCOMPARE(text, about.findChild<QTextBrowser *>("infoText"));
    QVERIFY(text->toPlainText().startsWith("Version 7.0.0-beta1"));
    QVERIFY(!about.findChild<QLabel *>("label_2")->pixmap().isNull()); // the logo
}

void tst_About::languageChangeRetranslatesTheForm()
{
    About about;
    about.setHtmlText(QStringLiteral("kept"));
    // Title and label are spoiled first, so the right text afterwards can only come from handling
    // the event.
    about.setWindowTitle(QStringLiteral("changed"));
    auto *label = about.findChild<QLabel *>("label");
    label->clear();
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&about, &change);
    QCOMPARE(about.windowTitle(), QStringLiteral("About Tonelith"));
    QVERIFY(label->text().contains("Tonelith"));
    QCOMPARE(about.getTextEdit()->toPlainText(), QStringLiteral("kept"));
}

void tst_About::okAccepts()
{
    About about;
    about.show();
    // The spy has to exist before the click, as it records only signals emitted after its
    // construction.
    QSignalSpy accepted(&about, &QDialog::accepted);
    auto *box = about.findChild<QDialogButtonBox *>("buttonBox");
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!about.isVisible());
}

QTEST_MAIN(tst_About)
#include "tst_about.moc"
