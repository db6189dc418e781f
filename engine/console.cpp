#include "console.h"
#include "engine/enginelogging.h"

#include <QBrush>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPalette>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

// Beat reports, real-time events and evaluation results: fixed, does not follow the theme.
const QColor beatColor("#4040FF");

// The code a typed character reaches Csound with: its Latin-1 code as a signed byte
// (128..255 become -128..-1); a character beyond Latin-1 gives 0.
int characterCode(const QString &text)
{
    const char16_t code = text.at(0).unicode();
    if (code > 0xFF)
        return 0;
    return static_cast<int>(static_cast<signed char>(static_cast<unsigned char>(code)));
}

} // namespace

Console::Console(QWidget *parent)
    : QTextEdit(parent)
    , warningColor("orange")
    // After "error:" a run of full stops, then "line ".
    , errorPattern(QStringLiteral("^\\s*error:\\.+line\\ "))
    // The forms Csound 6 prints for errors found while parsing an orchestra. A parser
    // error arrives as "error: syntax error, ... (token "x")", " from file f.csd (1),"
    // and " line 12:\n >>> " (its line feeds dropped, since it holds "(token"); type
    // errors as "error:  error: opcode ... not found, line 13" or as
    // "error:  Variable 'a1' used before defined\nLine 12". The last "line N" of the
    // first line, or a "Line N" right on the next line, is the orchestra line.
    , syntaxErrorPattern(
          QStringLiteral("^\\s*error:(?:[^\\n]*\\bline:? |[^\\n]*\\n\\s*line:? )(\\d+)"),
          QRegularExpression::CaseInsensitiveOption)
    // An init error of the orchestra's header (instr 0) refuses the run's start:
    // "INIT ERROR in instr 0 (opcode ftgen.iS) line 10: ftgen error". Those of instruments
    // come while a performance runs, which they do not refuse.
    , headerInitErrorPattern(QStringLiteral("^\\s*INIT ERROR in instr 0\\b[^\\n]*?\\bline (\\d+)"))
    // Where Csound read a line, after or around its message: " from file inc.udo (2),
    // from file incl.csd (1),", the file holding the line first, then each file that
    // included it.
    , fromFilePattern(QStringLiteral(" from file [^\\n]*? \\(\\d+\\),"))
{
    setReadOnly(true);
    // Nothing is undone in a console: a history would keep every line, and every held line
    // shown and replaced, for the whole program's life.
    document()->setUndoRedoEnabled(false);
}

Console::~Console()
{
    // Receivers must not hear from a console that is half destroyed (the text document
    // goes after this destructor). destroyed() stays connected: Qt's style caches and
    // observers rely on it.
    disconnect(this, &Console::keyPressed, nullptr, nullptr);
    disconnect(this, &Console::keyReleased, nullptr, nullptr);
    disconnect(this, &Console::logMessage, nullptr, nullptr);
    disconnect(this, &QTextEdit::textChanged, nullptr, nullptr);
    disconnect(this, &QTextEdit::undoAvailable, nullptr, nullptr);
    disconnect(this, &QTextEdit::redoAvailable, nullptr, nullptr);
    disconnect(this, &QTextEdit::currentCharFormatChanged, nullptr, nullptr);
    disconnect(this, &QTextEdit::copyAvailable, nullptr, nullptr);
    disconnect(this, &QTextEdit::selectionChanged, nullptr, nullptr);
    disconnect(this, &QTextEdit::cursorPositionChanged, nullptr, nullptr);
}

void Console::setDefaultFont(QFont font)
{
    document()->setDefaultFont(font);
}

void Console::setColors(QColor textColor, QColor backgroundColor)
{
    applyColors(textColor, backgroundColor);
    reset();
}

void Console::recolour(QColor textColor, QColor backgroundColor)
{
    // The colours the shown text was given (appendMessage's, while none were set).
    const QColor formerText = plainTextColor();
    const QColor formerWarning = warningColor;
    const QColor formerError = alertTextColor();
    applyColors(textColor, backgroundColor);
    recolourText(
        {{formerText, textColor}, {formerWarning, warningColor}, {formerError, errorColor}});
}

void Console::applyColors(QColor textColor, QColor backgroundColor)
{
    QPalette colours = palette();
    colours.setBrush(QPalette::All, QPalette::Text, QBrush(textColor));
    colours.setBrush(QPalette::All, QPalette::Base, QBrush(backgroundColor));
    setPalette(colours);
    setStyleSheet(QString());

    this->textColor = textColor;
    this->backgroundColor = backgroundColor;
    if (textColor.lightness() < backgroundColor.lightness()) {
        // Dark text on a light ground: orange and light red would not read.
        warningColor = QColor("#AC7F00");
        errorColor = QColor("#AC0000");
    } else {
        warningColor = QColor("orange");
        errorColor = QColor("#FF4040");
    }
}

