// Commands on the current document that keep no state of their own: the cursor position and
// the syntax line, File Information, printing, the Cabbage section, the Qt Quick export, inserted
// text.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "base/filewriting.h"
#include "base/userprompt.h"
#include "document/documentpage.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

// Serves commands that read or change a document and passes the result to the status bar, a
// message box, the printer, a file or back into the text. The menu commands fetch currentPage()
// when they run and return if there is none; insertText() takes an index into the open documents
// instead. The two status bar functions are driven by signals of the current view: the position
// has a label of its own, while the syntax line is an ordinary message that m_shownSyntax
// remembers so that it can be withdrawn.
void Tonelith::setLineAndColumn(int line, int column)
{
    if (!lineColumnLabel)
        return;
    QString text = QStringLiteral("%1 : %2, %3 : ").arg(tr("Line")).arg(line).arg(tr("Column"));
    // Long lines: the column turns red and bold past 80.
    if (column > 80)
        text += QStringLiteral("<span style='color:%1;'><b>%2</b></span>")
                    .arg(QStringLiteral("red"))
                    .arg(column);
    else
        text += QString::number(column);
    lineColumnLabel->setText(text);
}

void Tonelith::showOpcodeSyntax(QString syntax)
{
    // The status bar shows a single line, so breaks in the syntax become blanks.
    syntax.replace(QLatin1String("<br />"), QLatin1String(" "));
    if (!syntax.isEmpty()) {
        m_shownSyntax = syntax;
        statusBar()->showMessage(syntax);
        return;
    }
    // An empty syntax withdraws the message only if the bar still shows the one set here. If
    // something else, such as a notice about a file, has replaced it, that stays.
    if (!m_shownSyntax.isEmpty() && statusBar()->currentMessage() == m_shownSyntax)
        statusBar()->clearMessage();
    m_shownSyntax.clear();
}

// Uses page without a check, so the caller makes sure there is one, as info() does.
QString Tonelith::fileInformation(DocumentPage *page)
{
    QString text =
        tr("Full Path:") + QLatin1Char(' ') + page->getFileName() + QStringLiteral("\n\n");
    const auto line = [&text](const QString &label, const QString &value) {
        text += label + QLatin1Char(' ') + value + QLatin1Char('\n');
    };
    line(tr("Number of lines (Csound Text):"), QString::number(page->lineCount(true)));
    line(tr("Number of characters (Csound Text):"), QString::number(page->characterCount(true)));
    line(tr("Number of lines (total):"), QString::number(page->lineCount(false)));
    line(tr("Number of characters (total):"), QString::number(page->characterCount(false)));
    line(tr("Number of instruments:"), QString::number(page->instrumentCount()));
    line(tr("Number of UDOs:"), QString::number(page->udoCount()));
    line(tr("Number of Widgets:"), QString::number(page->widgetCount()));
    line(tr("Embedded Files:"), page->embeddedFiles());
    return text;
}

void Tonelith::info()
{
    if (DocumentPage *page = currentPage())
        UserPrompt::information(this, tr("Tonelith"), fileInformation(page), QMessageBox::Ok,
                                QMessageBox::Ok);
}

void Tonelith::print()
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    QPrinter printer;
    // If printDialog is set, it is asked instead of the Qt dialog. The "()" at the end belongs to
    // the lambda alone, so the dialog opens only in the other case. Either way the settings end up
    // in printer, which the page then prints to.
    const bool accepted = printDialog ? printDialog(&printer) : [this, &printer] {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(tr("Print Document"));
        return dialog.exec() == QDialog::Accepted;
    }();
    if (accepted)
        page->print(&printer);
}

