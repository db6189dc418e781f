#include "baseview.h"

#include "document/documentlogging.h"
#include "eventsheet.h"
#include "filebeditor.h"
#include "scoreeditor.h"
#include "texteditlinenumbers.h"
#include "texteditor.h"
#include "undokeys.h"

#include "language/opentryparser.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstring>

namespace {

/// How many characters `a` and `b` have in common from their start (`forward`) or from their
/// end back, of their first (last) `count`. In blocks that memcmp compares at its speed: a
/// whole document's text is compared at every key typed into a split view's pane.
qsizetype commonLength(const QString &a, const QString &b, qsizetype count, bool forward)
{
    constexpr qsizetype block = 256;
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    const auto at = [forward](const QChar *text, const QString &whole, qsizetype i) {
        return forward ? text + i : text + whole.size() - 1 - i;
    };
    qsizetype done = 0;
    while (done + block <= count) {
        const QChar *p = forward ? x + done : at(x, a, done + block - 1);
        const QChar *q = forward ? y + done : at(y, b, done + block - 1);
        if (std::memcmp(p, q, block * sizeof(QChar)) != 0)
            break;
        done += block;
    }
    while (done < count && *at(x, a, done) == *at(y, b, done))
        ++done;
    return done;
}

/// Turns the document's text `from` (its plain text as it stands) into `to` by replacing only
/// the part that differs, as one step of its history, or as part of the step before when
/// `joinPrevious` is set. Returns a cursor at the end of what was put in, null when the texts
/// are the same.
QTextCursor replaceDifference(QTextDocument *document, const QString &from, const QString &to,
                              bool joinPrevious = false)
{
    const qsizetype shorter = std::min(from.size(), to.size());
    const qsizetype head = commonLength(from, to, shorter, true);
    if (head == from.size() && head == to.size())
        return QTextCursor();
    const qsizetype tail = commonLength(from, to, shorter - head, false);
    QTextCursor cursor(document);
    cursor.setPosition(int(head));
    cursor.setPosition(int(from.size() - tail), QTextCursor::KeepAnchor);
    const QString inserted = to.mid(head, to.size() - tail - head);
    if (joinPrevious)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    if (inserted.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(inserted);
    cursor.endEditBlock();
    return cursor;
}

void setEditorColors(QWidget *editor, const QColor &windowText, const QColor &base,
                     const QColor &text)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::WindowText, windowText);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    editor->setPalette(palette);
}

/// One csd section of the split view: the section with the line feed after its end tag is
/// taken out of `text` (that stretch only: a copy of it elsewhere stays where it is), and its
/// inner text returned.
QString takeSection(QString &text, const QString &tag, QString *foundOpenTag = nullptr)
{
    QString openTag = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString closeTag = QLatin1String("</") + tag + QLatin1Char('>');
    int open = text.indexOf(openTag);
    if (foundOpenTag) {
        // A start tag with attributes (<CsScore bin="python3">) counts too, and is handed
        // back whole so that writing the section keeps it.
        const QString prefix = QLatin1Char('<') + tag;
        for (int at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
            const int next = at + int(prefix.size());
            if (next < text.size() && text.at(next).isSpace()) {
                const int close = text.indexOf(QLatin1Char('>'), next);
                const int lineEnd = text.indexOf(QLatin1Char('\n'), next);
                if (close < 0 || (lineEnd >= 0 && lineEnd < close))
                    continue;
                if (open < 0 || at < open) {
                    open = at;
                    openTag = text.mid(at, close + 1 - at);
                }
                break;
            }
            if (next < text.size() && text.at(next) == QLatin1Char('>'))
                break; // the plain tag comes first
        }
        *foundOpenTag = open < 0 ? QString() : openTag;
    }
    const int close = text.indexOf(closeTag);
    if (open < 0 || close < 0 || close + closeTag.size() <= open + openTag.size())
        return QString();
    int end = close + closeTag.size();
    if (end < text.size() && text.at(end) == QLatin1Char('\n'))
        ++end;
    QString inner = text.mid(open + openTag.size(), close - open - openTag.size());
    if (inner.startsWith(QLatin1Char('\n')))
        inner.remove(0, 1);
    text.remove(open, end - open);
    return inner;
}

/// Where the last CsApp section of `text` is: from its start tag to the first end tag after
/// it, with the line feed right after that; false when there is none. The last section is
/// the one a save writes back (at the end of the text).
bool findAppSection(const QString &text, qsizetype *start, qsizetype *end)
{
    const QLatin1String appOpen("<CsApp>");
    const QLatin1String appClose("</CsApp>");
    *start = text.lastIndexOf(appOpen);
    const qsizetype close = *start < 0 ? -1 : text.indexOf(appClose, *start);
    if (close < 0)
        return false;
    *end = close + appClose.size();
    if (*end < text.size() && text.at(*end) == QLatin1Char('\n'))
        ++*end;
    return true;
}

