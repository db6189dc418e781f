/*
 * Joins one document's text view, its widget panels, the Csound engine and the console into a page
 * that the main window drives. Edit commands go to the panel or the editor, depending on the
 * focus, while settings are handed on to the view, the panels, the console or the engine. play()
 * sends a ".py" file to a Python child process and other files to the engine, and both kinds of
 * run end in stopSignal. The constructor has to run init() before it touches the view. The
 * modified state is read from the base class and the view together, so clearing it must reach
 * both.
 */
#include "documentpage.h"

#include "document/csdtext.h"
#include "document/documentlogging.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"

#include "base/filewriting.h"
#include "base/userprompt.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "language/highlighter.h"
#include "language/opentryparser.h"
#include "panel/midilearndialog.h"
#include "panel/widgetlayout.h"
#include "tools/dotgenerator.h"
#include "widgets/vornbutton.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

/// How long the page waits for an interpreter to start, or to end once killed. Neither wait
/// runs the event loop.
constexpr int processStartTimeout = 5000; // ms
constexpr int processKillTimeout = 2000;  // ms

} // namespace

DocumentPage::DocumentPage(QWidget *parent, OpEntryParser *opcodes, ConfigLists *lists,
                           MidiLearnDialog *midiLearn)
    : BaseDocument(parent, opcodes, lists)
{
    // Creates the view, so it has to come before the lines below that use view or getView().
    init(parent, opcodes);
    view->showLineArea(true);
    midiLearnDialog = midiLearn;
    highlightingTheme.clear();
    // Makes the first parseUdos() scan the text even when it is not forced.
    udoTextChanged = true;
    // The base constructor made the first panel with the base's newWidgetLayout(); only the
    // panels that exist now declare channels in the view.
    for (WidgetLayout *panel : std::as_const(widgetLayouts)) {
        // Panels made later get this wiring from newWidgetLayout(), and the channel connection
        // from addWidgetLayout().
        connectPanel(panel);
        connect(panel, &WidgetLayout::addChn_kSignal, getView(), &DocumentView::insertChn_k);
    }
}

DocumentPage::~DocumentPage()
{
    // A script that still runs ends here without a word: the process is cut off from the page
    // before it is killed, so no output and no stopSignal leave a page that is being destroyed.
    abandonPython();
    // The console and the view outlive the page (the main window keeps them): they must not
    // reach it any more.
    if (console)
        console->disconnect();
    if (view)
        view->disconnect();
}

void DocumentPage::init(QWidget *parent, OpEntryParser *parser)
{
    fileName.clear();
    companionFileName.clear();
    askForCompanion = true;
    saveAsOnNextSave = false;
    oldFormat = false;
    pythonRunning = false;

    // The view becomes a child of the page's parent, not of the page, which is why the destructor
    // only disconnects it and does not delete it.
    auto *documentView = new DocumentView(parent, parser);
    setView(documentView);
    connect(documentView, &DocumentView::setHelp, this, &DocumentPage::setHelp);
    connectToMainWindow(console, SIGNAL(logMessage(QString)), SLOT(logMessage(QString)));
    connect(documentView, &DocumentView::contentsChanged, this, &DocumentPage::textChanged);
    // Lines sent from the event sheet are played by this document's performance.
    connect(documentView, &BaseView::sendEvent, this,
            [this](const QString &line) { queueEvent(line); });
    // Compile errors come from play() on this thread: the lines are marked before it returns,
    // when they are lines of this document's text.
    connect(engine, &CsoundEngine::errorLines, documentView,
            [this](QList<std::pair<int, QString>> lines) {
                if (m_runReadsOwnText)
                    getView()->markErrorLines(lines);
            });
    // The engine's stop may come from its dispatcher thread: the connection then queues it.
    connect(engine, &CsoundEngine::stopSignal, this, &DocumentPage::perfEnded);
}

void DocumentPage::setPythonExecutable(QString executable)
{
    // Kept for the next runPython(); a script that is already running is not affected. While it is
    // empty, runPython() starts "python" instead.
    pythonExecutable = executable;
    if (view)
        view->setPythonExecutable(executable);
}

void DocumentPage::setSheetDebug(bool debug)
{
    if (view)
        view->setSheetDebug(debug);
}

DocumentView *DocumentPage::getView() const
{
    // The cast is unchecked. It holds because init() installs a DocumentView as the view, so a
    // view of another type must not be put in its place. A null view stays null, and callers that
    // can run without one have to test view first.
    return static_cast<DocumentView *>(view);
}

QWidget *DocumentPage::parentWidget() const
{
    return qobject_cast<QWidget *>(parent());
}

bool DocumentPage::connectToMainWindow(QObject *sender, const char *signal, const char *slot)
{
    QObject *mainWindow = parent();
    // Having no parent or no sender is an ordinary case and gives false without a warning, unlike
    // a name that does not match below.
    if (!mainWindow || !sender)
        return false;
    // The parent is known here only as a QObject, so signal and slot are matched by their text at
    // run time. A misspelt or missing slot still compiles; it shows up only as the warning below
    // and a false result.
    const bool connected = connect(sender, signal, mainWindow, slot);
    if (!connected) {
        qWarning() << "DocumentPage: cannot connect" << signal << "to" << slot << "of"
                   << mainWindow->metaObject()->className();
    }
    return connected;
}

void DocumentPage::connectPanel(WidgetLayout *panel)
{
    // A change in a panel counts as an edit of the whole document. The other connections let the
    // MIDI learn dialog follow the selected widget.
    connect(panel, &WidgetLayout::changed, this, [this] { setModified(true); });
    connect(panel, &WidgetLayout::widgetSelectedSignal, this, &DocumentPage::passSelectedWidget);
    connect(panel, &WidgetLayout::widgetUnselectedSignal, this,
            &DocumentPage::passUnselectedWidget);
    connect(panel, &WidgetLayout::showMidiLearn, this, &DocumentPage::showMidiLearn);
}

// ---------------------------------------------------------------------------------------
// Text layer

int DocumentPage::setTextString(QString &text)
{
    // The text goes in first and the flag is cleared afterwards, so that filling the view does not
    // leave a freshly loaded document marked as modified.
    readTextIntoView(text);
    getView()->setModified(false);
    return 0;
}

