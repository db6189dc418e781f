/*
 * Tests searching and replacing in a DocumentView, partly by calling the view directly and partly
 * through its FindReplace dialog. A dialog test sets the text, opens the dialog with openDialog(),
 * sets its fields with fill(), presses a button with click() and then reads the view's main
 * editor. Questions and reports go to a handler set in init(), which records them in m_prompts and
 * answers questions from m_answers or m_alwaysYes. The view remembers the find text, the
 * replacement and the case setting, so they outlast a dialog. Dialogs are children of the view and
 * are deleted after they close.
 */
#include "document/findreplace.h"

#include "document/documentview.h"
#include "document/texteditlinenumbers.h"

#include "base/userprompt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

/// A view whose main editor the test may reach.
class TestView : public DocumentView
{
public:
    TestView()
        : DocumentView(nullptr, nullptr)
    {}
    using DocumentView::mainEditor;
};

// Shared by the tests that compare the question, so a change of wording has to be followed here
// once.
const QString notFoundText = "The string was not found.\nWould you like to start from the top?";

} // namespace

// Each run of a test starts with a new view and an empty prompt record, and questions are answered
// No unless the test sets m_answers or m_alwaysYes.
class tst_FindReplace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findString_data();
    void findString();
    void notFoundAsksToStartFromTheTop();
    void notFoundAndYesGoesOnFromTheTop();
    void findAgainBeforeAnyDialogAsks();
    void emptyFindTextTerminates();
    void splitViewDoesNotSearch();
    void dialogForm();
    void dialogPresets_data();
    void dialogPresets();
    void findNextStoresTheFields();
    void replace_data();
    void replace();
    void replaceAll_data();
    void replaceAll();
    void replaceAllOnceEach();
    void replaceAllWithAnEmptyFindText();
    void dialogIsTranslatable();

private:
    /// Opens the view's dialog and returns it.
    FindReplace *openDialog();
    void click(FindReplace *dialog, const char *button);
    void fill(FindReplace *dialog, const QString &find, const QString &replace, bool caseSensitive);

    // Owns the editor and the dialogs opened from it, so a plain FindReplace pointer must not be
    // used once cleanup() has reset the view.
    std::unique_ptr<TestView> m_view;
    QList<PromptRequest> m_prompts;
    /// Answers to the coming questions, in order; Yes when empty and m_alwaysYes, else No.
    QList<QMessageBox::StandardButton> m_answers;
    // With this set, a search that asked again after each Yes would go on without end; the limit
    // in the handler stops it.
    bool m_alwaysYes = false;
};

void tst_FindReplace::init()
{
    m_view = std::make_unique<TestView>();
    m_prompts.clear();
    m_answers.clear();
    m_alwaysYes = false;
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        // The request is already counted here, so 50 prompts are answered normally and the 51st is
        // the first to get No, ahead of m_answers and m_alwaysYes.
        if (m_prompts.size() > 50)
            return int(QMessageBox::No); // a loop that never ends: the test fails below
        // Reports get Ok without using up an entry of m_answers, so a test lists answers for its
        // questions only.
        if (request.kind != PromptRequest::Question)
            return int(QMessageBox::Ok);
        if (!m_answers.isEmpty())
            return int(m_answers.takeFirst());
        return int(m_alwaysYes ? QMessageBox::Yes : QMessageBox::No);
    });
}

void tst_FindReplace::cleanup()
{
    // setHandler() is static and the handler captures this, so it has to be taken out before the
    // test object goes.
    UserPrompt::setHandler({});
    m_view.reset();
}

FindReplace *tst_FindReplace::openDialog()
{
    m_view->findReplace();
    // A closed dialog is deleted only once events are processed, so it may still be among the
    // children. The last child found is the newest, because children are kept in the order they
    // were added. The list is empty when the view refuses to open a dialog.
    const QList<FindReplace *> dialogs = m_view->findChildren<FindReplace *>();
    return dialogs.isEmpty() ? nullptr : dialogs.constLast();
}