void Tonelith::updateCabbageText()
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    page->updateCabbageText();
    const QString options = page->getOptionsText().trimmed();
    // A plain search for both texts: if either is absent, the question is asked. The options and
    // the score are treated separately, so declining one still leads to the other.
    if (!(options.contains(QLatin1String("-d")) && options.contains(QLatin1String("-n")))) {
        const auto answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("There seems to be no Cabbage specific options in <CsOptions>.\n Do you want to "
               "insert it?\nNB! Comment your old options out, if necessary!"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            // The old options are kept in front and the new ones go on a line of their own:
            // "-odac" becomes "-odac", a line break and the Cabbage line.
            QString text = options;
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text +=
                QStringLiteral("-n -d -+rtmidi=NULL -M0 --midi-key-cps=4 --midi-velocity-amp=5");
            page->setOptionsText(text);
        }
    }
    // simplified() removes white space, so a score of blank lines counts as empty.
    if (page->getSco().simplified().isEmpty()) {
        const auto answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("The score is empty. Cabbage needs some lines to work.\n Do you want to insert "
               "it?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            page->setSco(QStringLiteral("f 0 3600\n;i 1 0 3600 ; don't forget to start your "
                                        "instrument if you are using it as an effect!"));
    }
}

QString Tonelith::qmlExportName(const QString &fileName) const
{
    // A document without a usable path of its own gets a neutral name in the folder used last.
    if (!isRememberedFile(fileName))
        return dialogStartDir(lastUsedDir) + QStringLiteral("untitled.qml");
    const QFileInfo info(fileName);
    // Beside the document, never the document itself, within the folder's limit.
    const QString suffix = QStringLiteral(".qml");
    // The suffix is taken off the limit before the name is cut: with a limit of 255, the base may
    // have 251 characters. completeBaseName() drops only the last extension, so "a.b.csd" becomes
    // "a.b.qml".
    return info.path() + QLatin1Char('/')
           + cutFileName(info.completeBaseName(), fileNameLimit(info.path()) - suffix.size())
           + suffix;
}

void Tonelith::saveWidgetsToQml()
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    const QString text = page->getQml();
    // Beside the document, never over it, nor over another open document.
    const auto mayWrite = [this, page](const QString &chosen) {
        // isOpen() gives the index of the open document or a negative number. Only the file of
        // this very page is refused here, with a message; for other names isFreeForDocument()
        // decides.
        const int open = isOpen(chosen);
        if (open < 0 || documentPages[open] != page)
            return isFreeForDocument(chosen, nullptr);
        UserPrompt::warning(
            this, tr("Tonelith"),
            tr("Cannot write file %1:\n%2.").arg(chosen, tr("it is the document itself")));
        return false;
    };
    const QString fileName = UserPrompt::getFileNameToWrite(
        this, tr("Save Qml File"), qmlExportName(page->getFileName()),
        tr("QML Files (*.qml *.QML);;All Files (*)", "Export Widgets to QML"),
        QStringLiteral("qml"), nullptr, mayWrite);
    if (fileName.isEmpty())
        return;
    // The text was fetched before the dialog opened, so the file holds the widgets as they were
    // when the command was given.
    writeFileOrWarn(fileName, text.toUtf8());
}

void Tonelith::insertMidiControlInstrument()
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    // Generated before the question is asked; Cancel simply discards it.
    const QString instrument = page->getMidiControllerInstrument();
    qCDebug(lcApp) << instrument;
    const auto answer = UserPrompt::information(
        nullptr, tr("Tonelith"),
        tr("This function generates a Csound instrument from the MIDI bindings of your widgets "
           "(if thre is any) and inserts to the text editor at the current cursor position\nIt "
           "can be useful if you want to run the csd outside of Tonelith with your MIDI "
           "controller.\nRembember to add -Ma or similar MIDI options to the CsOptions."),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        insertText(QLatin1Char('\n') + instrument + QLatin1Char('\n'), -1, -1);
}

// An index of -1 stands for the current document and a section of -1 for the whole text.
void Tonelith::insertText(QString text, int index, int section)
{
    if (index == -1)
        index = curPage;
    if (section != -1) {
        qCDebug(lcApp) << "Not implemented for sections";
        return;
    }
    // The check comes after -1 has been replaced, so it also covers a curPage that points to no
    // document; nothing is inserted then.
    if (index >= 0 && index < documentPages.size())
        documentPages[index]->insertText(text, -1);
}
