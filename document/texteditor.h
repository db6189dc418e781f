#pragma once

#include "base/pasteguarded.h"

#include <QPlainTextEdit>
#include <QString>

class QKeyEvent;
class QMouseEvent;
class QTextCursor;

/// The editor's text as it was given: like toPlainText(), but non-breaking spaces and line
/// separators stay what they are. GUI thread.
QString plainTextOf(const QPlainTextEdit *editor);
/// plainTextOf() of an editor whose document's raw text (toRawText()) is `raw`. Any thread.
QString plainTextFromRaw(QString raw);
/// A cursor's selection as "\n" text (the cursor holds paragraph and line separators). GUI thread.
QString plainSelection(const QTextCursor &cursor);

/// The plain-text editor of every section editor. It turns Tab, Backtab, Return, the arrows,
/// Escape, a comma followed by a blank and the mouse release into signals, so that the view
/// can run parameter mode, indentation and error unmarking without handling key events.
/// Pasted and dropped content always arrives as plain text; an empty or absent clipboard
/// pastes nothing. GUI thread only.
class TextEditor : public PasteGuarded<QPlainTextEdit>
{
    Q_OBJECT
public:
    explicit TextEditor(QWidget *parent = nullptr);

    /// Tab and Backtab ask the view to indent and unindent (set on the main editor only).
    bool tabIndents = false;
    /// Parameter mode: Tab and Backtab move between an opcode's parameters.
    bool parameterMode = false;
    /// The previous key pressed was a comma.
    bool commaTyped = false;
    /// Qt key code of the most recent key press; read by the view's completion.
    int lastKey = 0;

signals:
    /// A comma directly followed by a blank was typed.
    void showParameterInfo();
    void escapePressed();
    /// Return or Enter, before the line break is inserted.
    void enterPressed();
    /// Left, Up, Right or Down, after the cursor moved.
    void arrowPressed();
    /// Tab in parameter mode (no tab is inserted).
    void tabPressed();
    /// Backtab in parameter mode.
    void backtabPressed();
    /// Return or Enter, after the line break is inserted.
    void newLine();
    /// Tab with tab indentation on.
    void requestIndent();
    /// Backtab with tab indentation on.
    void requestUnindent();
    /// A mouse release in parameter mode: a click ends parameter mode.
    void requestParameterModeExit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