void tst_FindReplace::click(FindReplace *dialog, const char *button)
{
    auto *pushButton = dialog->findChild<QPushButton *>(button);
    // A failure here ends the helper only; the calling test continues with the button not pressed.
    QVERIFY(pushButton);
    // mouseClick() delivers its events directly, so the button's work is done when it returns.
    // What is deferred, such as deleting a closed dialog, still waits for the event loop.
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

void tst_FindReplace::fill(FindReplace *dialog, const QString &find, const QString &replace,
                           bool caseSensitive)
{
    // The dialog must not be null and must have fields under these three object names, because the
    // results are used at once.
    dialog->findChild<QLineEdit *>("findLineEdit")->setText(find);
    dialog->findChild<QLineEdit *>("replaceLineEdit")->setText(replace);
    dialog->findChild<QCheckBox *>("caseCheckBox")->setChecked(caseSensitive);
}

void tst_FindReplace::findString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("start"); // of the selected match
    QTest::addColumn<QString>("selected");
    // clang-format off
    QTest::addRow("lower case finds a capital") << "x Foo foo" << "foo" << false << 2 << "Foo";
    // In "x Foo foo" the capital word starts at 2 and the lower-case one at 6, so the start tells
    // which of the two was found.
    QTest::addRow("case-sensitive skips it")    << "x Foo foo" << "foo" << true  << 6 << "foo";
    QTest::addRow("inside a word")              << "kfoo = 1"  << "foo" << true  << 1 << "foo";
    // The line break takes up one position: a is at 0, the break at 1 and b at 2. The search has
    // to go on into the second line.
    QTest::addRow("over a line break")          << "a\nb c"    << "b c" << false << 2 << "b c";
    // clang-format on
}

void tst_FindReplace::findString()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, caseSensitive);
    QFETCH(int, start);
    QFETCH(QString, selected);
    m_view->setFullText(text, true);
    FindReplace *dialog = openDialog();
    QVERIFY(dialog);
    fill(dialog, query, QString(), caseSensitive);
    click(dialog, "findPushButton");
    // A match is shown as the editor's selection, so the cursor tells both the text found and
    // where it starts.
    const QTextCursor cursor = m_view->mainEditor->textCursor();
    QCOMPARE(cursor.selectedText(), selected);
    QCOMPARE(cursor.selectionStart(), start);
    QVERIFY(m_prompts.isEmpty());
}

void tst_FindReplace::notFoundAsksToStartFromTheTop()
{
    m_view->setFullText("a foo b", true);
    QTextCursor cursor = m_view->mainEditor->textCursor();
    // Position 4 lies inside foo, which spans 2 to 5, so no whole match is left ahead although the
    // text holds one.
    cursor.setPosition(4);
    m_view->mainEditor->setTextCursor(cursor);
    m_view->findString("foo");
    QCOMPARE(m_prompts.size(), 1);
    const PromptRequest &question = m_prompts.constFirst();
    QCOMPARE(question.kind, PromptRequest::Question);
    QCOMPARE(question.title, QString("Tonelith"));
    QCOMPARE(question.text, notFoundText);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    // No: nothing more happens.
    QCOMPARE(m_view->mainEditor->textCursor().position(), 4);
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());
}

void tst_FindReplace::notFoundAndYesGoesOnFromTheTop()
{
    m_view->setFullText("a foo b", true);
    // Nothing is left to find from the end, so the first pass fails and asks. Yes moves the search
    // to the top, where foo starts at 2.
    m_view->mainEditor->moveCursor(QTextCursor::End);
    m_answers = {QMessageBox::Yes};
    m_view->findString("foo");
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_view->mainEditor->textCursor().selectionStart(), 2);
    QCOMPARE(m_view->mainEditor->textCursor().selectedText(), QString("foo"));

    // A text that is nowhere asks again after each Yes, until No.
    m_prompts.clear();
    // Three failed passes use up the three answers: one from the cursor, then one from the top
    // after each Yes.
    m_answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
    m_view->findString("absent");
    QCOMPARE(m_prompts.size(), 3);
}

void tst_FindReplace::findAgainBeforeAnyDialogAsks()
{
    m_view->setFullText("foo", true);
    // Without an argument findString() takes the view's last find text. A new view has not been
    // given one, so the foo in the text is not selected.
    m_view->findString();
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.constFirst().text, notFoundText);
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());
}

