#include "baseview.h"

#include "document/documentlogging.h"
#include "eventsheet.h"
#include "filebeditor.h"
#include "scoreeditor.h"
#include "texteditlinenumbers.h"
#include "texteditor.h"

#include "language/opentryparser.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

/// Replaces the editor's text without keeping an undo step for it.
void setTextWithoutUndo(QPlainTextEdit *editor, const QString &text)
{
    QTextDocument *document = editor->document();
    document->setUndoRedoEnabled(false);
    editor->setPlainText(text);
    document->setUndoRedoEnabled(true);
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
/// taken out of `text` (every occurrence of it), and its inner text returned.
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
    const QString section = text.mid(open, end - open);
    QString inner = text.mid(open + openTag.size(), close - open - openTag.size());
    if (inner.startsWith(QLatin1Char('\n')))
        inner.remove(0, 1);
    text.remove(section);
    return inner;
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
    connect(scoreEditor, &ScoreEditor::textChanged, this, &BaseView::onSectionTextChanged);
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
    const QString text = getFullText();
    const bool modified = isTextModified();
    viewMode = mode;
    setFullText(text, false);
    // The editors of the new mode start their undo histories at the text they were given:
    // it differs from the one last marked unmodified exactly when the text did before.
    markTextUnmodified();
    m_modifiedAtViewChange = modified;
    hideAllEditors();
    if (!isSplitView()) {
        mainEditor->show();
        // The single view's text carries its own section tags: no section is assumed.
        highlighter.fixedSection = CsdSection::Other;
        highlighter.setDocument(mainEditor->document());
        return;
    }
    highlighter.setDocument(orcEditor->document());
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
    m_modifiedAtViewChange = false;
    if (!isSplitView()) {
        mainEditor->document()->setModified(false);
        return;
    }
    for (TextEditor *editor :
         {orcEditor, optionsEditor, otherEditor, otherCsdEditor, widgetEditor, appEditor})
        editor->document()->setModified(false);
    scoreEditor->setModified(false);
    m_filesChanged = false;
}

bool BaseView::isTextModified() const
{
    if (m_modifiedAtViewChange)
        return true;
    if (!isSplitView())
        return mainEditor->document()->isModified();
    for (const TextEditor *editor :
         {orcEditor, optionsEditor, otherEditor, otherCsdEditor, widgetEditor, appEditor}) {
        if (editor->document()->isModified())
            return true;
    }
    return scoreEditor->isModified() || m_filesChanged;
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

    // The application section.
    const QLatin1String appOpen("<CsApp>");
    const QLatin1String appClose("</CsApp>");
    // The last section is the one a save writes back (at the end of the text): taking it
    // keeps two sections in their places from one save to the next.
    const int appStart = text.lastIndexOf(appOpen);
    const int appEnd = appStart < 0 ? -1 : text.indexOf(appClose, appStart);
    if (appStart >= 0 && appEnd >= 0) {
        int sectionEnd = appEnd + appClose.size();
        if (sectionEnd < text.size() && text.at(sectionEnd) == QLatin1Char('\n'))
            ++sectionEnd;
        const QString section = text.mid(appStart, sectionEnd - appStart);
        text.remove(section);
        if (!appProperties.readCsAppSection(section)) {
            // Not well-formed: the section is gone from the text and the record keeps its
            // values (the reader has logged it).
        }
    }

    loadingText = true;
    // A large text appears uncoloured at once and is coloured from the event loop in slices:
    // colouring it while it is read in would keep the window from showing for seconds.
    const bool sliced = text.count(QLatin1Char('\n')) >= Highlighter::slicedFromLines;
    highlighter.setHeld(sliced);
    if (!isSplitView()) {
        QTextDocument *document = mainEditor->document();
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        if (moveToStart)
            mainEditor->moveCursor(QTextCursor::Start);
        document->setUndoRedoEnabled(true);
    } else {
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
        setTextWithoutUndo(orcEditor, orc);
        scoreEditor->setPlainText(sco);
        setTextWithoutUndo(optionsEditor, options);
        optionsEditor->moveCursor(QTextCursor::Start);
        setTextWithoutUndo(otherCsdEditor, otherCsd);
        otherCsdEditor->moveCursor(QTextCursor::Start);
        setTextWithoutUndo(otherEditor, text);
        otherEditor->moveCursor(QTextCursor::Start);
    }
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
    if (!isSplitView())
        return {mainEditor->document()};
    return {otherEditor->document(), optionsEditor->document(), otherCsdEditor->document(),
            orcEditor->document()};
}

ViewTextParts BaseView::textParts(const RawTextOf &rawText) const
{
    ViewTextParts parts;
    parts.split = isSplitView();
    parts.files = filebEditor->toPlainText(true);
    if (!parts.split) {
        parts.main = rawText(mainEditor->document());
    } else {
        parts.other = rawText(otherEditor->document());
        parts.options = rawText(optionsEditor->document());
        parts.otherCsd = rawText(otherCsdEditor->document());
        parts.orchestra = rawText(orcEditor->document());
        parts.score = scoreEditor->getSectionText();
        parts.otherTail = m_otherTail;
        parts.scoreOpenTag = m_scoreOpenTag;
        parts.hasOptionsSection = hasOptionsSection;
    }
    parts.appText = getAppText();
    return parts;
}

QString BaseView::joinFullText(const ViewTextParts &parts)
{
    QString text;
    const QString &files = parts.files;
    if (!parts.split) {
        text = plainTextFromRaw(parts.main);
        if (!files.isEmpty()) {
            const int end = text.lastIndexOf(QLatin1String("</CsoundSynthesizer>"));
            if (end > 0)
                text.insert(end, files);
            else
                text += files;
        }
    } else {
        const QString other = plainTextFromRaw(parts.other);
        const QString options = plainTextFromRaw(parts.options);
        const QString otherCsd = plainTextFromRaw(parts.otherCsd);
        const QString &otherTail = parts.otherTail;
        // The remembered tail, while the other text still ends with it, goes after the csd.
        const bool tailAfter = !otherTail.isEmpty() && other.endsWith(otherTail);
        text += tailAfter ? other.left(other.size() - otherTail.size()) : other;
        text += QLatin1String("<CsoundSynthesizer>\n");
        if (!options.isEmpty() || parts.hasOptionsSection)
            text += QLatin1String("<CsOptions>\n") + endedSection(options)
                    + QLatin1String("</CsOptions>\n");
        text += QLatin1String("<CsInstruments>\n") + endedSection(plainTextFromRaw(parts.orchestra))
                + QLatin1String("</CsInstruments>\n");
        text += (parts.scoreOpenTag.isEmpty() ? QStringLiteral("<CsScore>") : parts.scoreOpenTag)
                + QLatin1Char('\n') + parts.score + QLatin1String("</CsScore>\n");
        text += files;
        if (!otherCsd.isEmpty())
            text += otherCsd;
        text += QLatin1String("</CsoundSynthesizer>");
        if (tailAfter)
            text += QLatin1Char('\n') + otherTail;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + parts.appText;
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
            scoreEditor->setModified(true); // the text editor keeps no undo step for it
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
    // The text set keeps no undo step to come back by: modified until marked unmodified.
    if (plainTextOf(editor) != sectionTexts.value(editor))
        editor->document()->setModified(true);
    onSectionEditorChanged(editor);
}
