#pragma once

#include <QWidget>

#include <memory>

class DocumentView;
class OpEntryParser;

namespace Ui {
class LiveCodeEditor;
}

/// The code pad: a scratch editor view with line numbers under a mode selector. In Csound mode
/// its text is orchestra code and score events without section tags, and is coloured so; in
/// Python mode it is coloured as Python. It evaluates nothing itself: "Evaluate Selection" hands
/// the text on through evaluate(), and the main window decides by the mode what to do with it
/// (Csound mode: orchestra code or score events for the running performance; Python mode: nothing).
/// GUI thread only.
class LiveCodeEditor : public QWidget
{
    Q_OBJECT
public:
    /// `parser` is the program's opcode catalogue (not owned).
    LiveCodeEditor(QWidget *parent, OpEntryParser *parser);
    ~LiveCodeEditor() override;

    /// The pad's editor view (the dock's focus proxy).
    DocumentView *getDocumentView() const { return documentView; }

public slots:
    /// Csound mode (true) shows "Csound Mode"; Python mode leaves the selector empty.
    void setCsdMode(bool csdMode);
    /// The selector's index changed: 0 is Csound mode, anything else (-1: no entry) Python
    /// mode; the view's document kind follows and enableCsdMode() reports it.
    void modeChanged(int index);
    /// Passes the view's code on as evaluate().
    void evaluateSlot(QString code);
    /// Colours the pad's score events in Csound mode (otherwise only their comments), as
    /// the documents' scores; re-colours the pad when this changes.
    void enableScoreSyntaxHighlighting(bool on);

signals:
    void evaluate(QString code);
    void enableCsdMode(bool enable);

protected:
    void changeEvent(QEvent *event) override;

private:
    std::unique_ptr<Ui::LiveCodeEditor> m_ui;
    DocumentView *documentView = nullptr;
};