void tst_FindReplace::emptyFindTextTerminates()
{
    // An empty text matches nowhere: even a user who always answers Yes is asked only once.
    m_view->setFullText("foo foo", true);
    m_view->mainEditor->moveCursor(QTextCursor::End);
    m_alwaysYes = true;
    m_view->findString();
    QCOMPARE(m_prompts.size(), 1);
    // Position 0 shows that the Yes was obeyed and the cursor went to the top; the single prompt
    // shows that no second question followed.
    QCOMPARE(m_view->mainEditor->textCursor().position(), 0);
    QVERIFY(!m_view->mainEditor->textCursor().hasSelection());

    // "Replace" with an empty find field inserts nothing.
    m_prompts.clear();
    FindReplace *dialog = openDialog();
    QVERIFY(dialog);
    fill(dialog, QString(), "bar", false);
    click(dialog, "replacePushButton");
    QCOMPARE(m_view->mainEditor->toPlainText(), QString("foo foo"));
    // m_alwaysYes is still set, so this would run on to the handler's limit if the empty text were
    // searched for again after each Yes.
    QCOMPARE(m_prompts.size(), 1);
}

void tst_FindReplace::splitViewDoesNotSearch()
{
    m_view->setFullText("<CsoundSynthesizer>\n<CsInstruments>\nfoo\n</CsInstruments>\n"
                        "</CsoundSynthesizer>\n",
                        true);
    m_view->setViewMode(6);
    // Each ignoreMessage() covers one message, so it is announced again before the second call.
    // The text has to match exactly, as no pattern is used.
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view.");
    m_view->findString("foo");
    QTest::ignoreMessage(QtDebugMsg, "Not implemented for split view.");
    m_view->findReplace();
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(m_view->findChildren<FindReplace *>().isEmpty());
}

void tst_FindReplace::dialogForm()
{
    FindReplace *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Not modal, so the editor can be used while the dialog stays open.
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QString("Find and Replace"));
    const QList<std::pair<const char *, QString>> buttons = {
        {"findPushButton", "Find next"},
        {"replacePushButton", "Replace"},
        {"replaceAllPushButton", "Replace all"},
        {"closePushButton", "Close"}};
    for (const auto &[name, text] : buttons) {
        auto *button = dialog->findChild<QPushButton *>(name);
        // QVERIFY2 prints the object name, as the same line serves four buttons.
        QVERIFY2(button, name);
        QCOMPARE(button->text(), text);
    }
    QCOMPARE(dialog->findChild<QCheckBox *>("caseCheckBox")->text(), QString("Case Sensitive"));
    QVERIFY(dialog->findChild<QLineEdit *>("replaceLineEdit")->minimumWidth() >= 320);

    // A QPointer turns null when its object is deleted. Deletion waits for the event loop, hence
    // QTRY_VERIFY, which processes events while it waits.
    QPointer<FindReplace> guard(dialog);
    click(dialog, "closePushButton");
    QTRY_VERIFY(guard.isNull()); // a closed dialog goes: a new one is made each time
}

void tst_FindReplace::dialogPresets_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("findField");
    // clang-format off
    QTest::addRow("one word selected")  << 4 << 10 << "oscili";
    // The text is "aa1 oscili 1, 2", with oscili from 4 to 10. Selecting 0 to 10 takes in aa1 as
    // well, and 4 to 7 gives just osc: neither is exactly one word, so the earlier find text
    // stays.
    QTest::addRow("two words selected") << 0 << 10 << "previous";
    QTest::addRow("part of a word")     << 4 << 7  << "previous";
    QTest::addRow("nothing selected")   << 5 << 5  << "previous";
    // clang-format on
}