QString DocumentPage::getFullText()
{
    return composeFileText();
}

QString DocumentPage::getFullTextWithoutWidgets()
{
    // The view's text is the whole document in either view (the main editor's document holds
    // the split view's sections too), with the embedded files and the application section.
    const QString text = view ? view->getFullText() : QString();
    return CsdText::changeLineEndings(text, lineEnding);
}

WidgetLayout *DocumentPage::newWidgetLayout()
{
    WidgetLayout *panel = BaseDocument::newWidgetLayout();
    connectPanel(panel);
    return panel;
}

WidgetLayout *DocumentPage::addWidgetLayout()
{
    // newWidgetLayout() has already connected the panel to the page, so calling connectPanel()
    // again here would run each of its handlers twice per signal. Only the channel declarations
    // are left to connect.
    WidgetLayout *panel = newWidgetLayout();
    connect(panel, &WidgetLayout::addChn_kSignal, getView(), &DocumentView::insertChn_k);
    widgetLayouts.append(panel);
    return panel;
}

QString DocumentPage::csoundText()
{
    if (!view)
        return QString();
    if (!view->isSplitView())
        return view->getBasicText();
    // The split view's basic text is the orchestra alone; the Csound text is all sections.
    QString text = view->getFullText();
    // The full text also carries the application section and the embedded files, which are not
    // Csound code and would distort the counts and the opcode scan. The application section is cut
    // only where it really ends the text, so a text that ends otherwise keeps its last characters.
    const QString appText = view->getAppText();
    if (!appText.isEmpty() && text.endsWith(appText))
        text.chop(appText.size());
    const QString fileB = view->getFileB();
    if (!fileB.isEmpty())
        text.remove(fileB);
    return text;
}

// ---------------------------------------------------------------------------------------
// Names

QString DocumentPage::getFilePath() const
{
    // The folder is what stands before the last slash: "/music/a.csd" gives "/music". A name
    // without a slash comes back whole.
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? fileName : fileName.left(slash);
}

// ---------------------------------------------------------------------------------------
// Section access and exports

void DocumentPage::setFullText(QString text)
{
    view->setFullText(text, false);
}

void DocumentPage::setBasicText(QString text)
{
    view->setBasicText(text);
}

void DocumentPage::setOrc(QString text)
{
    view->setOrc(text);
}

void DocumentPage::setSco(QString text)
{
    view->setSco(text);
}

void DocumentPage::setOptionsText(QString text)
{
    view->setOptionsText(text);
}

void DocumentPage::setWidgetsText(QString text)
{
    qCDebug(lcDocument) << "DocumentPage. calling loadXmlWidgets";
    // Loading widgets and presets from text concerns the first panel only. first() needs a list
    // that is not empty, which holds from construction on because the base constructor makes one
    // panel.
    widgetLayouts.first()->loadXmlWidgets(text);
}

void DocumentPage::setPresetsText(QString text)
{
    widgetLayouts.first()->loadXmlPresets(text);
}

namespace {

// Where `tag` (lower-case ASCII, from its "<" on) starts in `text` at `from` or after, in any
// case; -1 where it does not. Each "<" is looked for first: a document of millions of lines
// with few of them is passed over at the speed of a search for one character.
qsizetype indexOfTag(const QString &text, QLatin1String tag, qsizetype from)
{
    // Example with the tag "<html" and the text "a<b><HTML>": the "<" at 1 is compared through
    // "<b><H" and fails, the next one at 4 is compared through "<HTML" and matches, so 4 is
    // returned. Near the end of the text mid() yields fewer characters than the tag has, which
    // never compare equal.
    for (qsizetype at = text.indexOf(QLatin1Char('<'), from); at >= 0;
         at = text.indexOf(QLatin1Char('<'), at + 1)) {
        if (QStringView(text).mid(at, tag.size()).compare(tag, Qt::CaseInsensitive) == 0)
            return at;
    }
    return -1;
}

} // namespace

QString DocumentPage::getHtmlText()
{
    return htmlSectionOf(BaseDocument::getFullText());
}

QString DocumentPage::htmlSectionOf(const QString &text)
{
    // The opening tag is searched without its ">", so that a tag with attributes is found too. In
    // "x<html>hi</html>y" the section starts at 1 and its closing tag at 9, so 9 + 7 - 1 = 15
    // characters are taken, closing tag included.
    const QLatin1String openTag("<html");
    const QLatin1String closeTag("</html>");
    const qsizetype start = indexOfTag(text, openTag, 0);
    if (start < 0)
        return QString();
    const qsizetype end = indexOfTag(text, closeTag, start);
    // A section that is never closed reaches to the end of the text.
    if (end < 0)
        return text.mid(start);
    const qsizetype second = indexOfTag(text, openTag, start + openTag.size());
    if (second >= 0 && second < end)
        return text.mid(start, second + openTag.size() - start);
    return text.mid(start, end + closeTag.size() - start);
}

void DocumentPage::updateCsLadspaText()
{
    // Without a slash lastIndexOf() gives -1, and mid(0) then takes the whole name.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    QString section = QStringLiteral("<csLADSPA>\n");
    section += QStringLiteral("Name=") + name + QLatin1Char('\n');
    section += QStringLiteral("Maker=Tonelith\n");
    section += QStringLiteral("UniqueID=") + QString::number(QRandomGenerator::global()->generate())
               + QLatin1Char('\n');
    section += QStringLiteral("Copyright=none\n");
    section += widgetLayouts.first()->getCsladspaLines();
    section += QStringLiteral("</csLADSPA>");
    // Replaces a section that is already in the text or inserts a new one; setExportSection()
    // decides which.
    setLadspaText(section);
}

void DocumentPage::updateCabbageText()
{
    // With no widgets the text is left alone, so a section from an earlier conversion stays as it
    // was.
    if (widgetCount() == 0) {
        UserPrompt::warning(parentWidget(), tr("Tonelith"), tr("There are no widgets to convert!"));
        return;
    }
    setCabbageText(QStringLiteral("<Cabbage>\n") + widgetLayouts.first()->getCabbageWidgets()
                   + QStringLiteral("</Cabbage>"));
}

void DocumentPage::setLadspaText(QString section)
{
    setExportSection(QStringLiteral("<csLADSPA>"), QStringLiteral("</csLADSPA>"), section);
}