/// A section's inner text as the split view writes it: ending in a line feed, so that the
/// end tag stands at the start of its own line. Csound does not find an end tag that follows
/// text on its line ("-odac</CsOptions>"), and the file would no longer run.
QString endedSection(QString text)
{
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

/// The plain texts of the split view's panes of the text, and what it read with them.
struct SectionTexts
{
    QString other;
    QString options;
    QString otherCsd;
    QString orchestra;
    QString score;        // the score pane's section text
    QString otherTail;    // the text that followed "</CsoundSynthesizer>"
    QString scoreOpenTag; // the score's start tag as read
    bool hasOptionsSection = false;
};

/// The split view's text of its sections by its writing rules, ending in a line feed.
QString joinSections(const SectionTexts &plain)
{
    const QString &other = plain.other;
    const QString &otherTail = plain.otherTail;
    // The remembered tail, while the other text still ends with it, goes after the csd.
    const bool tailAfter = !otherTail.isEmpty() && other.endsWith(otherTail);
    QString text = tailAfter ? other.left(other.size() - otherTail.size()) : other;
    text += QLatin1String("<CsoundSynthesizer>\n");
    if (!plain.options.isEmpty() || plain.hasOptionsSection)
        text += QLatin1String("<CsOptions>\n") + endedSection(plain.options)
                + QLatin1String("</CsOptions>\n");
    text += QLatin1String("<CsInstruments>\n") + endedSection(plain.orchestra)
            + QLatin1String("</CsInstruments>\n");
    text += (plain.scoreOpenTag.isEmpty() ? QStringLiteral("<CsScore>") : plain.scoreOpenTag)
            + QLatin1Char('\n') + plain.score + QLatin1String("</CsScore>\n");
    text += plain.otherCsd;
    text += QLatin1String("</CsoundSynthesizer>");
    if (tailAfter)
        text += QLatin1Char('\n') + otherTail;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text;
}

} // namespace

BaseView::BaseView(QWidget *parent, OpEntryParser *parser)
    : QScrollArea(parent)
    , highlighter(static_cast<QTextDocument *>(nullptr))
    , opcodeParser(parser)
{
    mainEditor = new TextEditLineNumbers(this);
    orcEditor = new TextEditor(this);
    scoreEditor = new ScoreEditor(this);
    optionsEditor = new TextEditor(this);
    mainEditor->setProperty("name", "mainEditor");
    orcEditor->setProperty("name", "orcEditor");
    scoreEditor->setProperty("name", "scoreEditor");
    optionsEditor->setProperty("name", "optionsEditor");

    const QColor grey(200, 200, 200);
    optionsEditor->setMaximumHeight(60);
    setEditorColors(optionsEditor, QColor("darkRed"), grey, QColor("darkGreen"));

    filebEditor = new FileBEditor(this);

    otherEditor = new TextEditor(this);
    setEditorColors(otherEditor, QColor("darkGreen"), grey, QColor("darkGreen"));
    otherCsdEditor = new TextEditor(this);
    setEditorColors(otherCsdEditor, QColor("gray"), grey, QColor("gray"));
    widgetEditor = new TextEditor(this);
    // The widgets are written from the panel when the document is saved: text typed here
    // would be lost, so the pane takes none.
    widgetEditor->setReadOnly(true);
    widgetEditor->setPlaceholderText(tr("The widgets are edited in the widget panel."));
    appEditor = new TextEditor(this);

    editors = {mainEditor,  orcEditor,      scoreEditor,  optionsEditor, filebEditor,
               otherEditor, otherCsdEditor, widgetEditor, appEditor};
    // Object names as well, so that callers and tests can find a section's editor.
    const QStringList names = {"mainEditor",     "orcEditor",    "scoreEditor",
                               "optionsEditor",  "filebEditor",  "otherEditor",
                               "otherCsdEditor", "widgetEditor", "appEditor"};
    for (int i = 0; i < editors.size(); ++i)
        editors[i]->setObjectName(names.at(i));

    splitter = new QSplitter(this);
    splitter->setOrientation(Qt::Vertical);
    splitter->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    splitter->setContextMenuPolicy(Qt::NoContextMenu);
    // The editors go into the splitter in list order; a derived view that adds them again
    // keeps that order.
    for (QWidget *editor : std::as_const(editors))
        splitter->addWidget(editor);
    auto *layout = new QStackedLayout(this); // becomes the view's layout
    layout->addWidget(splitter);

    fileType = CsdMode;
    if (opcodeParser)
        highlighter.setOpcodeNameList(opcodeParser->opcodeNameList(false));
    highlighter.setDocument(mainEditor->document());
    viewMode = 0;
    appProperties.used = false;

    // In the split view every section editor's change is an edit of the document; the main
    // editor's changes are the derived view's business.
    for (TextEditor *editor :
         {orcEditor, optionsEditor, otherEditor, otherCsdEditor, widgetEditor, appEditor})
        connect(editor, &QPlainTextEdit::textChanged, this,
                [this, editor] { onSectionEditorChanged(editor); });
    connect(scoreEditor, &ScoreEditor::textChanged, this, [this] {
        m_scoreText = scoreEditor->getSectionText();
        writePanesIntoText();
        onSectionTextChanged();
    });
    // The text and its one undo history live in the main editor's document in every view
    // mode. The split view's panes of its sections keep no history of their own: each of
    // their edits is written into that document at once, their undo and redo keys undo and
    // redo there, and what changes there otherwise (an undo) is shown in the panes.
    for (QWidget *pane : textPanes()) {
        if (auto *text = qobject_cast<QPlainTextEdit *>(pane)) {
            text->document()->setUndoRedoEnabled(false);
            connect(text->document(), &QTextDocument::contentsChange, this,
                    [this, text](int position, int removed, int added) {
                        // Colouring changes as many characters as it takes: no typing.
                        if (removed != added)
                            m_paneEdit = {text, position, removed, added};
                    });
        }
        pane->installEventFilter(this);
    }
    connect(mainEditor->document(), &QTextDocument::contentsChanged, this,
            &BaseView::onTextChanged);
    connect(scoreEditor, &ScoreEditor::sendEvent, this, &BaseView::sendEvent);
    connect(filebEditor, &FileBEditor::filesChanged, this, [this] {
        m_filesChanged = true; // no undo takes a file back
        onSectionTextChanged();
    });

    hideAllEditors();
    mainEditor->show();
}

