// The editing aids of DocumentView: the syntax line and bracket highlights, the word lists,
// the completion popup, parameter mode with its hover box, and the right-click menu.

#include "documentview.h"

#include "document/documentlogging.h"
#include "hoverwidget.h"
#include "mysyntaxmenu.h"
#include "texteditlinenumbers.h"
#include "texteditor.h"

#include "language/csoundline.h"
#include "language/highlighter.h"
#include "language/opentryparser.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

/// Characters that end an argument in parameter mode.
bool isParameterSeparator(QChar c)
{
    switch (c.unicode()) {
    case '(':
    case ')':
    case ',':
    case '[':
    case ']':
    case '\\':
        return true;
    default:
        return c.isSpace();
    }
}

/// The strings and comments of a line of Csound code, read from the state the highlighter
/// left at the end of the line before (code where it has coloured nothing yet).
QList<CsoundLinePiece> csoundPiecesOf(const QTextBlock &block)
{
    const QTextBlock previous = block.previous();
    const int state = previous.isValid() ? previous.userState() : Highlighter::NoBlockOpen;
    CsoundLineState before = CsoundLineState::Code;
    if (state == Highlighter::CommentOpen)
        before = CsoundLineState::Comment;
    else if (state == Highlighter::DoubleBraceStringOpen)
        before = CsoundLineState::BraceString;
    // Strings between "{{" and "}}" are the orchestra's: not in the options or the score.
    const auto *data = dynamic_cast<TextBlockData *>(block.userData());
    const bool braceStrings =
        !data || (data->section != CsdSection::Options && data->section != CsdSection::Score);
    QList<CsoundLinePiece> pieces;
    readCsoundLine(block.text(), before, braceStrings, &pieces);
    return pieces;
}

/// Whether the editor's text stands on a dark ground (the dark theme).
bool isDarkGround(const QWidget *editor)
{
    const QPalette &palette = editor->palette();
    return palette.color(QPalette::Base).lightness() < palette.color(QPalette::Text).lightness();
}

/// The parenthesis list of a line; empty when the highlighter left no record there.
QList<ParenthesisInfo *> parenthesesOf(const QTextBlock &block)
{
    if (auto *data = dynamic_cast<TextBlockData *>(block.userData()))
        return data->parentheses();
    return {};
}

/// The text of a completion entry: the name in a 14-column field, the inputs (cut to 27
/// characters and "…" past 28) and, from column 42, the kind of the first output.
QString completionEntryText(const Opcode &opcode)
{
    QString text = opcode.opcodeName;
    if (text.size() < 14)
        text = text.leftJustified(14);
    else
        text += QLatin1Char(' ');
    QString inputs = opcode.inArgs.simplified();
    if (inputs.size() > 28)
        inputs = inputs.left(27) + QChar(0x2026);
    text = (text + inputs).leftJustified(42);
    // The kind of the first output: audio, control, init, string, spectral or any rate.
    static const QHash<QChar, QString> kinds = {
        {QLatin1Char('S'), QStringLiteral(" :S")},   {QLatin1Char('a'), QStringLiteral(" :a")},
        {QLatin1Char('f'), QStringLiteral(" :pvs")}, {QLatin1Char('i'), QStringLiteral(" :i")},
        {QLatin1Char('k'), QStringLiteral(" :k")},   {QLatin1Char('x'), QStringLiteral(" :x")}};
    const QString outputs = opcode.outArgs.trimmed();
    if (!outputs.isEmpty())
        text += kinds.value(outputs.at(0));
    return text;
}