void tst_FindReplace::dialogPresets()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, findField);
    m_view->setFullText("aa1 oscili 1, 2", true);
    // The previous dialog's find text.
    FindReplace *first = openDialog();
    // The text does not hold "previous", so this search fails and asks; the question is dropped by
    // the clear() below. The click is there to store the three fields in the view.
    fill(first, "previous", "with", true);
    click(first, "findPushButton");
    first->close();
    m_prompts.clear();

    QTextCursor cursor(m_view->mainEditor->document());
    // The first call puts both ends of the selection at from, the second moves only the position.
    // Equal values leave the selection empty.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    m_view->mainEditor->setTextCursor(cursor);
    FindReplace *dialog = openDialog();
    QVERIFY(dialog && dialog != first);
    QCOMPARE(dialog->findChild<QLineEdit *>("findLineEdit")->text(), findField);
    QCOMPARE(dialog->findChild<QLineEdit *>("replaceLineEdit")->text(), QString("with"));
    QVERIFY(dialog->findChild<QCheckBox *>("caseCheckBox")->isChecked());
    // No button was pressed in the second dialog: opening it is enough to make the selected word
    // the view's find text.
    QCOMPARE(m_view->getLastSearch(), findField);
}

void tst_FindReplace::findNextStoresTheFields()
{
    m_view->setFullText("one two", true);
    FindReplace *dialog = openDialog();
    fill(dialog, "two", "three", true);
    click(dialog, "findPushButton");
    QCOMPARE(m_view->getLastSearch(), QString("two"));
    QCOMPARE(m_view->getLastReplace(), QString("three"));
    QVERIFY(m_view->isFindCaseSensitive());
    QCOMPARE(m_view->mainEditor->textCursor().selectedText(), QString("two"));
    // Find again, as the main window's action does it, answers No at the end.
    m_view->findString();
    // The search goes on behind the selected "two", finds no other and asks; the default answer No
    // ends it after one prompt.
    QCOMPARE(m_prompts.size(), 1);
}

void tst_FindReplace::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<int>("selectionStartAfter");
    // clang-format off
    // The first click finds the first match, the second replaces it and finds the next.
    QTest::addRow("exact match replaced")
        << "foo foo" << false << "bar foo" << "foo" << 4;
    // The search ignores case and selects Foo, but the second click replaces only a selection
    // equal to the find text. It leaves Foo alone and moves on to the foo at 4.
    QTest::addRow("capital found but not replaced")
        << "Foo foo" << false << "Foo foo" << "foo" << 4;
    // clang-format on
}

void tst_FindReplace::replace()
{
    QFETCH(QString, text);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, expected);
    QFETCH(QString, selectedAfter);
    QFETCH(int, selectionStartAfter);
    m_view->setFullText(text, true);
    // Both flags, the document's and the view's, are cleared after the text is set, so the last
    // check reflects the clicks alone.
    m_view->mainEditor->document()->setModified(false); // as after loading
    m_view->setModified(false);
    FindReplace *dialog = openDialog();
    fill(dialog, "foo", "bar", caseSensitive);
    click(dialog, "replacePushButton"); // nothing selected yet: finds the first
    QCOMPARE(m_view->mainEditor->toPlainText(), text);
    click(dialog, "replacePushButton");
    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    QCOMPARE(m_view->mainEditor->textCursor().selectedText(), selectedAfter);
    QCOMPARE(m_view->mainEditor->textCursor().selectionStart(), selectionStartAfter);
    QVERIFY(m_prompts.isEmpty());
    // A replacement is an edit of the document.
    QCOMPARE(m_view->isModified(), expected != text);
}

void tst_FindReplace::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    // clang-format off
    QTest::addRow("3 occurrences")
        << "foo a foo b foo" << 0  << false << "bar a bar b bar" << 3;
    // In this text of 15 characters, 3 is just behind the first foo and 15 the very end. Going on
    // from there without returning to the top would replace 2 and 0 matches.
    QTest::addRow("cursor inside: the whole text")
        << "foo a foo b foo" << 3  << false << "bar a bar b bar" << 3;
    QTest::addRow("cursor at the end: the whole text")
        << "foo a foo b foo" << 15 << false << "bar a bar b bar" << 3;
    // Unlike a single Replace, which leaves a match that differs in case, this also turns Foo into
    // bar.
    QTest::addRow("any case")
        << "foo Foo foo"     << 0  << false << "bar bar bar"     << 3;
    QTest::addRow("case-sensitive skips capitals")
        << "foo Foo foo"     << 0  << true  << "bar Foo bar"     << 2;
    QTest::addRow("nothing to replace")
        << "abc"             << 0  << false << "abc"             << 0;
    // clang-format on
}