BaseView::~BaseView()
{
    // The editors go with their Qt parent; their change signals must not reach a half
    // destroyed view.
    for (QWidget *editor : std::as_const(editors))
        editor->disconnect(this);
    for (QWidget *pane : textPanes())
        pane->removeEventFilter(this);
    mainEditor->document()->disconnect(this);
    highlighter.setDocument(nullptr);
}

void BaseView::refreshOpcodeNames()
{
    if (!opcodeParser)
        return;
    highlighter.setOpcodeNameList(opcodeParser->opcodeNameList(false));
    highlighter.recolour();
}

void BaseView::setFileType(editor_mode_t type)
{
    const bool changed = type != fileType;
    highlighter.setMode(type);
    fileType = type;
    // Each kind colours the text its own way (a text saved under another extension).
    if (changed)
        highlighter.recolour();
}

void BaseView::setViewMode(int mode)
{
    if (mode == viewMode)
        return;
    const bool wasSplit = isSplitView();
    viewMode = mode;
    // The text, its undo history and its modified state stay in the main editor's document:
    // the panes entered show it as it stands.
    if (isSplitView() && !wasSplit) {
        m_lastWritten = PaneEdit();
        loadingText = true;
        fillPanes(plainTextOf(mainEditor), false);
        loadingText = false;
        adaptWrapToLongLines();
    }
    hideAllEditors();
    if (!isSplitView()) {
        mainEditor->show();
        // The single view's text carries its own section tags: no section is assumed.
        highlighter.fixedSection = CsdSection::Other;
        highlighter.setDocument(mainEditor->document());
        return;
    }
    // Leaving the main editor's document, the highlighter takes its colours away: no change
    // of the text.
    loadingText = true;
    highlighter.setDocument(orcEditor->document());
    loadingText = false;
    highlighter.fixedSection = CsdSection::Instruments;
    for (int i = 1; i < editors.size(); ++i)
        editors.at(i)->setVisible(mode & (1 << i));
    if (mode & 2) {
        const QTextCharFormat format = highlighter.getFormat("default");
        // Before a theme is applied the format holds no colours: the editor keeps its own
        // rather than turning black on black.
        QPalette palette = orcEditor->palette();
        if (format.hasProperty(QTextFormat::BackgroundBrush))
            palette.setColor(QPalette::Base, format.background().color());
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            palette.setColor(QPalette::Text, format.foreground().color());
        orcEditor->setPalette(palette);
    }
}