/// What Return inserts for a completion entry: the functional form "name(inputs)" on a line
/// of one word, else "outputs name inputs".
QString completionEntryData(const Opcode &opcode, bool twoWords)
{
    const QString name = opcode.opcodeName.simplified();
    const QString inputs = opcode.inArgs.simplified();
    const QString outputs = opcode.outArgs.simplified();
    if (!twoWords && !inputs.isEmpty())
        return QStringLiteral("%1(%2)").arg(name, inputs);
    QString data = outputs;
    if (!outputs.isEmpty())
        data += QLatin1Char(' ');
    data += name;
    if (!inputs.isEmpty()) {
        if (inputs.contains(QStringLiteral("(x)")))
            data += QStringLiteral("(x)");
        else
            data += QLatin1Char(' ') + inputs;
    }
    return data;
}

/// The synopsis an "Opcodes" menu entry inserts: outputs, name and inputs, one blank apart.
QString menuSynopsis(const Opcode &opcode)
{
    const QString &outputs = opcode.outArgs;
    const QString &name = opcode.opcodeName;
    const QString &inputs = opcode.inArgs;
    QString synopsis = outputs;
    if (!outputs.isEmpty() && !outputs.endsWith(QLatin1Char(' '))
        && !name.startsWith(QLatin1Char(' ')))
        synopsis += QLatin1Char(' ');
    synopsis += name;
    if (!inputs.isEmpty() && !inputs.startsWith(QLatin1Char(' '))
        && !name.endsWith(QLatin1Char(' ')))
        synopsis += QLatin1Char(' ');
    return synopsis + inputs;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Syntax line and brackets

TextEditor *DocumentView::completionEditor() const
{
    return isSplitView() ? orcEditor : mainEditor;
}

void DocumentView::syntaxCheck()
{
    syntaxCheckIn(completionEditor());
}

void DocumentView::reportLineAndColumn()
{
    const QTextCursor cursor = completionEditor()->textCursor();
    emit newLineAndColumn(cursor.blockNumber() + 1, cursor.positionInBlock() + 1);
}

void DocumentView::syntaxCheckIn(QPlainTextEdit *editor)
{
    // Only the shown editor counts: the hidden one changes when the view mode changes.
    if (editor != completionEditor())
        return;
    lastEditor = editor;
    reportLineAndColumn();
    const QTextCursor cursor = editor->textCursor();

    // The main editor's error marks stay; the bracket highlights are the cursor's.
    editor->setExtraSelections(editor == mainEditor ? errorSelections
                                                    : QList<QTextEdit::ExtraSelection>());
    const QTextBlock block = cursor.block();
    const QList<ParenthesisInfo *> parentheses = parenthesesOf(block);
    const int p = cursor.positionInBlock();
    for (int i = 0; i < parentheses.size(); ++i) {
        const ParenthesisInfo *info = parentheses.at(i);
        if (info->character == '(' && info->position == p) {
            const bool matched = matchLeftParenthesis(block, i + 1, 0);
            createParenthesisSelection(block.position() + info->position, matched);
        } else if (info->character == ')' && info->position == p - 1) {
            const bool matched = matchRightParenthesis(block, i - 1, 0);
            createParenthesisSelection(block.position() + info->position, matched);
        }
    }

    bool atCursor = false;
    const QString syntax = syntaxAt(cursor, &atCursor);
    // Also when there is none: the syntax line then goes.
    emit opcodeSyntaxSignal(syntax);
    bool showHover = false;
    if (!syntax.isEmpty()) {
        hoverText = syntax;
        showHover = atCursor && cursor.hasSelection();
    }
    if (showHover)
        showHoverText();
    else
        hoverWidget->hide();
}

void DocumentView::reportSyntax()
{
    emit opcodeSyntaxSignal(syntaxAt(completionEditor()->textCursor(), nullptr));
}

QString DocumentView::syntaxAt(const QTextCursor &cursor, bool *lastWord) const
{
    // Csound words only: not in Python or other kinds, nor in a csd's options, score or
    // html section (the line's section as the highlighter recorded it).
    if (fileType != CsdMode && fileType != OrcMode && fileType != IncMode)
        return QString();
    const QTextBlock block = cursor.block();
    if (const auto *data = dynamic_cast<TextBlockData *>(block.userData())) {
        if (data->section == CsdSection::Options || data->section == CsdSection::Score
            || data->section == CsdSection::Html)
            return QString();
    }
    // Nothing in a comment: not on a line that begins inside a "/*" comment, nor with the
    // cursor's word after a comment's start.
    const QTextBlock previous = block.previous();
    if (previous.isValid() && previous.userState() == Highlighter::CommentOpen)
        return QString();
    const QString line = block.text();
    int end = cursor.positionInBlock();
    while (end < line.size() && isWordCharacter(line.at(end)))
        ++end;
    if (end > codeLength(line))
        return QString();
    return lineSyntax(line, end, lastWord);
}

int DocumentView::codeLength(const QString &line)
{
    // A comment mark inside a string is text.
    QList<CsoundLinePiece> pieces;
    readCsoundLine(line, CsoundLineState::Code, true, &pieces);
    for (const CsoundLinePiece &piece : std::as_const(pieces)) {
        if (piece.kind != CsoundLinePiece::String)
            return piece.start;
    }
    return int(line.size());
}

QString DocumentView::lineSyntax(const QString &line, int end, bool *lastWord) const
{
    if (!opcodeParser)
        return QString();
    // The last opcode that ends by `end`, in the form that fits the arguments the line
    // writes for it (the code before its comment).
    const QString code = line.left(codeLength(line));
    const QString before = code.left(end);
    // The words of the code, not those inside its strings.
    QList<CsoundLinePiece> strings;
    readCsoundLine(code, CsoundLineState::Code, true, &strings);
    static const QRegularExpression word(QStringLiteral("\\w+"));
    QList<QRegularExpressionMatch> words;
    for (QRegularExpressionMatchIterator it = word.globalMatch(before); it.hasNext();) {
        QRegularExpressionMatch match = it.next();
        if (!csoundPieceAt(strings, int(match.capturedStart()) + 1))
            words.append(std::move(match));
    }
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch &match = words.at(i);
        const QString name = match.captured();
        if (!opcodeParser->isOpcode(name) || opcodeParser->getSyntax(name).isEmpty())
            continue;
        if (lastWord)
            *lastWord = i == words.size() - 1 && match.capturedEnd() == before.size();
        return opcodeParser->getSyntax(name, code.left(match.capturedStart()),
                                       code.mid(match.capturedEnd()));
    }
    return QString();
}