QColor Console::plainTextColor() const
{
    return textColor.isValid() ? textColor : palette().color(QPalette::Text);
}

QColor Console::alertTextColor() const
{
    if (errorColor.isValid())
        return errorColor;
    // A red that reads on the palette's base.
    return plainTextColor().lightness() < palette().color(QPalette::Base).lightness()
               ? QColor("#AC0000")
               : QColor("#FF4040");
}

void Console::recolourText(const QList<std::pair<QColor, QColor>> &changes)
{
    // The runs are found first and changed after: a change joins and splits the fragments
    // being walked.
    struct Run
    {
        int start;
        int length;
        QColor colour;
    };
    QList<Run> runs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor shown = fragment.charFormat().foreground().color();
            for (const auto &[from, to] : changes) {
                if (shown == from) {
                    if (from != to)
                        runs.append({fragment.position(), fragment.length(), to});
                    break;
                }
            }
        }
    }
    if (runs.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const Run &run : std::as_const(runs)) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(run.colour);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

void Console::scrollToEnd()
{
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

void Console::setKeyRepeatMode(bool repeat)
{
    keyRepeatMode = repeat;
}

void Console::appendMessage(QString msg)
{
    appendMessages(QStringList{msg});
}

void Console::appendMessages(const QStringList &messages)
{
    QMutexLocker locker(&consoleMutex);
    ColouredRuns runs;
    bool heldCameWithRuns = false; // the held text came after the last line feed of a message
    QColor heldColour;
    for (QString msg : messages) {
        // A parser error and the position lines that follow it make one line.
        if (msg.contains(QLatin1String("(token")))
            msg.remove(QLatin1Char('\n'));
        emit logMessage(msg);
        const QByteArray ended = pendingLine.take(msg);
        heldTextShown = false;
        if (ended.isEmpty()) {
            heldCameWithRuns = false;
            continue;
        }
        const QString text = QString::fromUtf8(ended);
        const QColor colour = classify(text);
        if (!runs.isEmpty() && runs.last().second == colour)
            runs.last().first += text;
        else
            runs.append({text, colour});
        // What follows the last line feed is shown with the lines, in their colour, until
        // more of it comes.
        heldCameWithRuns = true;
        heldColour = colour;
    }
    if (runs.isEmpty()) {
        // Shown as it stands until a line feed completes it, at the next turn of the event
        // loop: the pieces one pass of the dispatcher hands on are laid out once, and a line
        // without an end (a printks without "\n") costs the same for every piece.
        if (!heldTextQueued && !heldTextShown) {
            heldTextQueued = true;
            QMetaObject::invokeMethod(this, &Console::showHeldText, Qt::QueuedConnection);
        }
        return;
    }
    showText(runs, QString::fromUtf8(pendingLine.heldLine()),
             heldCameWithRuns ? heldColour : plainTextColor());
    heldTextShown = true;
    scrollToEnd();
}

QColor Console::classify(const QString &text)
{
    // Until setColors is called the colours are unset: the palette's text colour stands
    // in for textColor and a red that reads on the palette's base for errorColor.
    const QColor alertColor = alertTextColor();
    QColor color = plainTextColor();
    const auto appendErrorLine = [this](int line, const QString &text) {
        errorLines.append(line);
        errorTexts.append(text);
        lineAwaitsItsFile = true;
        qCDebug(lcEngine).noquote() << QStringLiteral("error line appended --- %1").arg(line);
    };
    const QRegularExpressionMatch syntaxError = syntaxErrorPattern.match(text);
    const QRegularExpressionMatch headerInitError = headerInitErrorPattern.match(text);
    if (errorPattern.match(text).hasMatch()) {
        QString errorText = text;
        errorText.remove(QLatin1Char('\n'));
        QString number = text.split(QStringLiteral("line ")).last();
        number.remove(QStringLiteral(">>>"));
        number.remove(QLatin1Char(':'));
        appendErrorLine(number.trimmed().toInt(), errorText);
    } else if (syntaxError.hasMatch()) {
        QString errorText = text;
        errorText.replace(QLatin1Char('\n'), QLatin1Char(' '));
        errorText.remove(QStringLiteral(">>>"));
        appendErrorLine(syntaxError.captured(1).toInt(), errorText.simplified());
        color = alertColor; // still an error to the eye
    } else if (headerInitError.hasMatch()) {
        QString errorText = text;
        errorText.replace(QLatin1Char('\n'), QLatin1Char(' '));
        appendErrorLine(headerInitError.captured(1).toInt(), errorText.simplified());
        color = alertColor;
    } else if (text.contains(QLatin1String("Line:"))) {
        const QStringList fields = text.split(QLatin1Char(' '));
        QString number;
        if (fields.size() > 1) {
            number = fields.at(1);
        } else {
            // No blank at all: read what follows "Line:" up to the line end.
            number = text.mid(text.indexOf(QLatin1String("Line:")) + 5);
            number = number.left(number.indexOf(QLatin1Char('\n')));
        }
        appendErrorLine(number.trimmed().toInt(), QStringLiteral("Error"));
    } else if (text.startsWith(QLatin1String("B "))
               || text.contains(QLatin1String("rtevent"), Qt::CaseInsensitive)
               || text.contains(QLatin1String("evaluated"), Qt::CaseInsensitive)) {
        color = beatColor;
    } else if (text.contains(QLatin1String("overall samples out of range"))
               || text.contains(QLatin1String("disabled")) || text.contains(QLatin1String("Found:"))
               || text.contains(QLatin1String("Line:"))
               || text.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        color = alertColor;
    } else if (text.contains(QLatin1String("warning"), Qt::CaseInsensitive)) {
        color = warningColor;
    } else if (text.contains(QLatin1String("sread: unexpected char"))) {
        color = alertColor;
    }
    placeErrorLine(text);
    return color;
}

void Console::placeErrorLine(const QString &text)
{
    // A parser error names its files before its line, in the line's own text; the other
    // errors name them on a line that follows (lines between that name none leave it
    // waiting). A line Csound read from an included file is not the document's: it stays
    // in the console's text, where Csound names the file, and marks nothing.
    if (!lineAwaitsItsFile)
        return;
    const qsizetype files = text.count(fromFilePattern);
    if (files == 0)
        return;
    lineAwaitsItsFile = false;
    if (files > 1) {
        qCDebug(lcEngine).noquote()
            << QStringLiteral("error line %1 is in an included file").arg(errorLines.last());
        errorLines.removeLast();
        errorTexts.removeLast();
    }
}

void Console::showHeldText()
{
    heldTextQueued = false;
    if (heldTextShown)
        return; // shown meanwhile with the lines of a message
    showText({}, QString::fromUtf8(pendingLine.heldLine()), plainTextColor());
    heldTextShown = true;
    if (heldTextStart >= 0)
        scrollToEnd();
}

void Console::showText(const ColouredRuns &runs, const QString &held, const QColor &heldColour)
{
    // Always at the end: inserting at the view's cursor would land inside (or replace)
    // text the user has clicked or selected. The held text shown is the document's end.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const int documentEnd = end.position();
    if (heldTextStart >= 0 && heldTextStart <= documentEnd)
        end.setPosition(heldTextStart, QTextCursor::KeepAnchor);
    if (!end.hasSelection() && runs.isEmpty() && held.isEmpty()) {
        heldTextStart = -1;
        return;
    }
    // One edit: the document is laid out once.
    end.beginEditBlock();
    if (end.hasSelection())
        end.removeSelectedText();
    QTextCharFormat format;
    for (const auto &[text, colour] : runs) {
        format.setForeground(colour);
        end.insertText(text, format);
    }
    heldTextStart = held.isEmpty() ? -1 : end.position();
    if (!held.isEmpty()) {
        format.setForeground(heldColour);
        end.insertText(held, format);
    }
    end.endEditBlock();
}

void Console::reset()
{
    clear();
    heldTextStart = -1; // the held text is shown again with the next message
    heldTextShown = false;
    errorLines.clear();
    errorTexts.clear();
    lineAwaitsItsFile = false;
}

void Console::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat() && !keyRepeatMode)
        return;
    const QString text = event->text();
    const int code = text.isEmpty() ? event->key() : characterCode(text);
    if (!event->isAutoRepeat() && !m_keysDown.contains(code))
        m_keysDown.append(code);
    if (text.isEmpty()) {
        emit keyPressed(code);
        return;
    }
    // The echo of a typed key; Return's ends its line, as a terminal echoes it.
    appendMessage(text == QLatin1String("\r") ? QStringLiteral("\n") : text);
    emit keyPressed(code);
}

void Console::keyReleaseEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat() && !keyRepeatMode)
        return;
    // A key is echoed once, when it is pressed: the release only reaches Csound.
    const QString text = event->text();
    const int code = text.isEmpty() ? event->key() : characterCode(text);
    if (!event->isAutoRepeat())
        m_keysDown.removeOne(code);
    emit keyReleased(code);
}

void Console::focusOutEvent(QFocusEvent *event)
{
    const QList<int> down = std::exchange(m_keysDown, {});
    for (int code : down)
        emit keyReleased(code);
    QTextEdit::focusOutEvent(event);
}

void Console::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->addAction(QStringLiteral("Clear"), this, &Console::reset); // not translated
    menu->exec(event->globalPos());
    delete menu;
}
