#include "basedocument.h"

#include "document/baseview.h"
#include "document/csdtext.h"
#include "document/documentlogging.h"

#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"
#include "panel/csdpanel.h"
#include "panel/widgetlayout.h"
#include "widgets/vornbutton.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

BaseDocument::BaseDocument(QWidget *parent, OpEntryParser *parser, ConfigLists *lists)
    : QObject(parent)
    , opcodeParser(parser)
{
    engine = new CsoundEngine(lists);
    // The derived class's override is not in effect yet: this is always the base version.
    widgetLayouts.append(BaseDocument::newWidgetLayout());
    engine->setWidgetLayout(widgetLayouts.first());
    console = new ConsoleWidget();
    console->setReadOnly(true);
    // The document's console is the engine's first: its error lists mark the error lines.
    engine->registerConsole(console);
    connect(console, &ConsoleWidget::keyPressed, engine, &CsoundEngine::keyPressForCsound);
    connect(console, &ConsoleWidget::keyReleased, engine, &CsoundEngine::keyReleaseForCsound);
    panelMidiEnabled = true;
}

BaseDocument::~BaseDocument()
{
    // The engine goes first: a running performance writes into the panels until it is
    // stopped, so they may only be deleted after that.
    engine->disconnect();
    engine->stop();
    delete engine;
    engine = nullptr;
    while (!widgetLayouts.isEmpty()) {
        WidgetLayout *panel = widgetLayouts.takeLast();
        panel->hide();
        delete panel;
    }
    // The main window normally puts the console into its console dock, which keeps it. One
    // that nobody took would otherwise be lost.
    if (console && !console->parent())
        delete console;
}

void BaseDocument::loadTextString(QString &text)
{
    setTextString(text);
    if (view)
        view->markTextUnmodified();
}

void BaseDocument::setFileName(QString name)
{
    fileName = name;
    if (view)
        view->setFileType(editorModeForFileName(name));
}

WidgetLayout *BaseDocument::newWidgetLayout()
{
    auto *panel = new WidgetLayout(nullptr);
    panel->setWindowFlags(panel->windowFlags() | Qt::Window);
    connect(panel, &WidgetLayout::queueEventSignal, this,
            [this](const QString &line) { queueEvent(line); });
    connect(panel, &WidgetLayout::registerButton, this, &BaseDocument::registerButton);
    return panel;
}

QString BaseDocument::getFullText()
{
    QString text = view ? view->getFullText() : QString();
    // A document that carries no panel gets none written, and its live panel is left as it
    // is: writing the text must never change the document.
    if (CsdText::carriesPanel(fileName)) {
        text += getWidgetsText();
        text += getPresetsText();
        text += QLatin1Char('\n');
    }
    return text;
}

void BaseDocument::widgetsVisible(bool visible)
{
    for (WidgetLayout *panel : std::as_const(widgetLayouts)) {
        panel->setVisible(visible);
        panel->raise();
    }
}

void BaseDocument::setFlags(int flags)
{
    engine->getUserData()->flags = flags;
}

void BaseDocument::setAppProperties(AppProperties properties)
{
    if (view)
        view->setAppProperties(properties);
}

AppProperties BaseDocument::getAppProperties() const
{
    return view ? view->getAppProperties() : AppProperties();
}

bool BaseDocument::hasUnreadableAppSection() const
{
    return view && view->hasUnreadableAppSection();
}

WidgetLayout *BaseDocument::getWidgetLayout() const
{
    return widgetLayouts.isEmpty() ? nullptr : widgetLayouts.first();
}

QString BaseDocument::getBasicText() const
{
    return view ? view->getBasicText() : QString();
}

QString BaseDocument::getOrc() const
{
    return view ? view->getOrc() : QString();
}

QString BaseDocument::getSco() const
{
    return view ? view->getSco() : QString();
}

QString BaseDocument::getOptionsText() const
{
    return view ? view->getOptionsText() : QString();
}

QString BaseDocument::getWidgetsText() const
{
    return CsdText::reindentXml(widgetLayouts.first()->getWidgetsText(), 1);
}

QString BaseDocument::getPresetsText() const
{
    return widgetLayouts.first()->getPresetsText();
}

int BaseDocument::parseAndRemoveWidgetText(QString &text)
{
    const CsdPanel::WidgetText found = CsdPanel::takeWidgetText(text);
    WidgetLayout *panel = widgetLayouts.first();
    // One panel per document: later blocks are gone from the text and not loaded. The user
    // hears of it now, while the file on disk still holds them.
    if (found.panels.size() > 1)
        panel->warnMoreThanOnePanel(fileName);
    QElapsedTimer timer;
    timer.start();
    CsdPanel::load(panel, found);
    qCDebug(lcDocument) << "BaseDocument::parseAndRemoveWidgetText: panel loaded in"
                        << timer.elapsed() << "ms";
    if (found.panels.isEmpty() || !found.panelsComplete || !found.presetsComplete)
        return 0;
    return int(found.panels.size());
}

bool BaseDocument::isModified() const
{
    // The split view's text as its history judges it (the single view's is the derived view's
    // business).
    if (m_modified || (view && view->isSplitView() && view->isTextModified()))
        return true;
    for (WidgetLayout *panel : widgetLayouts) {
        if (panel->isModified())
            return true;
    }
    return false;
}

int BaseDocument::play(CsoundOptions *options)
{
    while (runState == Stopping) {
        qCDebug(lcDocument) << "BaseDocument::play: Stopping, waiting";
        QThread::msleep(100);
    }
    {
        QMutexLocker locker(&runMutex);
        runState = Starting;
        if (!engine->isRunning()) {
            // Values pending from the last run and stale graphs go before the new run.
            for (WidgetLayout *panel : std::as_const(widgetLayouts)) {
                panel->flush();
                panel->clearGraphs();
            }
        }
        runState = Idle;
    }
    return engine->play(options); // not under the lock: the engine takes its own
}