bool DocumentView::matchLeftParenthesis(QTextBlock block, int index, int depth)
{
    for (; block.isValid(); block = block.next(), index = 0) {
        const QList<ParenthesisInfo *> parentheses = parenthesesOf(block);
        for (int i = index; i < parentheses.size(); ++i) {
            const ParenthesisInfo *info = parentheses.at(i);
            if (info->character == '(') {
                ++depth;
            } else if (depth == 0) {
                createParenthesisSelection(block.position() + info->position, true);
                return true;
            } else {
                --depth;
            }
        }
    }
    return false;
}

bool DocumentView::matchRightParenthesis(QTextBlock block, int index, int depth)
{
    for (bool first = true; block.isValid(); block = block.previous(), first = false) {
        const QList<ParenthesisInfo *> parentheses = parenthesesOf(block);
        for (int i = first ? index : int(parentheses.size()) - 1; i >= 0; --i) {
            const ParenthesisInfo *info = parentheses.at(i);
            if (info->character == ')') {
                ++depth;
            } else if (depth == 0) {
                createParenthesisSelection(block.position() + info->position, true);
                return true;
            } else {
                --depth;
            }
        }
    }
    return false;
}

void DocumentView::createParenthesisSelection(int position, bool matched)
{
    QPlainTextEdit *editor = lastEditor ? lastEditor : mainEditor;
    QList<QTextEdit::ExtraSelection> selections = editor->extraSelections();
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(
        QApplication::palette().color(matched ? QPalette::Highlight : QPalette::Midlight));
    selection.cursor = QTextCursor(editor->document());
    selection.cursor.setPosition(position);
    selection.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    selections.append(selection);
    editor->setExtraSelections(selections);
}

