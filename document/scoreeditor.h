#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

class EventSheet;
class TextEditor;

/// The editor of a document's score section: an event sheet (mode 1, the default) and a plain
/// text editor (mode 0) for the same section, of which one is shown. Text, font size, tab width,
/// line wrapping, the selection and the editing commands go to the child of the current mode;
/// each child keeps its own content. GUI thread only.
class ScoreEditor : public QWidget
{
    Q_OBJECT
public:
    /// Starts in mode 1: the sheet is shown and takes the focus.
    explicit ScoreEditor(QWidget *parent = nullptr);
    /// The event sheet of mode 1.
    EventSheet *getSheet() const { return sheet; }

public slots:
    /// Mode 1: empties the sheet and writes the text into it (one history step, textChanged()).
    /// Mode 0: the text editor's text.
    void setPlainText(const QString &text);
    /// The score text of the current child (the sheet writes unchanged lines as they stood).
    QString getPlainText();
    /// Mode 1: the whole sheet's text; mode 0: the text editor's selected text.
    QString getSelection();
    /// Mode 1: the sheet's font gets size - 2 points; mode 0: the text editor's font size.
    void setFontPointSize(float size);
    /// The text editor's tab stop distance, in pixels.
    void setTabStopWidth(int width);
    /// The text editor's line wrap mode.
    void setLineWrapMode(QPlainTextEdit::LineWrapMode mode);
    void cut();
    void copy();
    void paste();
    void undo();
    void redo();
    /// Leaves both children's undo histories as they are.
    void clearUndoRedoStacks();
    /// Emits textChanged(); follows every change in either child.
    void modified();
    /// 1 shows the sheet, 0 the text editor; any other value changes nothing. No text is
    /// carried from one child to the other.
    void setMode(int mode);
    /// The interpreter that runs the sheet's Python scripts.
    void setPythonExecutable(const QString &executable);

signals:
    /// The score changed in the sheet or in the text editor.
    void textChanged();
    /// One line of score text that the sheet sends to the performance.
    void sendEvent(QString event);

private:
    int mode = 1;
    TextEditor *textEditor = nullptr;
    EventSheet *sheet = nullptr;
};