QList<QPlainTextEdit *> BaseView::textEditors() const
{
    return {mainEditor,     orcEditor,    optionsEditor, otherEditor,
            otherCsdEditor, widgetEditor, appEditor};
}

void BaseView::setFont(const QFont &font)
{
    for (QPlainTextEdit *editor : textEditors())
        editor->setFont(font);
    scoreEditor->setFontPointSize(font.pointSize());
}

void BaseView::setFontPointSize(float size)
{
    for (QPlainTextEdit *editor : textEditors()) {
        QFont font = editor->font();
        font.setPointSizeF(size);
        editor->setFont(font);
    }
    scoreEditor->setFontPointSize(size);
}

void BaseView::setTabStopWidth(int width)
{
    for (QPlainTextEdit *editor : textEditors())
        editor->setTabStopDistance(width);
    scoreEditor->setTabStopWidth(width);
}

void BaseView::setTabIndents(bool on)
{
    mainEditor->tabIndents = on;
}

void BaseView::setLineWrapMode(QPlainTextEdit::LineWrapMode mode)
{
    for (QPlainTextEdit *editor : textEditors())
        editor->setLineWrapMode(mode);
    scoreEditor->setLineWrapMode(mode);
}

void BaseView::setColorVariables(bool on)
{
    highlighter.setColorVariables(on);
}

void BaseView::setTextColor(QColor text)
{
    // The style sheet goes first: a widget under a style sheet does not take a palette.
    mainEditor->setStyleSheet(QString());
    QPalette palette = mainEditor->palette();
    palette.setBrush(QPalette::Text, QBrush(text));
    mainEditor->setPalette(palette);
}

void BaseView::setBackgroundColor(QColor background)
{
    mainEditor->setStyleSheet(QString());
    QPalette palette = mainEditor->palette();
    palette.setBrush(QPalette::Base, QBrush(background));
    mainEditor->setPalette(palette);
}

void BaseView::setColors(QColor text, QColor background)
{
    mainEditor->setStyleSheet(QString());
    const bool darkBackground = background.lightness() < text.lightness();
    const QColor shaded = darkBackground ? background.lighter(140) : background.darker(125);
    const QList<QWidget *> apart = {optionsEditor, otherEditor, otherCsdEditor};
    // Every editor, the score's and the embedded files' inner ones included: an editor left
    // with the palette it was made with shows the theme's syntax colours on the wrong ground.
    QList<QWidget *> all;
    for (QPlainTextEdit *editor : findChildren<QPlainTextEdit *>())
        all.append(editor);
    for (QTextEdit *editor : findChildren<QTextEdit *>())
        all.append(editor);
    for (QWidget *editor : std::as_const(all))
        setEditorColors(editor, text, apart.contains(editor) ? shaded : background, text);
}

void BaseView::applyHighlightingTheme(const QString &theme)
{
    highlighter.setTheme(theme);
    const QTextCharFormat format = highlighter.getFormat(QStringLiteral("default"));
    const QColor text = format.foreground().color();
    const QColor background = format.background().color();
    if (text.lightness() < background.lightness())
        mainEditor->setLineAreaColors(text.lighter(140), background.darker(125));
    else
        mainEditor->setLineAreaColors(text.darker(140), background.lighter(125));
    setColors(text, background);
}

void BaseView::showLineArea(bool visible)
{
    mainEditor->setLineAreaVisible(visible);
}

void BaseView::toggleLineArea()
{
    showLineArea(!mainEditor->isLineAreaVisible());
}

void BaseView::toggleParameterMode()
{
    mainEditor->parameterMode = !mainEditor->parameterMode;
    mainEditor->setCursorWidth(mainEditor->parameterMode ? 8 : 1);
}

void BaseView::hideAllEditors()
{
    for (QWidget *editor : std::as_const(editors))
        editor->hide();
    for (int i = 0; i < 9; ++i) {
        if (QSplitterHandle *handle = splitter->handle(i))
            handle->hide();
    }
}

void BaseView::markTextUnmodified()
{
    // In every view mode: what the split view's panes changed is part of the document in the
    // single view too.
    mainEditor->document()->setModified(false);
    for (TextEditor *editor :
         {orcEditor, optionsEditor, otherEditor, otherCsdEditor, widgetEditor, appEditor})
        editor->document()->setModified(false);
    scoreEditor->setModified(false);
    m_filesChanged = false;
}