// ---------------------------------------------------------------------------------------
// Word lists

QStringList DocumentView::getAllWords()
{
    return wordIndex->words();
}

void DocumentView::updateOrcContext(QString orc)
{
    Q_UNUSED(orc)
    const auto beginsWith = [](const QTextBlock &block, const char *word) {
        return block.text().trimmed().startsWith(QLatin1String(word));
    };
    const auto isHeader = [&beginsWith](const QTextBlock &block) {
        return beginsWith(block, "instr") || beginsWith(block, "opcode");
    };
    // The block around the cursor of the editor being typed in (the hidden one keeps an old
    // text), read no further than the reach on either side of the cursor's line. It starts
    // after its header, or after the text's first line when there is none (as the header's
    // place), or where the reach ends.
    const QTextBlock cursorBlock = completionEditor()->textCursor().block();
    QTextBlock first = cursorBlock;
    bool reachEnded = false;
    for (qsizetype before = 0; !isHeader(first) && first.previous().isValid();) {
        before += first.previous().length();
        reachEnded = before > orcContextReach;
        if (reachEnded)
            break;
        first = first.previous();
    }
    QStringList lines;
    const int cursorLine = cursorBlock.blockNumber();
    qsizetype after = 0;
    for (QTextBlock block = reachEnded ? first : first.next(); block.isValid();
         block = block.next()) {
        if (block.blockNumber() > cursorLine) {
            after += block.length();
            if (after > orcContextReach)
                break;
        }
        lines << block.text();
        if (beginsWith(block, "endin") || beginsWith(block, "endop"))
            break;
    }
    static const QRegularExpression separators(QStringLiteral("[\\s,+-/\\*\\.\\^\\(\\)\\[\\]$]"));
    QSet<QString> names;
    for (const QString &text : std::as_const(lines)) {
        const QString line = text.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const QStringList parts = line.split(separators, Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            if (!opcodeParser || !opcodeParser->isOpcode(part))
                names.insert(part);
        }
    }
    orcContext = QStringList(names.cbegin(), names.cend());
    orcContext.sort(); // a stable order for the popup
}

// ---------------------------------------------------------------------------------------
// Completion

void DocumentView::destroySyntaxMenu()
{
    syntaxMenu->clear();
    syntaxMenu->hide();
}

void DocumentView::autoCompleteAtCursor()
{
    showCompletion(true);
}

