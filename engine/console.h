#pragma once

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

/// Read-only view of Csound's messages. Colours each completed line (beat reports, warnings,
/// errors), collects the line numbers of compile errors for the editor's error marks and
/// forwards the keys typed into it as keyPressed/keyReleased. GUI thread only; messages from
/// other threads arrive through queued signals.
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
    /// Adds Csound text. Text is held until a message brings a line feed; then the held
    /// text is classified, coloured and shown at once. GUI thread.
    virtual void appendMessage(QString msg);
    /// Clears the shown text and both error lists; text still held is kept. GUI thread.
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

    // Members keep the names the engine and the preferences use for them.
    QString pendingLine; // text after the last line feed, shown once a line feed arrives
    QColor textColor;
    QColor backgroundColor;
    QColor warningColor;
    QColor errorColor;
    bool keyRepeatMode = false;
    QRegularExpression errorPattern;
    QRegularExpression syntaxErrorPattern;
    QMutex consoleMutex; // held by appendMessage for its whole run
};
