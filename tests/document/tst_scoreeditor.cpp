/*
 * Tests a score editor that holds an event sheet of cells and a plain text editor and shows one of
 * them at a time. Each test gets a new editor from init(), puts text in through setPlainText() and
 * compares what getPlainText() returns, looking into the children through sheet() and
 * textEditor(). The editor starts with the sheet; setMode(0) turns to the text and setMode(1)
 * back, and getPlainText() then reads the child in view.
 */
#include "document/scoreeditor.h"

#include "document/eventsheet.h"
#include "document/texteditor.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLayout>
#include <QSignalSpy>
#include <QTableWidgetItem>
#include <QTest>
#include <QTextCursor>

#include <memory>

class tst_ScoreEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction();
    void sheetRoundTrip_data();
    void sheetRoundTrip();
    void shorterScoreLeavesNoTrailingLines();
    void selectionIsTheWholeSheet();
    void fontPointSize_data();
    void fontPointSize();
    void textChangedFollowsTheSheet();
    void copyAndCut();
    void undoRedo();
    void textMode();
    void textModeKeepsSpecialCharacters();
    void invalidModeChangesNothing();
    void tabWidthAndWrapReachTheTextEditor();

private:
    // findChild() gives null when there is no such child. construction() checks both pointers; the
    // other tests use them without a check.
    EventSheet *sheet() const { return m_editor->findChild<EventSheet *>(); }
    TextEditor *textEditor() const { return m_editor->findChild<TextEditor *>(); }

    // Made anew by init() before each test function and each data row, so no text, mode or undo
    // history carries over.
    std::unique_ptr<ScoreEditor> m_editor;
};

void tst_ScoreEditor::init()
{
    m_editor = std::make_unique<ScoreEditor>();
}

void tst_ScoreEditor::cleanup()
{
    m_editor.reset();
}

