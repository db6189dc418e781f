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
    /// getPlainText() as a document's score section holds it: ending in a line feed, a blank
    /// last line (the sheet's empty last row) written as none.
    QString getSectionText();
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
    /// Emits textChanged(); follows every change in either child.
    void modified();
    /// false: the score as it stands is the unmodified one, which an undo or a redo may come
    /// back to (the histories stay); true: modified until the next setModified(false).
    void setModified(bool modified);

public:
    /// Whether the score of the current child differs from the one last marked unmodified:
    /// the text editor's document says so (mode 0), or the sheet's section text is another
    /// (mode 1).
    bool isModified() const;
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
    QString m_unmodifiedSheetText; // the sheet's section text when last marked unmodified
    bool m_sheetModified = false;  // the sheet's section text is not m_unmodifiedSheetText
    bool m_forcedModified = false; // setModified(true) and no setModified(false) since
    TextEditor *textEditor = nullptr;
    EventSheet *sheet = nullptr;
};
