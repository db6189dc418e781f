#pragma once

#include "base/boundedlines.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <utility>

class QContextMenuEvent;
class QFont;
class QKeyEvent;
class QTextCharFormat;

/// Read-only view of Csound's messages. Colours each completed line (beat reports, warnings,
/// errors), collects the line numbers of compile errors for the editor's error marks and
/// forwards the keys typed into it as keyPressed/keyReleased. A line is shown as it comes, and
/// no line longer than BoundedLines::maxLineBytes: a longer one is cut there and says its full
/// size, so that a message costs the same however long its line has grown. GUI thread only;
/// messages from other threads arrive through queued signals.
class Console : public QTextEdit
{
    Q_OBJECT
public:
    explicit Console(QWidget *parent = nullptr);
    ~Console() override;

    /// Sets the default font of the console's text document. GUI thread.
    virtual void setDefaultFont(QFont font);
    /// Sets the text and background colours, picks the warning and error colours that read
    /// well on that background, and clears the console (reset). GUI thread.
    virtual void setColors(QColor textColor, QColor backgroundColor);
    /// The colours as setColors sets them, but the shown text stays: its plain, warning and
    /// error lines take the new colours (a change of the colour theme). GUI thread.
    void recolour(QColor textColor, QColor backgroundColor);

    /// Moves the cursor to the end of the text, bringing the last line into view. GUI thread.
    void scrollToEnd();
    /// When true, auto-repeated key events are forwarded too. GUI thread.
    void setKeyRepeatMode(bool repeat);

    // Read by the engine after a compile (always the same length; paired by index).
    /// Line numbers taken from error messages since the last reset (0 when unreadable).
    QList<int> errorLines;
    /// One entry per errorLines entry: the error text, or "Error".
    QStringList errorTexts;

public slots:
    /// Adds Csound text. Text is held until a message brings a line feed, and shown meanwhile
    /// as it stands, uncoloured, from the next turn of the event loop; then the held text is
    /// classified, coloured and shown in its place at once. GUI thread.
    virtual void appendMessage(QString msg);
    /// Clears the shown text and both error lists; text still held is kept, and shown again
    /// with the next message (or a show already queued). GUI thread.
    void reset();

signals:
    /// A key typed into the console: the character's Latin-1 code as a signed byte
    /// (128..255 arrive as -128..-1, beyond Latin-1 as 0), or the key code for keys
    /// without text.
    void keyPressed(int key);
    void keyReleased(int key);
    /// Every message passed to appendMessage, as received.
    void logMessage(QString msg);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // setColors and recolour but for the text shown.
    void applyColors(QColor textColor, QColor backgroundColor);
    // The colours of plain and of error lines now (stand-ins while setColors was not called).
    QColor plainTextColor() const;
    QColor alertTextColor() const;
    // Gives the shown text of each first colour the second.
    void recolourText(const QList<std::pair<QColor, QColor>> &changes);
    // Shows the held text as it stands (queued by appendMessage).
    void showHeldText();
    // Replaces the held text shown at the end of the document by `text` in `format`, in one
    // edit: nothing (and no held text shown afterwards) when `held` is false.
    void replaceHeldText(const QString &text, const QTextCharFormat &format, bool held);

    // Members keep the names the engine and the preferences use for them.
    // Text since the last message that brought a line feed: shown uncoloured from
    // heldTextStart on, and in its colours once a line feed arrives.
    BoundedLines pendingLine;
    int heldTextStart = -1;      // where the held text shown begins in the document; -1: none
    bool heldTextQueued = false; // showHeldText is queued
    QColor textColor;
    QColor backgroundColor;
    QColor warningColor;
    QColor errorColor;
    bool keyRepeatMode = false;
    QRegularExpression errorPattern;
    QRegularExpression syntaxErrorPattern;
    QMutex consoleMutex; // held by appendMessage for its whole run
};