void tst_ScoreEditor::construction()
{
    QVERIFY(sheet());
    QVERIFY(textEditor());
    // isHidden() is asked because the editor itself is not shown: isVisible() would be false for
    // both children.
    QVERIFY(!sheet()->isHidden());
    QVERIFY(textEditor()->isHidden());
    QCOMPARE(m_editor->focusProxy(), sheet());
    QCOMPARE(m_editor->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(m_editor->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(m_editor->layout()->contentsMargins(), QMargins(5, 5, 5, 5));
    QCOMPARE(m_editor->layout()->indexOf(textEditor()), 0);
    QCOMPARE(m_editor->layout()->indexOf(sheet()), 1);
    // The ten empty rows of a new sheet add no lines to the score.
    QCOMPARE(m_editor->getPlainText(), QString());
}

void tst_ScoreEditor::sheetRoundTrip_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("expected");
    // clang-format off
    // Unchanged lines are written back as they stood: no blank added, "i1" stays "i1".
    QTest::addRow("one note") << "i 1 0 1 440" << "i 1 0 1 440";
    QTest::addRow("three lines") << "i1 0 1\ni2 1 1\ne" << "i1 0 1\ni2 1 1\ne";
    QTest::addRow("section text") << "\n; melody\nf 1 0 8192 10 1\ni 1 0 2 \"a b.wav\" ; voice\n"
        << "\n; melody\nf 1 0 8192 10 1\ni 1 0 2 \"a b.wav\" ; voice\n";
    // Twelve lines against the ten rows of a new sheet: the sheet has to grow by two, and no line
    // may be lost.
    QTest::addRow("more lines than rows") << "i 1 0 1\ni 1 1 1\ni 1 2 1\ni 1 3 1\ni 1 4 1\n"
                                             "i 1 5 1\ni 1 6 1\ni 1 7 1\ni 1 8 1\ni 1 9 1\n"
                                             "i 1 10 1\ne"
        << "i 1 0 1\ni 1 1 1\ni 1 2 1\ni 1 3 1\ni 1 4 1\ni 1 5 1\ni 1 6 1\n"
           "i 1 7 1\ni 1 8 1\ni 1 9 1\ni 1 10 1\ne";
    QTest::addRow("empty") << "" << "";
    QTest::addRow("leading blanks and f1") << "  f1 0 8 10 1\t\n" << "  f1 0 8 10 1\t\n";
    // clang-format on
}

void tst_ScoreEditor::sheetRoundTrip()
{
    QFETCH(QString, score);
    QFETCH(QString, expected);
    m_editor->setPlainText(score);
    QCOMPARE(m_editor->getPlainText(), expected);
    QVERIFY(sheet()->rowCount() >= 10);

    // Loading what was written gives it back unchanged: a save and a reload do not grow it.
    m_editor->setPlainText(expected);
    QCOMPARE(m_editor->getPlainText(), expected);
}

void tst_ScoreEditor::shorterScoreLeavesNoTrailingLines()
{
    // Three lines in ten rows: the seven empty rows must not come back as line ends after the
    // third line.
    m_editor->setPlainText("i 1 0 1\ni 2 0 1\ni 3 0 1");
    QCOMPARE(sheet()->rowCount(), 10);
    QCOMPARE(m_editor->getPlainText(), QString("i 1 0 1\ni 2 0 1\ni 3 0 1"));

    // After a longer score the sheet keeps its rows; the empty ones are not written.
    m_editor->setPlainText(QString("i 1 0 1\n").repeated(14) + "e");
    QCOMPARE(sheet()->rowCount(), 15);
    m_editor->setPlainText("i 9 0 1");
    // One line now fills row 0 and 14 rows stay empty; rows are not taken away.
    QCOMPARE(sheet()->rowCount(), 15);
    QCOMPARE(m_editor->getPlainText(), QString("i 9 0 1"));
}

void tst_ScoreEditor::selectionIsTheWholeSheet()
{
    m_editor->setPlainText("i 1 0 1\ni 2 0 1");
    // One cell is selected, yet getSelection() returns both lines: in the sheet mode the cell
    // selection plays no part in it.
    sheet()->selectionModel()->select(sheet()->model()->index(1, 1), QItemSelectionModel::Select);
    QCOMPARE(m_editor->getSelection(), m_editor->getPlainText());
}

void tst_ScoreEditor::fontPointSize_data()
{
    QTest::addColumn<float>("size");
    QTest::addColumn<int>("expected");
    // The sheet's font is two points smaller than the size asked for, and the fraction is dropped:
    // 12.9 gives 10, where rounding would give 11.
    QTest::addRow("12") << 12.0f << 10;
    QTest::addRow("12.9 truncated") << 12.9f << 10;
    QTest::addRow("20") << 20.0f << 18;
}

void tst_ScoreEditor::fontPointSize()
{
    QFETCH(float, size);
    QFETCH(int, expected);
    m_editor->setFontPointSize(size);
    QCOMPARE(sheet()->font().pointSize(), expected);
    QCOMPARE(sheet()->font().family(), textEditor()->font().family());

    // Too small for a font: the sheet keeps the one it has.
    m_editor->setFontPointSize(2.5f);
    // 2.5 less two points leaves 0 as a whole number, which is no valid point size, so the size
    // set above must still be there.
    QCOMPARE(sheet()->font().pointSize(), expected);
}

void tst_ScoreEditor::textChangedFollowsTheSheet()
{
    QSignalSpy changed(m_editor.get(), &ScoreEditor::textChanged);
    m_editor->setPlainText("i 1 0 1");
    QCOMPARE(changed.size(), 1);
    sheet()->item(0, 3)->setText("2");
    QCOMPARE(changed.size(), 2);
    // An edited row is written from its cells with a blank after each, hence the blank at the end.
    QCOMPARE(m_editor->getPlainText(), QString("i 1 0 2 "));
}

void tst_ScoreEditor::copyAndCut()
{
    m_editor->setPlainText("i 1 0 1 440");
    // Selects the cell "440" alone, the fifth field of row 0.
    sheet()->selectionModel()->select(sheet()->model()->index(0, 4), QItemSelectionModel::Select);
    m_editor->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("440 "));
    QCOMPARE(m_editor->getPlainText(), QString("i 1 0 1 440"));

    QSignalSpy changed(m_editor.get(), &ScoreEditor::textChanged);
    m_editor->cut();
    QCOMPARE(m_editor->getPlainText(), QString("i 1 0 1 "));
    QVERIFY(changed.size() >= 1);

    m_editor->undo();
    QCOMPARE(sheet()->item(0, 4)->text(), QString("440"));

    // select() with the Select flag adds to what is selected; without clearing, cell (0, 4) would
    // still be selected at the paste.
    sheet()->clearSelection();
    sheet()->selectionModel()->select(sheet()->model()->index(2, 0), QItemSelectionModel::Select);
    m_editor->paste();
    // The cut text is still in the clipboard and lands in row 2. Row 1 is empty but lies before a
    // filled row, so it is written as an empty line. value() gives an empty string when there are
    // fewer parts, so a missing row fails the comparison instead of stopping the run.
    QCOMPARE(m_editor->getPlainText().split('\n').value(2), QString("440 "));
}