void DocumentPage::setCabbageText(QString section)
{
    setExportSection(QStringLiteral("<Cabbage>"), QStringLiteral("</Cabbage>"), section);
}

void DocumentPage::setExportSection(const QString &openTag, const QString &closeTag,
                                    QString section)
{
    // Sections are written only into a csd file shown as one text. In the other cases the call
    // leaves the text unchanged and just logs a debug line.
    if (view->isSplitView()) {
        qCDebug(lcDocument) << "DocumentPage::setExportSection: Not implemented for split view";
        return;
    }
    if (view->getFileType() != CsdMode) {
        qCDebug(lcDocument)
            << "DocumentPage::setExportSection: Current file is not a csd file. Text not "
               "inserted!";
        return;
    }
    QPlainTextEdit *editor = view->getMainEditor();
    editor->moveCursor(QTextCursor::Start);
    QString text = view->getBasicText();
    const int start = text.indexOf(openTag);
    // The closing tag is looked for only behind the opening one. If either is missing, the text
    // counts as having no section and a new one is inserted further down.
    const int end = start < 0 ? -1 : text.indexOf(closeTag, start + openTag.size());
    if (start >= 0 && end >= 0) {
        // One past the closing tag. Say the section ends at 50 and "\n\n" follows: stop becomes
        // 51, one line break goes with the old section and the other stays to separate the new one
        // from the next line. On the next call only one break follows, so nothing more is taken.
        int stop = end + closeTag.size();
        // The empty line a first insertion left after the section goes with it, so that
        // writing the section again does not make the text grow.
        if (text.mid(stop, 2) == QLatin1String("\n\n"))
            ++stop;
        text.replace(start, stop - start, section);
        view->setBasicText(text);
        editor->moveCursor(QTextCursor::Start);
        return;
    }
    // First insertion: the section goes on lines of its own below the line that holds this tag, or
    // below the first line of the text when the tag is absent. The break inserted after it,
    // together with the one that already ended the line, makes the empty line that the replacing
    // branch above removes.
    const int synthesizer = text.indexOf(QLatin1String("<CsoundSynthesizer>"));
    QTextCursor cursor(editor->document());
    if (synthesizer >= 0)
        cursor.setPosition(synthesizer);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QLatin1Char('\n') + section + QLatin1Char('\n'));
    editor->setTextCursor(cursor);
}

QString DocumentPage::getCabbageText()
{
    if (view->isSplitView()) {
        qCDebug(lcDocument) << "DocumentPage::getCabbageText: Not implemented for split view";
        return QString();
    }
    if (view->getFileType() != CsdMode) {
        qCDebug(lcDocument) << "DocumentPage::getCabbageText: Current file is not a csd file.";
        return QString();
    }
    QPlainTextEdit *editor = view->getMainEditor();
    QTextDocument *document = editor->document();
    const QTextCursor open = document->find(QStringLiteral("<Cabbage>"), editor->textCursor(),
                                            QTextDocument::FindCaseSensitively);
    const QTextCursor close = open.isNull() ? QTextCursor()
                                            : document->find(QStringLiteral("</Cabbage>"), open,
                                                             QTextDocument::FindCaseSensitively);
    if (open.isNull() || close.isNull()) {
        qCDebug(lcDocument) << "DocumentPage::getCabbageText: No <Cabbage> section found.";
        return QString();
    }
    const QString text = view->getBasicText();
    const int start = text.indexOf(QLatin1String("<Cabbage>"));
    const int end = text.indexOf(QLatin1String("</Cabbage>"), start);
    editor->moveCursor(QTextCursor::Start);
    if (start < 0 || end < 0)
        return QString();
    // The length includes the closing tag. For "<Cabbage>x</Cabbage>" start is 0 and end is 10,
    // which gives 10 + 10 - 0 = 20 characters.
    return text.mid(start, end + int(qstrlen("</Cabbage>")) - start);
}

QString DocumentPage::macOptionPrefix(QString option)
{
    // Turns "WindowBounds" or "WindowBounds:" into "WindowBounds: ", the form in which entries
    // begin. Because the colon is part of the prefix, an option named "Window" cannot match an
    // entry of "WindowBounds".
    if (!option.endsWith(QLatin1Char(':')))
        option += QLatin1Char(':');
    if (!option.endsWith(QLatin1Char(' ')))
        option += QLatin1Char(' ');
    return option;
}