void DocumentView::showCompletion(bool asked)
{
    TextEditor *editor = completionEditor();
    const QTextCursor cursor = editor->textCursor();
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    QString before = line.left(column);
    while (!before.isEmpty()
           && (before.back().isSpace() || closingCharacters.contains(QString(before.back()))))
        before.chop(1);

    static const QRegularExpression wordAtEnd(QStringLiteral("([\\w]+)$"));
    const QRegularExpressionMatch wordMatch = wordAtEnd.match(before);
    if (!wordMatch.hasMatch())
        return;
    const QString word = wordMatch.captured(1);
    if (word.size() < 3)
        return;
    // Nothing for a word in a string or a comment (a channel's name, "amp" of `chnget "amp"`,
    // also with the cursor after its closing quote), nor with the cursor in one.
    const QList<CsoundLinePiece> pieces = csoundPiecesOf(cursor.block());
    if (csoundPieceAt(pieces, int(wordMatch.capturedStart(1)) + 1) || csoundPieceAt(pieces, column))
        return;
    static const QRegularExpression header(QStringLiteral("^\\s*(opcode|instr)"));
    if (header.match(line).hasMatch())
        return;
    static const QRegularExpression twoWordsPattern(QStringLiteral("\\s*\\w+\\s+\\w+"));
    const bool twoWords = twoWordsPattern.match(line).hasMatch();

    syntaxMenu->clear();
    const auto addEntry = [this](const QString &text, const QString &data) {
        QAction *action = syntaxMenu->addAction(text);
        action->setData(data);
        connect(action, &QAction::triggered, this, [this, action] { insertCompletion(action); });
        return action;
    };

    static const QRegularExpression optionPattern(QStringLiteral("\\s*-([+-])(\\w*)"));
    const QRegularExpressionMatch option = optionPattern.match(line);
    if (option.hasMatch()) {
        const QString prefix = option.captured(2);
        const QStringList &words =
            option.captured(1) == QLatin1String("-") ? optionWords : rtOptionWords;
        for (const QString &candidate : words) {
            if (candidate.startsWith(prefix))
                addEntry(candidate, candidate);
        }
    } else {
        // A generated score can hold thousands of names with one prefix: a menu of them all
        // reaches far past the screen and takes tens of milliseconds to lay out, so the first
        // ones in order stand for the rest until the typed word narrows them. Opcodes and
        // section tags are few and always listed.
        constexpr int maxNameEntries = 100;
        int nameEntries = 0;
        QSet<QString> listed;
        updateOrcContext();
        for (QString name : std::as_const(orcContext)) {
            if (name.endsWith(QLatin1Char(',')))
                name.chop(1);
            if (name.startsWith(word) && name != word && !listed.contains(name)
                && nameEntries < maxNameEntries) {
                addEntry(name, name);
                listed.insert(name);
                ++nameEntries;
            }
        }

        const QList<Opcode> opcodes =
            opcodeParser ? opcodeParser->getMatchingOpcodes(word, 0) : QList<Opcode>();
        const bool onlyTheWord =
            std::all_of(opcodes.cbegin(), opcodes.cend(),
                        [&word](const Opcode &opcode) { return opcode.opcodeName == word; });
        if (!onlyTheWord) {
            for (const Opcode &opcode : opcodes) {
                const QString data = completionEntryData(opcode, twoWords);
                addEntry(completionEntryText(opcode), data)->setToolTip(data);
                listed.insert(opcode.opcodeName);
            }
            syntaxMenu->addSeparator();
        }

        static const QRegularExpression startsWithLetter(
            QStringLiteral("\\b[A-Za-z][a-zA-Z0-9_]*\\b"));
        if (startsWithLetter.match(word).capturedStart() == 0) {
            const QStringList words = getAllWords();
            for (const QString &candidate : words) {
                if (nameEntries == maxNameEntries)
                    break;
                if (candidate != word && candidate.startsWith(word, Qt::CaseInsensitive)
                    && !listed.contains(candidate)) {
                    addEntry(candidate, candidate);
                    listed.insert(candidate);
                    ++nameEntries;
                }
            }
        }
        for (const QString &tag : csdSectionTags) {
            if (tag != word && tag.startsWith(word, Qt::CaseInsensitive) && !listed.contains(tag))
                addEntry(tag, tag);
        }
    }

    QAction *first = nullptr;
    for (QAction *action : syntaxMenu->actions()) {
        if (!action->isSeparator()) {
            first = action;
            break;
        }
    }
    if (!first) {
        destroySyntaxMenu();
        return;
    }
    syntaxMenu->setDefaultAction(first);
    // A list asked for offers its first entry to Return; one that came by itself waits for
    // the user to choose, so that Return still ends the line.
    syntaxMenu->setAskedFor(asked);
    syntaxMenu->setTarget(editor);
    // The entries as large as the text they complete, on a ground as dark as the editor's.
    syntaxMenu->setEntryFont(editor->font(), isDarkGround(editor));
    // Below the cursor's line; above it when the screen has no room below (Qt would move
    // the popup up over the line being typed).
    const QRect cursorLine = editor->cursorRect();
    QPoint at = editor->viewport()->mapToGlobal(cursorLine.bottomRight() + QPoint(1, 1));
    if (const QScreen *screen = editor->screen()) {
        const QRect room = screen->availableGeometry();
        const int height = syntaxMenu->sizeHint().height();
        const int lineTop = editor->viewport()->mapToGlobal(cursorLine.topRight()).y();
        if (at.y() + height > room.bottom() + 1 && lineTop - height >= room.top())
            at.setY(lineTop - height);
    }
    syntaxMenu->popup(at);
}