void tst_ScoreEditor::undoRedo()
{
    m_editor->setPlainText("i 1 0 1");
    sheet()->item(0, 1)->setText("2");
    // Made after the edit of the cell, so that it counts the undo and the redo alone.
    QSignalSpy changed(m_editor.get(), &ScoreEditor::textChanged);
    m_editor->undo();
    QCOMPARE(sheet()->item(0, 1)->text(), QString("1"));
    m_editor->redo();
    QCOMPARE(sheet()->item(0, 1)->text(), QString("2"));
    // Undo and redo are edits of the score: the document must learn of them.
    QCOMPARE(changed.size(), 2);

    m_editor->setModified(false); // marked unmodified (a save): the history stays
    // The cell stands at "2" after the redo, so this undo reaches "1" only if setModified(false)
    // left the history alone.
    m_editor->undo();
    QCOMPARE(sheet()->item(0, 1)->text(), QString("1"));
}

void tst_ScoreEditor::textMode()
{
    m_editor->setPlainText("i 1 0 1");
    m_editor->setMode(0);
    QVERIFY(!textEditor()->isHidden());
    QVERIFY(sheet()->isHidden());
    QCOMPARE(m_editor->focusProxy(), textEditor());
    // No text moves between the children.
    QCOMPARE(m_editor->getPlainText(), QString());

    QSignalSpy changed(m_editor.get(), &ScoreEditor::textChanged);
    m_editor->setPlainText("i1 0 1\ni2 0 1");
    QVERIFY(changed.size() >= 1);
    QCOMPARE(m_editor->getPlainText(), QString("i1 0 1\ni2 0 1"));
    // The text went to the text editor only; the sheet still has its first score, here written
    // from the cells.
    QCOMPARE(sheet()->getPlainText(false), QString("i 1 0 1 "));

    QTextCursor cursor = textEditor()->textCursor();
    // Positions count the line break as one character: 3 is the "0" of the first line and 11 the
    // blank after the "0" of the second, so eight characters are selected.
    cursor.setPosition(3);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    textEditor()->setTextCursor(cursor);
    QCOMPARE(m_editor->getSelection(), QString("0 1\ni2 0"));

    m_editor->setFontPointSize(15);
    // The text editor takes 15 as it is, without the two points taken off for the sheet.
    QCOMPARE(textEditor()->font().pointSizeF(), 15.0);

    m_editor->setMode(1);
    QVERIFY(!sheet()->isHidden());
    // The sheet's line was not edited, so it comes back as loaded, without a blank at the end.
    QCOMPARE(m_editor->getPlainText(), QString("i 1 0 1"));
}

void tst_ScoreEditor::textModeKeepsSpecialCharacters()
{
    // A non-breaking space and a line separator in a score string are the file's own bytes:
    // the text mode gives them back as they came, as the other section editors do.
    m_editor->setMode(0);
    const QString score = QString("i1 0 1 \"a\u00a0b\u2028c\"\ne");
    m_editor->setPlainText(score);
    // QTextDocument::toPlainText() turns a non-breaking space into a blank and U+2028 into a line
    // feed, so getPlainText() has to take the text in another way to pass.
    QCOMPARE(m_editor->getPlainText(), score);

    QTextCursor cursor = textEditor()->textCursor();
    cursor.select(QTextCursor::Document);
    textEditor()->setTextCursor(cursor);
    // A selection is "\n" text: the separators of the cursor become line feeds.
    QCOMPARE(m_editor->getSelection(), QString("i1 0 1 \"a\u00a0b\nc\"\ne"));
}

void tst_ScoreEditor::invalidModeChangesNothing()
{
    // Only 0 and 1 are modes; a value above or below them leaves the shown child and the focus
    // proxy as they were.
    m_editor->setMode(2);
    m_editor->setMode(-1);
    QVERIFY(!sheet()->isHidden());
    QVERIFY(textEditor()->isHidden());
    QCOMPARE(m_editor->focusProxy(), sheet());
}

void tst_ScoreEditor::tabWidthAndWrapReachTheTextEditor()
{
    // The sheet is in view here, so the settings must reach the text editor while it is hidden.
    m_editor->setTabStopWidth(24);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QCOMPARE(textEditor()->tabStopDistance(), 24.0);
    QCOMPARE(textEditor()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// Runs the private slots in the order of their declaration. The moc file is included below because
// the Q_OBJECT class stands in a source file.
QTEST_MAIN(tst_ScoreEditor)
#include "tst_scoreeditor.moc"