QString DocumentPage::getMacOptions(QString option)
{
    const QString prefix = macOptionPrefix(option);
    // The name is the user's text: compared as it is, it matches only itself.
    for (const QString &entry : std::as_const(macOptions)) {
        // The first entry with this prefix wins, and what follows the prefix is the value. An
        // unknown option gives an empty string, just as an option with an empty value does.
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    qCDebug(lcDocument).noquote() << QStringLiteral("Option %1 not found!").arg(option);
    return QString();
}

void DocumentPage::setMacOption(QString option, QString newValue)
{
    const QString prefix = macOptionPrefix(option);
    // Taken by reference so that the entry is rewritten in place. Only options already in the list
    // can be set: an unknown name is not added.
    for (QString &entry : macOptions) {
        if (entry.startsWith(prefix)) {
            entry = prefix + newValue;
            qCDebug(lcDocument) << "DocumentPage::setMacOption:" << entry;
            return;
        }
    }
    qCDebug(lcDocument) << "DocumentPage::setMacOption: Option not found!";
}

void DocumentPage::applyMacOptions(QStringList options)
{
    for (const QString &entry : std::as_const(options)) {
        if (!entry.startsWith(QLatin1String("WindowBounds: ")))
            continue;
        // "WindowBounds: 10 20 300 400" splits into five parts. Once the label is removed, the
        // remaining four give x 10, y 20, width 300 and height 400.
        QStringList parts = entry.split(QLatin1Char(' ')); // empty parts kept
        parts.removeFirst();
        if (parts.size() < 4)
            return;
        const int x = parts.at(0).toInt();
        const int y = parts.at(1).toInt();
        const int width = parts.at(2).toInt();
        const int height = parts.at(3).toInt();
        // toInt() gives 0 for a part that is not a number, so an unreadable width or height fails
        // this test and the panel keeps its place. An unreadable x or y is taken as 0.
        if (width >= 1 && height >= 1)
            widgetLayouts.first()->setOuterGeometry(QRect(x, y, width, height));
        // Only the first WindowBounds entry counts, even when its size was refused.
        return;
    }
    qCDebug(lcDocument) << "DocumentPage::applyMacOptions: no Geometry!";
}

// ---------------------------------------------------------------------------------------
// Editing commands routed by focus

WidgetLayout *DocumentPage::focusedPanel() const
{
    // Returns the first panel that has the focus, or null when none has; the callers then try the
    // editor.
    for (WidgetLayout *panel : widgetLayouts) {
        if (panel->hasFocus())
            return panel;
    }
    return nullptr;
}

void DocumentPage::copy()
{
    WidgetLayout *first = widgetLayouts.first();
    qCDebug(lcDocument) << "DocumentPage::copy:" << (first->hasFocus() ? "true" : "false");
    // Here the editor is asked first, and in every other case the first panel copies, whether or
    // not it has the focus.
    if (getView()->editorHasKeyboard())
        getView()->copy();
    else
        first->copy();
}

void DocumentPage::cut()
{
    // A focused panel takes precedence over the editor. When neither has the keyboard, nothing
    // happens.
    if (WidgetLayout *panel = focusedPanel())
        panel->cut();
    else if (getView()->editorHasKeyboard())
        getView()->cut();
}

void DocumentPage::paste()
{
    if (WidgetLayout *panel = focusedPanel())
        panel->paste();
    else if (getView()->editorHasKeyboard())
        getView()->paste();
}

void DocumentPage::undo()
{
    if (WidgetLayout *panel = focusedPanel()) {
        panel->undo();
        // Gives the focus back to the panel, so that the next undo or redo is routed to it again
        // and not to the text.
        panel->setFocus(Qt::OtherFocusReason);
    } else if (getView()->editorHasKeyboard()) {
        getView()->undo();
    }
}

void DocumentPage::redo()
{
    if (WidgetLayout *panel = focusedPanel()) {
        panel->redo();
        panel->setFocus(Qt::OtherFocusReason);
    } else if (getView()->editorHasKeyboard()) {
        getView()->redo();
    }
}

void DocumentPage::duplicateWidgets()
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts)) {
        if (panel->hasFocus())
            panel->duplicate();
    }
}

// ---------------------------------------------------------------------------------------
// Forwarders to the view

void DocumentPage::toggleLineArea()
{
    view->toggleLineArea();
}

void DocumentPage::toggleParameterMode()
{
    view->toggleParameterMode();
}

void DocumentPage::comment()
{
    getView()->comment();
}

void DocumentPage::uncomment()
{
    getView()->uncomment();
}

void DocumentPage::indent()
{
    getView()->indent();
}

void DocumentPage::unindent()
{
    getView()->unindent();
}

void DocumentPage::killLine()
{
    getView()->killLine();
}

void DocumentPage::killToEnd()
{
    getView()->killToEnd();
}

void DocumentPage::getToIn()
{
    getView()->getToIn();
}

void DocumentPage::inToGet()
{
    getView()->inToGet();
}

void DocumentPage::showOrc(bool show)
{
    getView()->showOrc(show);
}

void DocumentPage::showScore(bool show)
{
    getView()->showScore(show);
}

void DocumentPage::showOptions(bool show)
{
    getView()->showOptions(show);
}

void DocumentPage::showFileB(bool show)
{
    getView()->showFileB(show);
}

void DocumentPage::showOther(bool show)
{
    getView()->showOther(show);
}

void DocumentPage::showOtherCsd(bool show)
{
    getView()->showOtherCsd(show);
}

void DocumentPage::showWidgetEdit(bool show)
{
    getView()->showWidgetEdit(show);
}

void DocumentPage::setParsedUDOs(QList<QString> names)
{
    getView()->setParsedUDOs(names);
}

void DocumentPage::setEditorFocus()
{
    getView()->focusTextEditor();
}

void DocumentPage::showLineNumbers(bool show)
{
    view->showLineArea(show);
}

void DocumentPage::insertText(QString text, int section)
{
    getView()->insertText(text, section);
}

QString DocumentPage::getSelectedText(int section)
{
    return getView()->getSelectedText(section);
}

int DocumentPage::getViewMode()
{
    return view->getViewMode();
}

void DocumentPage::setViewMode(int mode)
{
    // Showing the text another way is no edit of it.
    const bool wasModified = isModified();
    view->setViewMode(mode);
    // Only a modified state that this call itself brought about is cleared. A document that was
    // modified before keeps its flag.
    if (!wasModified && isModified())
        setModified(false);
}

void DocumentPage::jumpToLine(int line)
{
    getView()->jumpToLine(line, true);
}

void DocumentPage::gotoLine(int line)
{
    getView()->jumpToLine(line, true);
}

void DocumentPage::gotoLineDialog()
{
    getView()->gotoLineDialog();
}

void DocumentPage::goBackToPreviousPosition()
{
    getView()->goBackToPreviousPosition();
}

void DocumentPage::gotoNextRow()
{
    // A focused panel has no rows: it is left as it is.
    if (getView()->childHasFocus())
        getView()->gotoNextLine();
}

QString DocumentPage::wordUnderCursor()
{
    return getView()->wordUnderCursor();
}

QString DocumentPage::lineUnderCursor()
{
    return getView()->lineUnderCursor();
}

QString DocumentPage::getActiveSection()
{
    return getView()->getActiveSection();
}

QString DocumentPage::getActiveText()
{
    return getView()->getActiveText();
}

void DocumentPage::print(QPrinter *printer)
{
    getView()->print(printer);
}

void DocumentPage::findReplace()
{
    getView()->findReplace();
}

void DocumentPage::findString()
{
    getView()->findString(QString());
}

// ---------------------------------------------------------------------------------------
// Settings

void DocumentPage::setTextFont(QFont font)
{
    view->setFont(font);
}

void DocumentPage::setTabStopWidth(int width)
{
    view->setTabStopWidth(width);
}

void DocumentPage::setTabIndents(bool indents)
{
    view->setTabIndents(indents);
}

void DocumentPage::setLineWrapMode(QPlainTextEdit::LineWrapMode mode)
{
    view->setLineWrapMode(mode);
}