// Every match of the whole text replaced once, wherever the cursor stands, with no question
// asked; the count reported; one undo step brings the text back.
void tst_FindReplace::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, expected);
    QFETCH(int, count);
    m_view->setFullText(text, true);
    QTextCursor textCursor = m_view->mainEditor->textCursor();
    textCursor.setPosition(cursor);
    m_view->mainEditor->setTextCursor(textCursor);
    // The dialog closes itself and is deleted during the test, which a plain pointer would not
    // show.
    QPointer<FindReplace> dialog = openDialog();
    QVERIFY(dialog);
    fill(dialog, "foo", "bar", caseSensitive);
    m_alwaysYes = true; // a question would be answered: none may come
    click(dialog, "replaceAllPushButton");

    QCOMPARE(m_view->mainEditor->toPlainText(), expected);
    // The report is the one prompt allowed: a question would be answered Yes and raise the count
    // to 2 or more.
    QCOMPARE(m_prompts.size(), 1);
    const PromptRequest &report = m_prompts.constLast();
    QCOMPARE(report.kind, PromptRequest::Information);
    QCOMPARE(report.title, QString("Tonelith"));
    QCOMPARE(report.text, QString("String replaced %1 times").arg(count));
    QTRY_VERIFY(dialog.isNull()); // closed
    QCOMPARE(m_view->getLastReplace(), QString("bar"));
    // With no match there is no replacement to undo. Otherwise a single undo() has to bring back
    // the full text, so the replacements must form one undo step.
    if (count > 0) {
        m_view->mainEditor->undo();
        QCOMPARE(m_view->mainEditor->toPlainText(), text);
    }
}

// A replacement that holds the find text is not searched again.
void tst_FindReplace::replaceAllOnceEach()
{
    m_view->setFullText("kr = 10\nkr2 = kr", true);
    m_view->mainEditor->moveCursor(QTextCursor::End);
    QPointer<FindReplace> dialog = openDialog();
    // kr matches three times: the first word, the start of kr2 and the last word. As kkr holds kr
    // itself, a search resumed inside the inserted text would match there again without end; it
    // has to go on behind it.
    fill(dialog, "kr", "kkr", true);
    click(dialog, "replaceAllPushButton");
    QCOMPARE(m_view->mainEditor->toPlainText(), QString("kkr = 10\nkkr2 = kkr"));
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.constFirst().text, QString("String replaced 3 times"));
}

void tst_FindReplace::replaceAllWithAnEmptyFindText()
{
    m_view->setFullText("foo foo", true);
    QPointer<FindReplace> dialog = openDialog();
    fill(dialog, QString(), "bar", false);
    m_alwaysYes = true;
    click(dialog, "replaceAllPushButton");
    QCOMPARE(m_view->mainEditor->toPlainText(), QString("foo foo"));
    QCOMPARE(m_prompts.size(), 1);
    // An empty find text still ends with the usual report and a closed dialog, with a count of 0
    // and no question before it.
    QCOMPARE(m_prompts.constFirst().kind, PromptRequest::Information);
    QCOMPARE(m_prompts.constFirst().text, QString("String replaced 0 times"));
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(m_view->getLastSearch(), QString());
}

void tst_FindReplace::dialogIsTranslatable()
{
    FindReplace *dialog = openDialog();
    auto *button = dialog->findChild<QPushButton *>("findPushButton");
    // The label is overwritten first, so finding "Find next" again proves that the event set it.
    // sendEvent() delivers at once, so no waiting is needed, and the English text comes back
    // because the test installs no translator.
    button->setText("changed");
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(dialog, &change);
    QCOMPARE(button->text(), QString("Find next"));
}

// The generated main() creates the QApplication that the view and its dialogs need before init()
// builds the first widget.
QTEST_MAIN(tst_FindReplace)
#include "tst_findreplace.moc"