void DocumentView::insertAutoCompleteText()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        insertCompletion(action);
}

void DocumentView::insertCompletion(QAction *action)
{
    TextEditor *target = completionEditor(); // the orchestra editor in the split view

    // The typed word, also when closing characters or blanks stand between it and the
    // cursor (the popup was built from the same word).
    QTextCursor cursor = target->textCursor();
    cursor.clearSelection();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const int column = cursor.positionInBlock();
    int end = column;
    while (end > 0
           && (line.at(end - 1).isSpace() || closingCharacters.contains(QString(line.at(end - 1)))))
        --end;
    if (end == column) {
        while (end < line.size() && isWordCharacter(line.at(end)))
            ++end;
    }
    int start = qMin(end, column);
    while (start > 0 && isWordCharacter(line.at(start - 1)))
        --start;
    cursor.setPosition(block.position() + start);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    const QString prefix = line.left(start).simplified();

    const QString text = action->text();
    const QString data = action->data().toString();
    QString insertion;
    if (!syntaxMenu->returnPressed) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '), 1);
        insertion = blank > 0 ? text.left(blank) : text;
    } else if (prefix.isEmpty()) {
        insertion = data;
    } else {
        // Output variables already typed: the data without its output part.
        static const QRegularExpression afterOutputs(QStringLiteral("\\w\\s+\\w"));
        const QRegularExpressionMatch match = afterOutputs.match(data);
        insertion =
            match.hasMatch() ? data.mid(match.capturedStart() + 1).trimmed() : data.trimmed();
    }
    ownEdit([&] { cursor.insertText(insertion); });
    target->setTextCursor(cursor);

    if (syntaxMenu->returnPressed && autoParameterMode && target == mainEditor && opcodeParser
        && opcodeParser->isOpcode(text.section(QLatin1Char(' '), 0, 0))
        && data.simplified().split(QLatin1Char(' ')).size() >= 2) {
        mainEditor->moveCursor(QTextCursor::StartOfBlock);
        mainEditor->parameterMode = true;
        mainEditor->setCursorWidth(8);
        prevParameter();
    }
}

// ---------------------------------------------------------------------------------------
// Parameter mode and the hover box

void DocumentView::selectParameter(const QTextBlock &block, int start, int end)
{
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + start);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    {
        // No syntax check: it would hide the box that is about to show.
        const QSignalBlocker blocker(mainEditor);
        mainEditor->setTextCursor(cursor);
    }
    // The box shows the opcode of this line: the one before the argument, else any.
    const QString line = block.text();
    QString syntax = lineSyntax(line, end, nullptr);
    if (syntax.isEmpty())
        syntax = lineSyntax(line, int(line.size()), nullptr);
    if (!syntax.isEmpty()) {
        hoverText = syntax;
        emit opcodeSyntaxSignal(syntax); // the syntax line shows what the box shows
    }
    mainEditor->viewport()->update();
    showHoverText();
}