bool BaseView::isTextModified() const
{
    // The main editor's document holds the text of every view mode, the split view's edits
    // too; the embedded files and the widget and application panes are apart from it, and
    // an edit of theirs in the split view stays one after it: no undo of the text takes it
    // back.
    return mainEditor->document()->isModified() || m_filesChanged
           || widgetEditor->document()->isModified() || appEditor->document()->isModified();
}

void BaseView::undoText()
{
    mainEditor->undo(); // in the split view the panes follow (onTextChanged())
}

void BaseView::redoText()
{
    mainEditor->redo();
}

bool BaseView::isTextPane(const QWidget *widget) const
{
    if (!isSplitView() || !widget)
        return false;
    for (const QWidget *pane : textPanes()) {
        if (pane == widget || pane->isAncestorOf(widget))
            return true;
    }
    return scoreEditor == widget || scoreEditor->isAncestorOf(widget);
}

QList<QWidget *> BaseView::textPanes() const
{
    QList<QWidget *> panes = {orcEditor, optionsEditor, otherEditor, otherCsdEditor,
                              scoreEditor->getSheet()};
    if (auto *scoreText = scoreEditor->findChild<QPlainTextEdit *>())
        panes.append(scoreText);
    return panes;
}

bool BaseView::eventFilter(QObject *watched, QEvent *event)
{
    // Undo and redo in a pane of the split view's text take their turn in the text's own
    // history (a pane keeps none), not in the pane: the key is the pane's, not a shortcut's.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && isSplitView()
        && textPanes().contains(watched)) {
        const UndoKey key = undoKeyOf(static_cast<QKeyEvent *>(event));
        if (key != UndoKey::None) {
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return false;
            }
            if (key == UndoKey::Redo)
                redoText();
            else
                undoText();
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

QString BaseView::getFileB() const
{
    return filebEditor->toPlainText(true);
}

void BaseView::clearFileBText()
{
    filebEditor->clear();
}

bool BaseView::appendFileBText(const QString &block)
{
    return filebEditor->appendText(block);
}

void BaseView::setBase64EncoderPath(const QString &path)
{
    filebEditor->setEncoderPath(path);
}

void BaseView::setPythonExecutable(const QString &executable)
{
    scoreEditor->setPythonExecutable(executable);
}

void BaseView::setSheetDebug(bool debug)
{
    scoreEditor->getSheet()->setDebug(debug);
}

QString BaseView::getExtraText() const
{
    return plainTextOf(otherEditor);
}

QString BaseView::getExtraCsdText() const
{
    return plainTextOf(otherCsdEditor);
}

void BaseView::setAppText(const QString &text)
{
    appEditor->setPlainText(text);
}

void BaseView::setFullText(QString text, bool moveToStart)
{
    filebEditor->clear();

    // Embedded files. A block that cannot be read stays in the text, and the search goes on
    // after it, so that no file is lost.
    const QLatin1String fileStart("<CsFileB ");
    const QLatin1String fileEnd("</CsFileB>");
    int from = 0;
    while (true) {
        const int start = text.indexOf(fileStart, from);
        const int end = text.indexOf(fileEnd, from);
        if (start < 0 || end < 0)
            break;
        if (end < start) {
            qCDebug(lcDocument) << "File corrupt, not loading remaining CsFileB sections.";
            break;
        }
        // The block goes with its line end; the lines of a block keep their bytes, so a file
        // with CR LF lines has a CR there too.
        int blockEnd = end + fileEnd.size();
        if (blockEnd + 1 < text.size() && text.at(blockEnd) == QLatin1Char('\r')
            && text.at(blockEnd + 1) == QLatin1Char('\n'))
            ++blockEnd;
        if (blockEnd < text.size() && text.at(blockEnd) == QLatin1Char('\n'))
            ++blockEnd;
        const QString block = text.mid(start, blockEnd - start);
        if (filebEditor->appendText(block)) {
            text.remove(start, blockEnd - start);
            from = start;
        } else {
            qCDebug(lcDocument)
                << "BaseView::setFullText unreadable CsFileB block kept in the text";
            from = blockEnd;
        }
    }

    // The application section, the last one: taking it keeps two sections in their places
    // from one save to the next. Only that stretch is taken. One that cannot be read stays
    // in the text as it stands, and so is written back unchanged; the record keeps its values
    // (the reader has logged why).
    qsizetype appStart = 0;
    qsizetype appEnd = 0;
    if (findAppSection(text, &appStart, &appEnd)) {
        if (appProperties.readCsAppSection(text.mid(appStart, appEnd - appStart)))
            text.remove(appStart, appEnd - appStart);
        else
            qCDebug(lcDocument)
                << "BaseView::setFullText unreadable CsApp section kept in the text";
    }

    loadingText = true;
    // A large text appears uncoloured at once and is coloured from the event loop in slices:
    // colouring it while it is read in would keep the window from showing for seconds.
    const bool sliced = text.count(QLatin1Char('\n')) >= Highlighter::slicedFromLines;
    highlighter.setHeld(sliced);
    // A text read in starts a history of its own.
    QTextDocument *document = mainEditor->document();
    const auto setText = [this, document](const QString &newText) {
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(newText);
        document->setUndoRedoEnabled(true);
    };
    setText(text);
    if (isSplitView()) {
        fillPanes(text, false);
        // Read in here, the text is the one the panes write: every end tag at the start of
        // its line, the orchestra and score sections there even when empty.
        const QString written = paneText();
        if (written != text)
            setText(written);
    }
    if (moveToStart)
        mainEditor->moveCursor(QTextCursor::Start);
    loadingText = false;
    if (sliced) {
        highlighter.setHeld(false);
        highlighter.recolour();
    }
    adaptWrapToLongLines();
}

void BaseView::adaptWrapToLongLines()
{
    // Breaking a line of hundreds of thousands of characters at word boundaries takes minutes
    // when it has few blanks; breaking it anywhere is linear. Editors without such a line
    // keep breaking at words.
    for (QPlainTextEdit *editor : textEditors()) {
        bool longLine = false;
        for (QTextBlock block = editor->document()->begin(); block.isValid() && !longLine;
             block = block.next())
            longLine = block.length() > longLineLength;
        editor->setWordWrapMode(longLine ? QTextOption::WrapAnywhere
                                         : QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

bool BaseView::hasUnreadableAppSection() const
{
    const QString text = getFullText();
    qsizetype start = 0;
    qsizetype end = 0;
    AppProperties read;
    return findAppSection(text, &start, &end)
           && !read.readCsAppSection(text.mid(start, end - start));
}

QString BaseView::getFullText() const
{
    return joinFullText(textParts());
}

ViewTextParts BaseView::textParts() const
{
    return textParts([](QTextDocument *document) { return document->toRawText(); });
}

QList<QTextDocument *> BaseView::rawTextDocuments() const
{
    // The main editor's document holds the text in the split view too (its panes' edits are
    // written into it as they are made).
    return {mainEditor->document()};
}

ViewTextParts BaseView::textParts(const RawTextOf &rawText) const
{
    ViewTextParts parts;
    parts.files = filebEditor->toPlainText(true);
    parts.main = rawText(mainEditor->document());
    parts.appText = getAppText();
    return parts;
}

QString BaseView::paneText()
{
    // Each pane's plain text as last seen (onSectionEditorChanged() follows every change), so
    // that an edit costs no copy of every pane's characters.
    const auto seen = [this](const QPlainTextEdit *pane) {
        QString &text = sectionTexts[pane];
        if (text.size() != pane->document()->characterCount() - 1)
            text = plainTextOf(pane);
        return text;
    };
    SectionTexts plain;
    plain.other = seen(otherEditor);
    plain.options = seen(optionsEditor);
    plain.otherCsd = seen(otherCsdEditor);
    plain.orchestra = seen(orcEditor);
    plain.score = m_scoreText;
    plain.otherTail = m_otherTail;
    plain.scoreOpenTag = m_scoreOpenTag;
    plain.hasOptionsSection = hasOptionsSection;
    return joinSections(plain);
}

void BaseView::fillPanes(QString text, bool placeCursors)
{
    const QString orc = takeSection(text, "CsInstruments");
    const QString sco = takeSection(text, "CsScore", &m_scoreOpenTag);
    hasOptionsSection = text.contains(QLatin1String("<CsOptions>"));
    const QString options = takeSection(text, "CsOptions");
    // Text after the end tag is shown with the text before the start tag; it is
    // remembered so that joining the sections puts it back where it was.
    const QLatin1String csdClose("</CsoundSynthesizer>");
    const int close = text.indexOf(csdClose);
    int tailStart = close < 0 ? int(text.size()) : close + csdClose.size();
    if (tailStart < text.size() && text.at(tailStart) == QLatin1Char('\n'))
        ++tailStart;
    m_otherTail = text.mid(tailStart);
    const QString otherCsd = takeSection(text, "CsoundSynthesizer");
    // Only what differs changes: a pane keeps its cursor and scroll position where its text
    // stays. Following an undo, a pane's cursor goes to the place that changed.
    const std::pair<QPlainTextEdit *, const QString *> panes[] = {{orcEditor, &orc},
                                                                  {optionsEditor, &options},
                                                                  {otherCsdEditor, &otherCsd},
                                                                  {otherEditor, &text}};
    for (const auto &[pane, paneText] : panes) {
        const QTextCursor changed =
            replaceDifference(pane->document(), plainTextOf(pane), *paneText);
        if (placeCursors && !changed.isNull())
            pane->setTextCursor(changed);
    }
    if (sco != m_scoreText) {
        scoreEditor->setPlainText(sco);
        m_scoreText = scoreEditor->getSectionText();
    }
}

void BaseView::writePanesIntoText(const QPlainTextEdit *pane)
{
    if (loadingText || !isSplitView())
        return;
    // Typing and deleting go on one step as they do in the main editor: an insertion right
    // after the last one, a removal right before (or at) the last one, in the same pane, and
    // never past the text last marked unmodified.
    const PaneEdit edit = pane && m_paneEdit.pane == pane ? m_paneEdit : PaneEdit();
    const PaneEdit &last = m_lastWritten;
    const bool goesOn = edit.pane && edit.pane == last.pane && mainEditor->document()->isModified();
    const bool typing = goesOn && edit.removed == 0 && last.removed == 0 && edit.added > 0
                        && edit.position == last.position + last.added;
    const bool deleting =
        goesOn && edit.added == 0 && last.added == 0 && edit.removed > 0
        && (edit.position + edit.removed == last.position || edit.position == last.position);
    // The main editor's text as last written needs no copy of its characters either.
    if (m_textWritten.isNull())
        m_textWritten = plainTextOf(mainEditor);
    QString written = paneText();
    m_writingPanes = true;
    const bool changed =
        !replaceDifference(mainEditor->document(), m_textWritten, written, typing || deleting)
             .isNull();
    m_writingPanes = false;
    if (changed)
        m_lastWritten = edit;
    m_paneEdit = PaneEdit();
    // A carriage return becomes a line break in the document: then its text is read again.
    m_textWritten = written.contains(QLatin1Char('\r')) ? QString() : std::move(written);
}

void BaseView::onTextChanged()
{
    // The split view's text changed other than through its panes: an undo or a redo, an
    // insertion through the main editor. The panes show it.
    if (m_writingPanes)
        return;
    m_lastWritten = PaneEdit(); // the next pane edit starts a step of its own
    m_textWritten = QString();
    if (!isSplitView() || loadingText)
        return;
    loadingText = true;
    fillPanes(plainTextOf(mainEditor), true);
    loadingText = false;
    onSectionTextChanged();
}

QString BaseView::joinFullText(const ViewTextParts &parts)
{
    QString text = plainTextFromRaw(parts.main);
    const QString &files = parts.files;
    if (!files.isEmpty()) {
        const int end = text.lastIndexOf(QLatin1String("</CsoundSynthesizer>"));
        if (end > 0)
            text.insert(end, files);
        else
            text += files;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    text += parts.appText; // in place: a copy of a large text costs as much as making it
    return text;
}

void BaseView::setBasicText(const QString &text)
{
    if (isSplitView()) {
        qCDebug(lcDocument) << "Not implemented for Split view.";
        return;
    }
    // One undoable edit.
    QTextCursor cursor(mainEditor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

QTextDocument *BaseView::basicTextDocument() const
{
    return (isSplitView() ? static_cast<QPlainTextEdit *>(orcEditor) : mainEditor)->document();
}

QString BaseView::getBasicText() const
{
    return plainTextOf(isSplitView() ? static_cast<QPlainTextEdit *>(orcEditor) : mainEditor);
}

namespace {

/// Splices a new section text into a csd text: the head ends after `headEnd` (the first
/// occurrence of `openMark`, or the first ">" after it when `headEndsAtBracket`), the tail
/// starts at the last `closeTag`. False when the section is missing.
bool spliceSection(QString &basic, const QString &openMark, bool headEndsAtBracket,
                   const QString &closeTag, QString section)
{
    const int open = basic.indexOf(openMark);
    const int close = basic.lastIndexOf(closeTag);
    if (open < 0 || close < 0)
        return false;
    int headEnd = open + openMark.size();
    if (headEndsAtBracket) {
        const int bracket = basic.indexOf(QLatin1Char('>'), open);
        if (bracket < 0)
            return false;
        headEnd = bracket + 1;
    }
    if (close < headEnd)
        return false;
    if (!section.startsWith(QLatin1Char('\n')))
        section.prepend(QLatin1Char('\n'));
    if (!section.endsWith(QLatin1Char('\n')))
        section.append(QLatin1Char('\n'));
    basic = basic.left(headEnd) + section + basic.mid(close);
    return true;
}

} // namespace

void BaseView::setOrc(QString orc)
{
    if (isSplitView()) {
        replaceSectionText(orcEditor, orc);
        return;
    }
    replaceSection("<CsInstruments>", false, "</CsInstruments>", orc, "Orchestra");
}

void BaseView::setSco(QString sco)
{
    if (isSplitView()) {
        const QString before = scoreEditor->getPlainText();
        {
            // Reported once below, with the state it leaves.
            const QSignalBlocker blocker(scoreEditor);
            scoreEditor->setPlainText(sco);
        }
        if (scoreEditor->getPlainText() != before) {
            scoreEditor->setModified(true);
            m_scoreText = scoreEditor->getSectionText();
            writePanesIntoText();
            onSectionTextChanged();
        }
        return;
    }
    // The start tag may carry attributes ("<CsScore bin=...>"): they stay.
    replaceSection("<CsScore", true, "</CsScore>", sco, "Score");
}

void BaseView::setOptionsText(QString options)
{
    if (isSplitView()) {
        replaceSectionText(optionsEditor, options);
        optionsEditor->moveCursor(QTextCursor::Start);
        return;
    }
    replaceSection("<CsOptions>", false, "</CsOptions>", options, "Options");
}

void BaseView::replaceSection(const QString &openMark, bool headEndsAtBracket,
                              const QString &closeTag, const QString &section, const char *what)
{
    if (fileType != CsdMode) {
        qCDebug(lcDocument) << "Current file is not a csd file. Text not inserted!";
        return;
    }
    QString basic = getBasicText();
    if (!spliceSection(basic, openMark, headEndsAtBracket, closeTag, section)) {
        qCDebug(lcDocument).nospace() << what << " section not found in csd. Text not inserted!";
        return;
    }
    setBasicText(basic);
}

QString BaseView::getOrc() const
{
    if (isSplitView())
        return plainTextOf(orcEditor);
    const QString text = plainTextOf(mainEditor);
    const QLatin1String open("<CsInstruments>");
    const int start = text.lastIndexOf(open);
    const int end = text.lastIndexOf(QLatin1String("</CsInstruments>"));
    if (start < 0 || end < 0 || end < start + open.size())
        return QString();
    return text.mid(start + open.size(), end - start - open.size());
}

QString BaseView::getSco() const
{
    if (isSplitView())
        return scoreEditor->getPlainText();
    const QString text = plainTextOf(mainEditor);
    const int tag = text.lastIndexOf(QLatin1String("<CsScore"));
    const int start = tag < 0 ? -1 : text.indexOf(QLatin1Char('>'), tag);
    const int end = text.lastIndexOf(QLatin1String("</CsScore>"));
    if (start < 0 || end < 0 || end < start + 1)
        return QString();
    return text.mid(start + 1, end - start - 1);
}

QString BaseView::getOptionsText() const
{
    if (isSplitView())
        return plainTextOf(optionsEditor);
    const QString text = plainTextOf(mainEditor);
    const QLatin1String open("<CsOptions>");
    const int start = text.indexOf(open);
    const int end = text.indexOf(QLatin1String("</CsOptions>"));
    if (start < 0 || end < 0 || end < start + open.size())
        return QString();
    return text.mid(start + open.size(), end - start - open.size());
}

void BaseView::setOtherCsdText(const QString &text)
{
    replaceSectionText(otherCsdEditor, text);
    otherCsdEditor->moveCursor(QTextCursor::Start);
}

void BaseView::setOtherText(const QString &text)
{
    replaceSectionText(otherEditor, text);
    otherEditor->moveCursor(QTextCursor::Start);
}

void BaseView::onSectionEditorChanged(QPlainTextEdit *editor)
{
    // The highlighter's colouring also reports a change of the text: only a change of the
    // characters is an edit.
    QString &known = sectionTexts[editor];
    QString now = plainTextOf(editor);
    if (now == known)
        return;
    known = std::move(now);
    if (textPanes().contains(editor))
        writePanesIntoText(editor);
    onSectionTextChanged();
}

void BaseView::onSectionTextChanged()
{
    if (!loadingText)
        emit sectionEdited();
}

void BaseView::replaceSectionText(QPlainTextEdit *editor, const QString &text)
{
    {
        // Reported once below, with the state it leaves.
        const QSignalBlocker blocker(editor);
        editor->setPlainText(text);
    }
    if (plainTextOf(editor) != sectionTexts.value(editor))
        editor->document()->setModified(true);
    onSectionEditorChanged(editor); // a pane of the text: one step of its history
}
