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
class QFocusEvent;
class QKeyEvent;
class QTextCharFormat;

/// Read-only view of Csound's messages. Colours each completed line (beat reports, warnings,
/// errors), collects the line numbers of compile errors for the editor's error marks and
/// forwards the keys typed into it as keyPressed/keyReleased. Lines are made as a terminal
/// shows them (BoundedLines: a "\r" brings the line back to its start, to be written over).
/// A line is shown as it comes: while it has no end, no more than BoundedLines::maxLineBytes
/// of it with a note of its size so far, so that a message costs the same however long its
/// line has grown; once ended, whole, up to BoundedLines::maxShownLineBytes (a longer one is
/// cut there and says its full size). GUI thread only; messages from other threads arrive
/// through queued signals.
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
    /// Line numbers taken from error messages since the last reset (0 when unreadable): lines
    /// of the file Csound was given, none of a file it included.
    QList<int> errorLines;
    /// One entry per errorLines entry: the error text, or "Error".
    QStringList errorTexts;

public slots:
    /// Adds Csound text. Text is held until a message brings a line feed, and shown meanwhile
    /// as it stands, uncoloured, from the next turn of the event loop; then the held text is
    /// classified, coloured and shown in its place at once. GUI thread.
    virtual void appendMessage(QString msg);
    /// Adds messages as appendMessage adds each, in one edit of the text shown: the text is
    /// laid out, and the view scrolled, once for them all. GUI thread.
    void appendMessages(const QStringList &messages);
    /// Clears the shown text and both error lists; text still held is kept, and shown again
    /// with the next message (or a show already queued). GUI thread.
    void reset();

signals:
    /// A key typed into the console: the character's Latin-1 code as a signed byte
    /// (128..255 arrive as -128..-1, beyond Latin-1 as 0), or the key code for keys
    /// without text.
    void keyPressed(int key);
    /// A key let go; also each key still down when the console loses the keyboard (its
    /// release then goes to another widget, and Csound's sensekey would hold it down).
    void keyReleased(int key);
    /// Every message passed to appendMessage, as the console reads it (a parser error's
    /// message without the line feeds that would split its line), so that a copy made into
    /// lines with BoundedLines holds the lines the console shows.
    void logMessage(QString msg);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QList<int> m_keysDown; // the codes of the keys pressed here and not yet let go
    // setColors and recolour but for the text shown.
    void applyColors(QColor textColor, QColor backgroundColor);
    // The colours of plain and of error lines now (stand-ins while setColors was not called).
    QColor plainTextColor() const;
    QColor alertTextColor() const;
    // Gives the shown text of each first colour the second.
    void recolourText(const QList<std::pair<QColor, QColor>> &changes);
    // Colours of the lines a message ended, in order; consecutive lines of one colour are one.
    using ColouredRuns = QList<std::pair<QString, QColor>>;
    // The colour of `text`, the lines one message ended; an error's line is added to the
    // error lists.
    QColor classify(const QString &text);
    // The files Csound names in `text` for the error line last added, while it waits for
    // them: a line in an included file leaves the error lists.
    void placeErrorLine(const QString &text);
    // Shows the held text as it stands (queued by appendMessage).
    void showHeldText();
    // Replaces the held text shown at the end of the document by `runs`, then the held text
    // `held` in `heldColour`, in one edit.
    void showText(const ColouredRuns &runs, const QString &held, const QColor &heldColour);

    // Members keep the names the engine and the preferences use for them.
    // Text since the last line feed: shown from heldTextStart on (uncoloured, or in the
    // colour of the lines it came with), and in its colours once a line feed arrives.
    BoundedLines pendingLine{BoundedLines::maxShownLineBytes};
    int heldTextStart = -1;      // where the held text shown begins in the document; -1: none
    bool heldTextQueued = false; // showHeldText is queued
    bool heldTextShown = true;   // the text shown from heldTextStart on is the held text
    QColor textColor;
    QColor backgroundColor;
    QColor warningColor;
    QColor errorColor;
    bool keyRepeatMode = false;
    QRegularExpression errorPattern;
    QRegularExpression syntaxErrorPattern;
    QRegularExpression headerInitErrorPattern;
    QRegularExpression fromFilePattern;
    // The error line last added waits for the files Csound names for it.
    bool lineAwaitsItsFile = false;
    QMutex consoleMutex; // held by appendMessage for its whole run
};