void DocumentPage::setColorVariables(bool on)
{
    view->setColorVariables(on);
}

void DocumentPage::setAutoComplete(bool on, int delay)
{
    getView()->setAutoComplete(on, delay);
}

void DocumentPage::autoComplete()
{
    getView()->autoCompleteAtCursor();
}

void DocumentPage::setAutoParameterMode(bool on)
{
    getView()->setAutoParameterMode(on);
}

void DocumentPage::setEditorColors(QColor text, QColor background)
{
    // The colours are also kept as dynamic properties of the page. setHighlightingTheme() writes
    // the same two, so they hold whichever call came last.
    setProperty("textColor", text);
    setProperty("backgroundColor", background);
    view->setColors(text, background);
}

void DocumentPage::setConsoleFont(QFont font)
{
    console->setDefaultFont(font);
}

void DocumentPage::setConsoleColors(QColor text, QColor background)
{
    // The same colours again change nothing, and keep a run's output; the same two the other
    // way round (the colour theme turned dark or light) keep it too, recoloured; new colours
    // clear the console.
    if (text == m_consoleText && background == m_consoleBackground)
        return;
    // Has to be worked out before the members are overwritten below. Going from black on white to
    // white on black gives true and keeps the output; going from black on white to black on grey
    // gives false.
    const bool themeTurned = text == m_consoleBackground && background == m_consoleText;
    m_consoleText = text;
    m_consoleBackground = background;
    if (themeTurned)
        console->recolour(text, background);
    else
        console->setColors(text, background);
}

void DocumentPage::setKeyRepeatMode(bool repeat)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setKeyRepeatMode(repeat);
    console->setKeyRepeatMode(repeat);
}

void DocumentPage::setConsoleBufferSize(int size)
{
    engine->setConsoleBufferSize(size);
}

void DocumentPage::setWidgetEnabled(bool enabled)
{
    engine->enableWidgets(enabled);
}

void DocumentPage::showWidgetTooltips(bool show)
{
    // Like the other loops over the panels here, this reaches only those that exist now.
    // addWidgetLayout() does not pass these settings on itself.
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->showWidgetTooltips(show);
}

void DocumentPage::setFontOffset(double offset)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setFontOffset(offset);
}

void DocumentPage::setFontScaling(double scaling)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setFontScaling(scaling);
}

void DocumentPage::setOpenProperties(bool open)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setProperty("openProperties", open);
}

void DocumentPage::setGraphUpdateRate(int rate)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setRefreshRate(rate);
}

void DocumentPage::enableScoreSyntaxHighlighting(bool on)
{
    // Only sets the flag; no new colouring of the present text is asked for here.
    view->getHighlighter()->scoreSyntaxHighlighting = on;
}

void DocumentPage::setHighlightingTheme(QString theme)
{
    if (!view)
        return;
    highlightingTheme = theme;
    // Read before the theme is applied, because the new colours can make the text report a change.
    const bool wasModified = isModified();
    view->applyHighlightingTheme(theme);
    // Re-colouring the text is no edit: the document keeps the state it had.
    setModified(wasModified);
    // The theme's default format supplies the page's text and background colours, replacing those
    // that setEditorColors() stored.
    const QTextCharFormat format = view->getHighlighter()->getFormat(QStringLiteral("default"));
    setProperty("textColor", format.foreground().color());
    setProperty("backgroundColor", format.background().color());
}

// ---------------------------------------------------------------------------------------
// Widget panels

void DocumentPage::showWidgets(bool show)
{
    // Only a Csound document (or a new one) has a panel to show.
    if (show && CsdText::carriesPanel(fileName)) {
        for (WidgetLayout *panel : std::as_const(widgetLayouts)) {
            panel->adjustWidgetSize();
            panel->setVisible(true);
            panel->raise();
        }
        return;
    }
    // Reached by a plain request to hide, and also by a request to show panels for a file that
    // cannot carry one.
    hideWidgets();
}

void DocumentPage::hideWidgets()
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->hide();
}

void DocumentPage::setWidgetEditMode(bool active)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setEditMode(active);
}

QRect DocumentPage::getWidgetLayoutOuterGeometry()
{
    return widgetLayouts.first()->getOuterGeometry();
}

void DocumentPage::setWidgetLayoutOuterGeometry(QRect r)
{
    widgetLayouts.first()->setOuterGeometry(r);
}

void DocumentPage::passSelectedWidget(VornWidget *widget)
{
    // The page may have been built without a dialog, so the pointer is tested before each use.
    if (midiLearnDialog)
        midiLearnDialog->setCurrentWidget(widget);
}

void DocumentPage::passUnselectedWidget(VornWidget *widget)
{
    Q_UNUSED(widget);
    if (midiLearnDialog)
        midiLearnDialog->setCurrentWidget(nullptr);
}

void DocumentPage::showMidiLearn(VornWidget *widget)
{
    if (!midiLearnDialog)
        return;
    // The widget is set before the dialog opens, so that it comes up for the right one. setModal()
    // has to precede show() as well, since it has no effect on a dialog that is already visible.
    midiLearnDialog->setCurrentWidget(widget);
    midiLearnDialog->setModal(true);
    midiLearnDialog->show();
}

void DocumentPage::setModified(bool mod)
{
    // Not modified: the view is marked before the signal goes out, so that its receivers read
    // the new state.
    if (!mod && view)
        getView()->setModified(false);
    // true: modified(); false: the editors' texts marked unmodified (their undo histories
    // kept), the panels cleared, unmodified()
    BaseDocument::setModified(mod);
}

bool DocumentPage::isModified() const
{
    // Either side alone is enough to make the document modified. That is why setModified(false)
    // clears the view as well as the base: otherwise this would go on returning true.
    return BaseDocument::isModified() || (view && getView()->isModified());
}

// ---------------------------------------------------------------------------------------
// Small slots

void DocumentPage::textChanged()
{
    // Makes the next parseUdos() scan again. Scanning is left to that call, so a keystroke does
    // not pay for it.
    udoTextChanged = true;
    // Everyone who shows the document's state hears of it: an edit makes it modified, an
    // undo or redo back to the text last loaded or saved unmodified again.
    if (isModified())
        emit modified();
    else
        emit unmodified();
    // Sent after the state signal, so receivers that react to the text already know whether the
    // document is modified.
    emit currentTextUpdated();
}

