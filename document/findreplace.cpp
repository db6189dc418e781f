/*
 * Drives a find-and-replace dialog over a text editor. The fields are filled from the caller's
 * three variables, and storeFields() writes them back before a search or a replace-all. find()
 * leaves the search to the receiver of findString(), while replaceAll() searches the document
 * itself. replace() joins the two: it changes the current selection if that matches, then calls
 * find() to select the next one.
 */
#include "findreplace.h"

#include "ui_findreplace.h"

#include "base/userprompt.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

FindReplace::FindReplace(QWidget *parent, QPlainTextEdit *editor, QString *findText,
                         QString *replaceText, bool *caseSensitive)
    : QDialog(parent)
    , editor(editor)
    , findText(findText)
    , replaceText(replaceText)
    , caseSensitive(caseSensitive)
    , m_ui(std::make_unique<Ui::FindReplace>())
{
    m_ui->setupUi(this);
    setModal(false);
    connect(m_ui->findPushButton, &QPushButton::clicked, this, &FindReplace::find);
    connect(m_ui->replacePushButton, &QPushButton::clicked, this, &FindReplace::replace);
    connect(m_ui->replaceAllPushButton, &QPushButton::clicked, this, &FindReplace::replaceAll);
    connect(m_ui->closePushButton, &QPushButton::clicked, this, &QDialog::close);
    // The three pointers are read here without a check, so none may be null.
    m_ui->findLineEdit->setText(*findText);
    m_ui->findLineEdit->setFocus();
    m_ui->replaceLineEdit->setText(*replaceText);
    m_ui->caseCheckBox->setChecked(*caseSensitive);
}

FindReplace::~FindReplace() = default;

void FindReplace::storeFields()
{
    *caseSensitive = m_ui->caseCheckBox->isChecked();
    *findText = m_ui->findLineEdit->text();
    *replaceText = m_ui->replaceLineEdit->text();
}

void FindReplace::find()
{
    // The signal carries the text alone, so the case flag has to be in the shared storage before
    // it is emitted.
    storeFields();
    emit findString(*findText); // direct: the editor has searched when this returns
}

bool FindReplace::selectionIsFindText() const
{
    // Exactly the find text, whatever the case setting; an empty find text is never there.
    const QString text = m_ui->findLineEdit->text();
    return editor && !text.isEmpty() && editor->textCursor().selectedText() == text;
}

void FindReplace::replaceSelection()
{
    // The editor must exist; replace() gets here only after selectionIsFindText() has checked it.
    QTextCursor cursor = editor->textCursor();
    cursor.insertText(m_ui->replaceLineEdit->text());
    editor->setTextCursor(cursor);
}

void FindReplace::replace()
{
    if (selectionIsFindText())
        replaceSelection();
    find();
}

void FindReplace::replaceAll()
{
    storeFields();
    int count = 0;
    // With no editor or an empty find text the count stays 0, which is still reported before
    // closing.
    if (editor && !findText->isEmpty()) {
        QTextDocument::FindFlags flags;
        if (*caseSensitive)
            flags |= QTextDocument::FindCaseSensitively;
        // The whole text, each match once: the search goes on after each replacement, so a
        // replacement that holds the find text is not replaced again. One undo step.
        QTextDocument *document = editor->document();
        QTextCursor block(document);
        // A cursor of its own holds the edit block open, as match is assigned anew in each round.
        block.beginEditBlock();
        // Replacing "a" by "aa" in "a a" gives "aa a", goes on from position 2 and ends with "aa
        // aa" and a count of 2.
        for (QTextCursor match = document->find(*findText, 0, flags); !match.isNull();
             match = document->find(*findText, match, flags)) {
            match.insertText(*replaceText);
            ++count;
        }
        block.endEditBlock();
    }
    UserPrompt::information(this, tr("Tonelith"), tr("String replaced %1 times").arg(count));
    close();
}

void FindReplace::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