void BaseDocument::pause()
{
    engine->pause();
}

void BaseDocument::stop()
{
    if (!engine->isRunning()) {
        // isRunning() only tries the performance lock for a moment: a busy lock reads as
        // "not running". The engine's own stop waits for the lock and ignores an idle engine,
        // so a stop request always reaches a performance that exists.
        qCDebug(lcDocument) << "BaseDocument::stop: Csound is not running";
        if (runState == Idle) {
            QMutexLocker locker(&runMutex);
            engine->stop();
        }
        return;
    }
    if (runState == Starting) {
        qCDebug(lcDocument) << "BaseDocument::stop: Asked to stop, but we are already starting";
        return;
    }
    if (runState == Stopping) {
        qCDebug(lcDocument) << "BaseDocument::stop: Already stopping";
        return;
    }
    QMutexLocker locker(&runMutex);
    runState = Stopping;
    engine->stop(); // joins the performance thread
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->engineStopped();
    runState = Idle;
}

int BaseDocument::record(int mode)
{
    return engine->startRecording(mode, QStringLiteral("output.wav"));
}

void BaseDocument::stopRecording()
{
    engine->stopRecording();
}

void BaseDocument::queueEvent(QString line, int delay)
{
    engine->queueEvent(line, delay);
}

void BaseDocument::setModified(bool mod)
{
    if (mod) {
        m_modified = true;
        emit modified();
        return;
    }
    // Every flag is down before the signal: a receiver reads the new state from isModified().
    // The text as it stands is the one an undo or a redo comes back to as unmodified.
    if (view)
        view->markTextUnmodified();
    m_modified = false;
    for (WidgetLayout *panel : std::as_const(widgetLayouts))
        panel->setModified(false);
    emit unmodified();
}

void BaseDocument::setView(BaseView *newView)
{
    if (view)
        disconnect(view, nullptr, this, nullptr);
    view = newView;
    if (view) {
        connect(view, &BaseView::sectionEdited, this, &BaseDocument::onSectionEdited);
        view->setFileType(editorModeForFileName(fileName));
    }
}

void BaseDocument::readTextIntoView(QString &text)
{
    if (CsdText::carriesPanel(fileName))
        parseAndRemoveWidgetText(text);
    if (view)
        view->setFullText(text, true);
}

QString BaseDocument::composeFileText()
{
    return joinFileText(fileTextParts());
}

FileTextParts BaseDocument::fileTextParts()
{
    return fileTextParts([](QTextDocument *document) { return document->toRawText(); });
}

FileTextParts BaseDocument::fileTextParts(const RawTextOf &rawText)
{
    FileTextParts parts;
    parts.hasView = view != nullptr;
    if (view)
        parts.view = view->textParts(rawText);
    // A document that carries no panel gets none written, and its live panel is left as it
    // is: writing the text must never change the document.
    parts.panel = CsdText::carriesPanel(fileName);
    if (parts.panel) {
        parts.widgets = getWidgetsText();
        parts.presets = getPresetsText();
    }
    parts.legacy = oldFormat && parts.panel;
    if (parts.legacy) {
        parts.macOptions = macOptions;
        parts.macWidgets = widgetLayouts.first()->getMacWidgetsText();
        parts.macPresets = macPresets;
    }
    parts.lineEnding = lineEnding;
    return parts;
}

QString BaseDocument::joinFileText(const FileTextParts &parts)
{
    QString text = parts.hasView ? BaseView::joinFullText(parts.view) : QString();
    if (parts.panel) {
        text += parts.widgets;
        text += parts.presets;
        text += QLatin1Char('\n');
    }
    if (parts.legacy) {
        // Legacy blocks already in the text would otherwise be joined by a fresh set on every
        // save; the ones written now replace them. Options and presets the document holds no
        // copy of are the file's own and stay where they are.
        text = CsdText::removeTagBlocks(text, QStringLiteral("MacGUI"));
        if (!parts.macOptions.isEmpty())
            text = CsdText::removeTagBlocks(text, QStringLiteral("MacOptions"));
        if (!parts.macPresets.isEmpty())
            text = CsdText::removeTagBlocks(text, QStringLiteral("MacPresets"));
        text += CsdText::legacyText(parts.macOptions, parts.macWidgets, parts.macPresets);
    }
    return CsdText::changeLineEndings(text, parts.lineEnding);
}

void BaseDocument::onSectionEdited()
{
    // An undo or a redo back to the text last loaded or saved leaves the document unmodified.
    if (isModified())
        emit modified();
    else
        emit unmodified();
}

void BaseDocument::setFileStamp(const FileStamp &stamp)
{
    fileStamp = stamp;
    if (!stamp.isValid() || !stamp.needsBytes())
        return;
    // A precise timer: a coarse one may fire early, before the stamp can settle.
    QTimer::singleShot(stamp.settleAfterMs() + 50, Qt::PreciseTimer, this, [this, stamp] {
        if (!fileStamp.isSameAs(stamp))
            return; // saved or reloaded meanwhile: that stamp settles in its turn
        auto *watcher = new QFutureWatcher<FileStamp>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, stamp] {
            watcher->deleteLater();
            if (fileStamp.isSameAs(stamp))
                fileStamp = watcher->result();
        });
        watcher->setFuture(QtConcurrent::run([stamp] { return stamp.settled(); }));
    });
}