void DocumentPage::setHelp()
{
    emit setHelpSignal();
}

void DocumentPage::perfEnded()
{
    // The engine's signal is delivered in the page's thread, queued when the engine stops in
    // another one, so it is from the page's thread that stopSignal goes out.
    emit stopSignal();
}

// ---------------------------------------------------------------------------------------
// User-defined opcodes

void DocumentPage::parseUdos(bool force)
{
    // The scan covers the whole text, so it is skipped while no edit has been reported since the
    // last one. force overrides this.
    if (!udoTextChanged && !force)
        return;
    setUdoNames(udoNamesIn(csoundText()));
    udoTextChanged = false;
}

QStringList DocumentPage::udoNamesIn(const QString &text)
{
    // Matches the head of a definition: after a line break "opcode Foo, a, kk" gives "Foo". Both
    // type lists may hold letters, brackets and 0, and neither may be empty. The pattern is
    // static, so it is built once and not for every scan.
    static const QRegularExpression pattern(QStringLiteral(
        "\\n\\s*\\bopcode\\s+(\\w+)\\s*,\\s*[a-zA-Z0\\[\\]]+\\s*,\\s*[a-zA-Z0\\[\\]]+"));
    QStringList names;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    // Names come in the order of the text, and a name defined twice is listed twice.
    while (matches.hasNext())
        names.append(matches.next().captured(1));
    return names;
}

void DocumentPage::setUdoNames(const QStringList &names, bool inSlices)
{
    const qsizetype previousCount = udoNames.size();
    udoNames = names;
    Highlighter *highlighter = view->getHighlighter();
    // The highlighter needs the new names before any colouring below starts, or the text would be
    // coloured by the old list.
    highlighter->setUDOs(udoNames);
    if (udoNames.size() == previousCount)
        return;
    if (inSlices)
        highlighter->rehighlightInSlices();
    else
        highlighter->recolour();
}

// ---------------------------------------------------------------------------------------
// MIDI

void DocumentPage::queueMidiIn(std::vector<unsigned char> *message)
{
    // MIDI input thread: no lock, no allocation on the path of a normal message.
    const std::size_t size = message ? message->size() : 0;
    // Ordinary MIDI messages have one to three bytes. Longer ones, such as system exclusive data,
    // and empty ones are dropped with a debug line. A null pointer counts as size 0, so message
    // can be dereferenced in this branch.
    if (size >= 1 && size <= 3) {
        // A full ring or a cleared flag only keeps the message from the panel.
        if (panelMidiEnabled)
            widgetLayouts.first()->queueMidiMessage(message->data(), int(size));
        // The engine gets the message whether or not the panel took it.
        engine->queueMidiIn(message);
        return;
    }
    // Kept apart from the long messages because there is no status byte to read: at(0) would throw
    // on an empty vector.
    if (size == 0)
        qCDebug(lcDocument) << "MIDI message ignored. nBytes=" << size;
    else
        qCDebug(lcDocument) << "MIDI message ignored. nBytes=" << size
                            << " status =" << int(message->at(0));
}

void DocumentPage::queueVirtualMidiIn(std::vector<unsigned char> &message)
{
    engine->queueVirtualMidiIn(message);
}

// ---------------------------------------------------------------------------------------
// Running

int DocumentPage::play(CsoundOptions *options)
{
    // A script is run by the interpreter, so the Csound options play no part in it.
    if (fileName.endsWith(QLatin1String(".py"))) {
        console->reset();
        return runPython();
    }
    getView()->unmarkErrorLines(); // the marks of the last run go; this run reports its own
    // Csound's lines are those of the file it compiles the orchestra from: a score run with
    // its companion orchestra has them in the companion.
    m_runReadsOwnText = options && options->fileName == fileName;
    // The flag above has to be set before this call, because the engine reports error lines while
    // it is still compiling inside it. With a companion orchestra the flag is false, and line
    // numbers that belong to the other file mark nothing here.
    return BaseDocument::play(options);
}

int DocumentPage::runPython()
{
    if (m_python) {
        // Another run is under way: it ends (and is signalled) before the new one starts.
        QProcess *previous = m_python;
        previous->kill();
        previous->waitForFinished(processKillTimeout); // delivers finished() to the page
        // Still the same process when the wait ran out before finished() arrived. The end is then
        // handled by hand, so that m_python is free for the new run and stopSignal is still sent
        // for the old one.
        if (m_python == previous)
            onPythonFinished(previous);
    }
    auto *process = new QProcess(this);
    // The decoders keep state between reads: when a read ends in the middle of a UTF-8 character,
    // such as after the first of the two bytes of "é", the rest is joined to it in the next read.
    // Each stream has its own, since their bytes must not mix, and both are renewed so that
    // nothing is carried over from the last run.
    m_pythonOut = QStringDecoder(QStringDecoder::Utf8);
    m_pythonErr = QStringDecoder(QStringDecoder::Utf8);
    m_pythonExitCode = -1;
    // The script runs in its own folder; the program's current directory stays as it is.
    process->setWorkingDirectory(QFileInfo(fileName).absolutePath());
    // A copy of the program's own environment, so the variable added below reaches the script and
    // not this program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Output is shown as it comes, not when the interpreter's buffer happens to fill.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { readPythonOutput(process); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { readPythonOutput(process); });
    // Connected before the start, so that even a script that ends at once is noticed.
    connect(process, &QProcess::finished, this, [this, process] { onPythonFinished(process); });
    // Set before the start too: onPythonFinished() ignores any process other than m_python, so a
    // quick end would otherwise go unhandled.
    m_python = process;
    pythonRunning = true;
    const QString program =
        pythonExecutable.isEmpty() ? QStringLiteral("python") : pythonExecutable;
    // An absolute path: a name that starts with "-" cannot be taken for an option.
    process->start(program, {QFileInfo(fileName).absoluteFilePath()}, QIODevice::ReadWrite);
    // Blocks the calling thread until the interpreter runs, fails to start or the time is up.
    if (!process->waitForStarted(processStartTimeout)) {
        console->appendMessage(tr("Could not start the Python interpreter \"%1\": %2\n")
                                   .arg(program, process->errorString()));
        // A process that could not start does not emit finished(), so its end is handled here.
        // m_python is cleared and stopSignal goes out before -1 is returned, which leaves the page
        // ready for another run.
        if (m_python == process)
            onPythonFinished(process);
        return -1;
    }
    return 0;
}