QList<std::pair<int, int>> DocumentView::argumentsOf(const QString &text) const
{
    // The code before the line's comment: the runs between separators, a string's contents
    // without its quotes, and no comment between "/*" and "*/".
    QList<CsoundLinePiece> pieces;
    readCsoundLine(text, CsoundLineState::Code, true, &pieces);
    QList<std::pair<int, int>> arguments;
    int p = 0;
    qsizetype next = 0; // the first piece not passed yet
    const auto pieceAt = [&](int at) -> const CsoundLinePiece * {
        return next < pieces.size() && pieces.at(next).start == at ? &pieces.at(next) : nullptr;
    };
    while (p < text.size()) {
        if (const CsoundLinePiece *piece = pieceAt(p)) {
            if (piece->kind == CsoundLinePiece::LineComment)
                break;
            if (piece->kind == CsoundLinePiece::String) {
                const int marks = text.at(p) == QLatin1Char('"') ? 1 : 2; // "..." or {{...}}
                arguments.append({p + marks, piece->closed ? piece->end() - marks : piece->end()});
            }
            p = piece->end();
            ++next;
            continue;
        }
        if (isParameterSeparator(text.at(p))) {
            ++p;
            continue;
        }
        const int start = p;
        while (p < text.size() && !isParameterSeparator(text.at(p)) && !pieceAt(p))
            ++p;
        // The opcode (or operator) the arguments are given to is none of them.
        if (!opcodeParser || !opcodeParser->isOpcode(text.mid(start, p - start)))
            arguments.append({start, p});
    }
    return arguments;
}

void DocumentView::nextParameter()
{
    const QTextCursor cursor = mainEditor->textCursor();
    QTextBlock block = cursor.block();
    // From the end of the selected argument, or from the cursor.
    int p = cursor.selectionEnd() - block.position();
    if (block.length() <= 1 && block.previous().isValid()) {
        // An empty line: the previous line's last argument.
        block = block.previous();
        p = block.length() - 1;
    }
    const QList<std::pair<int, int>> arguments = argumentsOf(block.text());
    if (arguments.isEmpty()) {
        selectParameter(block, p, p);
        return;
    }
    // The first argument after the place; at the end of the line the last one again.
    for (const auto &[start, end] : arguments) {
        if (start > p) {
            selectParameter(block, start, end);
            return;
        }
    }
    selectParameter(block, arguments.last().first, arguments.last().second);
}

void DocumentView::prevParameter()
{
    const QTextCursor cursor = mainEditor->textCursor();
    const QTextBlock block = cursor.block();
    // From the start of the selected argument, or from the cursor.
    const int p = cursor.selectionStart() - block.position();
    const QList<std::pair<int, int>> arguments = argumentsOf(block.text());
    if (arguments.isEmpty()) {
        selectParameter(block, p, p);
        return;
    }
    // The argument before the one at the place (the place in a gap: the one before the gap);
    // at the line's first argument that one again.
    qsizetype previous = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const auto &[start, end] = arguments.at(i);
        if (start <= p && p <= end) {
            previous = std::max<qsizetype>(i - 1, 0);
            break;
        }
        if (end < p)
            previous = i;
    }
    selectParameter(block, arguments.at(previous).first, arguments.at(previous).second);
}

void DocumentView::showHoverText()
{
    // The cursor rectangle in the main editor's own coordinates, where the box lives.
    const QRect rect = mainEditor->cursorRect().translated(mainEditor->viewport()->pos());
    updateHoverText(rect.left(), rect.top(), mainEditor->textCursor().selectedText());
}

void DocumentView::hideHoverText()
{
    hoverWidget->hide();
}