void DocumentPage::readPythonOutput(QProcess *process)
{
    // Empties both streams whichever of them had data. Within one call the standard output is
    // shown before the errors, so the order in which the script wrote to the two streams can
    // differ from what the console shows.
    const QByteArray output = process->readAllStandardOutput();
    if (!output.isEmpty())
        console->appendMessage(m_pythonOut.decode(output));
    const QByteArray errors = process->readAllStandardError();
    if (!errors.isEmpty())
        console->appendMessage(m_pythonErr.decode(errors));
}

void DocumentPage::onPythonFinished(QProcess *process)
{
    if (process != m_python)
        return; // this run has been handled already
    // Fetches what arrived after the last read signal, so the final lines of a script are not lost
    // when the process is let go.
    readPythonOutput(process);
    // The exit code means something only after a normal end: a script that leaves with 3 gives 3,
    // one that was killed gives -1. A failed start is tested separately, because exitStatus()
    // alone does not reveal it.
    const bool normalExit = process->exitStatus() == QProcess::NormalExit
                            && process->error() != QProcess::FailedToStart;
    m_pythonExitCode = normalExit ? process->exitCode() : -1;
    qCDebug(lcDocument) << "DocumentPage::onPythonFinished: exit code" << m_pythonExitCode;
    // The state is cleared before stopSignal goes out, so receivers see the script as ended and
    // may start the next run at once.
    m_python = nullptr;
    pythonRunning = false;
    disconnect(process, nullptr, this, nullptr);
    // This can run inside a signal of the process itself, where deleting it directly would pull
    // the object from under its own code. It goes once control is back in the event loop.
    process->deleteLater();
    emit stopSignal();
}

void DocumentPage::abandonPython()
{
    if (!m_python)
        return;
    QProcess *process = m_python;
    m_python = nullptr;
    pythonRunning = false;
    // waitForFinished() below can still emit the read signals. Cut off first, they cannot write to
    // a console from a page that is going away.
    disconnect(process, nullptr, this, nullptr);
    process->kill();
    process->waitForFinished(processKillTimeout);
    // Deleted directly, as the caller is not a handler of the process and the page may not live to
    // see a deferred deletion.
    delete process;
}

void DocumentPage::stop()
{
    BaseDocument::stop();
    if (pythonRunning) {
        // Cleared at once, so a second stop() does not kill again. m_python stays set, because
        // onPythonFinished() needs it to recognise the run and fetch its last output.
        pythonRunning = false;
        // The end arrives through finished(): remaining output, then stopSignal.
        if (m_python)
            m_python->kill();
    }
}

int DocumentPage::record(int format, const QString &stem)
{
    // Paths that begin with ":/" are Qt resources inside the program. The recording is written
    // beside the document, and nothing can be written there.
    if (fileName.startsWith(QLatin1String(":/"))) {
        UserPrompt::critical(parentWidget(), tr("Tonelith"),
                             tr("You must save the examples to use Record."));
        return -1;
    }
    // Beside a file of a name of many bytes, the recording's name is cut to the folder's limit.
    const QFileInfo base(stem.isEmpty() ? fileName : stem);
    // Tries numbers until a name is free: "a.csd" gives "a.csd-000.wav", then "a.csd-001.wav", so
    // an earlier recording is not overwritten. The suffix is rebuilt each time round because its
    // length counts against the limit: with a limit of 255, "-000.wav" leaves 247 for the name,
    // while "-1000.wav" leaves 246.
    const qsizetype limit = fileNameLimit(base.absolutePath());
    int number = 0;
    QString name;
    do {
        const QString suffix = QStringLiteral("-%1.wav").arg(number++, 3, 10, QLatin1Char('0'));
        name = base.absolutePath() + QLatin1Char('/')
               + cutFileName(base.fileName(), limit - suffix.size()) + suffix;
    } while (QFile::exists(name));
    emit setCurrentAudioFile(name);
    return engine->startRecording(format, name);
}

void DocumentPage::registerButton(VornButton *button)
{
    // The button's signals go to the main window's slots and not to the page's own. Each is
    // connected separately, so one that fails leaves a warning and the others still work.
    connectToMainWindow(button, SIGNAL(play()), SLOT(play()));
    connectToMainWindow(button, SIGNAL(render()), SLOT(render()));
    connectToMainWindow(button, SIGNAL(pause()), SLOT(pause()));
    connectToMainWindow(button, SIGNAL(stop()), SLOT(stop()));
}

void DocumentPage::sendCodeToEngine(QString code)
{
    engine->evaluate(code);
}

QString DocumentPage::getDotText()
{
    // Makes the graph at once in the calling thread, with a flag that stays false and so never
    // cancels it.
    const std::atomic<bool> never{false};
    return dotTextMaker()(never);
}

// Reads what it needs from the page now and returns a function that no longer touches the page, so
// the slow part can run later or in another thread. Whoever calls that function must keep the
// cancel flag alive until it returns, since the generator is given its address.
std::function<QString(const std::atomic<bool> &)> DocumentPage::dotTextMaker()
{
    if (fileName.endsWith(QLatin1String("sco"))) {
        qCDebug(lcDocument) << "DocumentPage::getDotText: No dot for sco files";
        return [](const std::atomic<bool> &) { return QString(); };
    }
    QString text = BaseDocument::getFullText();
    // A plain orchestra file is used whole; from other files only the orchestra part is taken.
    if (!fileName.endsWith(QLatin1String("orc")))
        text = DotGenerator::orchestraOf(text);
    // The catalogue's containers are shared with the original until the GUI thread changes
    // it; the inspector's table of the document's own opcodes is copied beside it.
    struct Catalogue
    {
        OpEntryParser parser;
        QHash<QString, Opcode> udos;
    };
    std::shared_ptr<Catalogue> catalogue;
    // Without a parser the catalogue stays null, and the generator is given a null pointer.
    if (opcodeParser) {
        catalogue = std::make_shared<Catalogue>(
            Catalogue{*opcodeParser, opcodeParser->inspectorUdos ? *opcodeParser->inspectorUdos
                                                                 : QHash<QString, Opcode>()});
        // Points the copied parser at the table copied with it, not at the original's. The pointer
        // stays valid because both live in one heap object: copies of the returned function share
        // it through the shared_ptr, and the last copy frees it.
        catalogue->parser.inspectorUdos = &catalogue->udos;
    }
    return
        [name = fileName, text = std::move(text), catalogue](const std::atomic<bool> &cancelled) {
            DotGenerator generator(name, text, catalogue ? &catalogue->parser : nullptr);
            generator.setCancelFlag(&cancelled);
            return generator.getDotText();
        };
}