void DocumentView::updateHoverText(int x, int y, QString text)
{
    QString shown = hoverText;
    if (!text.isEmpty())
        shown.replace(text, QStringLiteral("<b>") + text + QStringLiteral("</b>"));
    hoverLabel->setText(shown);
    // Pale yellow on a light editor, a dark olive on a dark one.
    const QString look = isDarkGround(mainEditor)
                             ? QStringLiteral("QLabel { border: 1px solid #a0a080; border-radius: "
                                              "4px; padding: 2px; background-color: #3d3d30; "
                                              "color: #eff0f1; }")
                             : QStringLiteral("QLabel { border: 1px solid #505050; border-radius: "
                                              "4px; padding: 2px; background-color: #eaeac5; "
                                              "color: #202020; }");
    if (hoverLabel->styleSheet() != look)
        hoverLabel->setStyleSheet(look);
    hoverLabel->adjustSize();
    const QRect contents = hoverLabel->contentsRect();
    const int viewWidth = width();
    const bool fits = contents.width() + 10 <= viewWidth;
    const int w = qMin(contents.width() + 10, viewWidth);
    const int referenceWidth = fits ? contents.width() : viewWidth;

    // How far into the syntax's first line the argument stands, as a share of the box.
    int offset = 0;
    const qsizetype at = hoverText.indexOf(text);
    if (at >= 0) {
        const qsizetype lineEnd = hoverText.indexOf(QStringLiteral("<br />"));
        offset = int(10 + double(at) / double(lineEnd + 5) * referenceWidth);
    }
    int left = 0;
    if (offset <= x) {
        left = x - offset;
        if (left + w > viewWidth)
            left = viewWidth - w;
    }
    const int h = contents.height() + 10;
    hoverLabel->resize(w, h);
    // Its last row right above the cursor; on the first lines, where that would leave the
    // editor, below the cursor's line instead.
    int top = y - h;
    if (top < 0)
        top = y + mainEditor->fontMetrics().height() + 1;
    hoverWidget->setGeometry(left, top, w, h);
    hoverWidget->raise();
    hoverWidget->show();
}

// ---------------------------------------------------------------------------------------
// Context menu

void DocumentView::contextMenuEvent(QContextMenuEvent *event)
{
    qCDebug(lcDocument) << "DocumentView::contextMenuEvent";
    createContextMenu(event->pos());
}

QMenu *DocumentView::buildContextMenu()
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view.";
        return nullptr;
    }
    QMenu *menu = mainEditor->createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(tr("Evaluate Selection"), this, qOverload<>(&DocumentView::evaluate));
    menu->addAction(tr("Opcode Help"), this, &DocumentView::opcodeHelp);
    menu->addAction(tr("Show/hide line numbers"), this, &BaseView::toggleLineArea);
    menu->addSeparator();
    QMenu *opcodes = menu->addMenu(QStringLiteral("Opcodes"));
    if (!opcodeParser)
        return menu;

    QString previousMain;
    QMenu *mainMenu = nullptr;
    const int count = opcodeParser->getCategoryCount();
    for (int i = 0; i < count; ++i) {
        const QStringList parts = opcodeParser->getCategory(i).split(QLatin1Char(':'));
        const QString mainName = parts.value(0);
        if (!mainMenu || mainName != previousMain) {
            mainMenu = opcodes->addMenu(mainName);
            previousMain = mainName;
        }
        QMenu *target = parts.size() > 1 ? mainMenu->addMenu(parts.at(1)) : mainMenu;
        const QList<Opcode> list = opcodeParser->getOpcodeList(i);
        for (const Opcode &opcode : list) {
            QAction *action = target->addAction(opcode.opcodeName);
            action->setData(menuSynopsis(opcode));
            connect(action, &QAction::triggered, this, [this, action] { insertSynopsis(action); });
        }
    }
    return menu;
}

void DocumentView::createContextMenu(QPoint pos)
{
    QMenu *menu = buildContextMenu();
    if (!menu)
        return;
    menu->exec(mainEditor->viewport()->mapToGlobal(pos));
    delete menu;
}

void DocumentView::opcodeFromMenu()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        insertSynopsis(action);
}

void DocumentView::insertSynopsis(QAction *action)
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for split view";
        return;
    }
    QTextCursor cursor = mainEditor->textCursor();
    ownEdit([&] { cursor.insertText(action->data().toString()); });
    mainEditor->setTextCursor(cursor);
}

void DocumentView::opcodeHelp()
{
    emit setHelp();
}