// ---------------------------------------------------------------------------------------
// Scripting facade

void DocumentPage::setChannelValue(QString channel, double value)
{
    // A value that is set goes to every panel, whereas reading one back asks the first panel only.
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->newValue(std::pair<QString, double>(channel, value));
}

double DocumentPage::getChannelValue(QString channel)
{
    return widgetLayouts.first()->getValueForChannel(channel, nullptr, 0.0);
}

void DocumentPage::setChannelString(QString channel, QString value)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->newValue(std::pair<QString, QString>(channel, value));
}

QString DocumentPage::getChannelString(QString channel)
{
    return widgetLayouts.first()->getStringForChannel(channel, nullptr);
}

void DocumentPage::setWidgetProperty(QString widgetId, QString property, QVariant value)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setWidgetProperty(widgetId, property, value);
}

QVariant DocumentPage::getWidgetProperty(QString widgetId, QString property)
{
    return widgetLayouts.first()->getWidgetProperty(widgetId, property);
}

QStringList DocumentPage::getWidgetUuids()
{
    // Collected from all the panels, in panel order.
    QStringList uuids;
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        uuids += panel->getUuids();
    return uuids;
}

bool DocumentPage::destroyWidget(QString widgetId)
{
    return widgetLayouts.first()->destroyWidget(widgetId);
}

QStringList DocumentPage::listWidgetProperties(QString widgetId)
{
    return widgetLayouts.first()->listProperties(widgetId);
}

void DocumentPage::loadPreset(int index)
{
    widgetLayouts.first()->loadPresetFromIndex(index);
}

QString DocumentPage::getSelectedWidgetsText()
{
    return widgetLayouts.first()->getSelectedWidgetsText();
}

QString DocumentPage::getQml()
{
    return widgetLayouts.first()->getQml();
}

QString DocumentPage::getMidiControllerInstrument()
{
    return widgetLayouts.first()->getMidiControllerInstrument();
}

void DocumentPage::focusWidgets()
{
    widgetLayouts.first()->setFocus(Qt::OtherFocusReason);
}

QString DocumentPage::createNewLabel(int x, int y, QString channel)
{
    // As with the other calls of this family, the widget is made in the first panel, and the
    // string the panel returns is handed back unchanged.
    return widgetLayouts.first()->createNewLabel(x, y, channel);
}

QString DocumentPage::createNewDisplay(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewDisplay(x, y, channel);
}

QString DocumentPage::createNewScrollNumber(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewScrollNumber(x, y, channel);
}

QString DocumentPage::createNewLineEdit(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewLineEdit(x, y, channel);
}

QString DocumentPage::createNewSpinBox(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewSpinBox(x, y, channel);
}

QString DocumentPage::createNewSlider(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewSlider(x, y, channel);
}

QString DocumentPage::createNewButton(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewButton(x, y, channel);
}

QString DocumentPage::createNewKnob(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewKnob(x, y, channel);
}

QString DocumentPage::createNewCheckBox(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewCheckBox(x, y, channel);
}

QString DocumentPage::createNewMenu(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewMenu(x, y, channel);
}

QString DocumentPage::createNewMeter(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewMeter(x, y, channel);
}

QString DocumentPage::createNewConsole(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewConsole(x, y, channel);
}

QString DocumentPage::createNewGraph(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewGraph(x, y, channel);
}

QString DocumentPage::createNewScope(int x, int y, QString channel)
{
    return widgetLayouts.first()->createNewScope(x, y, channel);
}

// ---------------------------------------------------------------------------------------
// Statistics and state

int DocumentPage::lineCount(bool csoundTextOnly)
{
    // Counts line breaks: "a\nb\n" gives 2, while "a\nb" gives 1 because its last line has no
    // break. With csoundTextOnly the embedded files and the application section are left out.
    const QString text = csoundTextOnly ? csoundText() : getFullText();
    return int(text.count(QLatin1Char('\n')));
}

int DocumentPage::characterCount(bool csoundTextOnly)
{
    const QString text = csoundTextOnly ? csoundText() : getFullText();
    return int(text.size());
}

int DocumentPage::instrumentCount()
{
    // Only blanks and tabs may stand between the line break and "instr", so a definition behind a
    // ";" is not counted. The white space required after it keeps out longer words such as
    // "instrument".
    static const QRegularExpression instrumentHead(QStringLiteral("\\n[ \\t]*instr\\s"));
    return int(csoundText().count(instrumentHead));
}

int DocumentPage::udoCount()
{
    // Looks at the head alone, without the type lists that udoNamesIn() requires, so a
    // half-written definition is counted here although its name is not listed there.
    static const QRegularExpression opcodeHead(QStringLiteral("\\n[ \\t]*opcode\\s"));
    return int(csoundText().count(opcodeHead));
}

int DocumentPage::widgetCount()
{
    // Counts the opening tags in the widgets' text. The tag is given without its ">", so
    // attributes after it do not matter.
    return int(getWidgetsText().count(QLatin1String("<bsbObject")));
}

QString DocumentPage::embeddedFiles()
{
    // The blank at the end of the search text belongs to an opening tag with attributes, so
    // closing tags are not counted along with it.
    return QString::number(view->getFileB().count(QLatin1String("<CsFileB ")));
}

bool DocumentPage::isRunning()
{
    // A script stops counting as running as soon as stop() has been called, even though its
    // process may take a moment longer to end.
    return engine->isRunning() || pythonRunning;
}

bool DocumentPage::isRecording()
{
    return engine->isRecording();
}

bool DocumentPage::usesFltk()
{
    // A plain search of the text: the word is also found inside a comment or as part of a longer
    // name.
    return csoundText().contains(QLatin1String("FLpanel"));
}
