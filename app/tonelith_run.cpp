// The window's run slots, which RunControl serves, and code evaluation.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/mainactions.h"
#include "app/runcontrol.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/livecodeeditor.h"
#include "engine/csoundengine.h"
#include "panel/widgetpanel.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QRegularExpression>

// Passes the window's run commands to the RunControl object and decides where code for live
// evaluation goes. evaluate() and evaluateSection() collect text from the code pad if it has the
// keyboard, else from the current document, and give it to evaluateString(). That sends score
// lines as events and passes orchestra code on only after the document's engine has parsed it. The
// document is chosen by curPage, which is checked against the list of pages before use.
void Tonelith::play(bool realtime, int index)
{
    m_runControl->play(realtime, index);
}

void Tonelith::pause()
{
    pause(-1);
}

void Tonelith::pause(int index)
{
    m_runControl->pause(index);
}

void Tonelith::stop()
{
    stop(-1);
}

void Tonelith::stop(int index)
{
    m_runControl->stop(index);
}

void Tonelith::stopAll()
{
    m_runControl->stopAll();
}

void Tonelith::stopAllOthers()
{
    m_runControl->stopAllOthers();
}

void Tonelith::markStopped()
{
    // Every document's stop signal reaches here: the document tells whose run ended.
    m_runControl->markStopped(qobject_cast<DocumentPage *>(sender()));
    // Runs after the stop is recorded. Held virtual keyboard notes whose performance has ended are
    // dropped, so a late key release does not reach a later run.
    forgetEndedKeyboardNotes();
}

void Tonelith::perfEnded()
{
    m_runControl->perfEnded();
}

void Tonelith::record(bool on)
{
    record(on, -1);
}

void Tonelith::record(bool on, int index)
{
    m_runControl->record(on, index);
}

void Tonelith::render()
{
    m_runControl->render();
}

// Evaluates the given code or, when it is empty, the active text of the code pad or the current
// document.
void Tonelith::evaluate(QString code)
{
    if (code.isEmpty()) {
        if (DocumentView *padView = codePadWithKeyboard()) {
            code = padView->getActiveText();
        } else if (curPage >= 0 && curPage < documentPages.size()) {
            code = documentPages[curPage]->getActiveText();
            // At most one line break means a single line was evaluated. Moving to the next row
            // lets repeated calls step through a document line by line; a longer selection leaves
            // the cursor alone.
            if (code.count(QLatin1Char('\n')) <= 1)
                documentPages[curPage]->gotoNextRow();
        }
    }
    // Anything shorter than two characters, such as a lone line break, is dropped.
    if (code.size() >= 2)
        evaluateString(code);
}

void Tonelith::evaluateSection()
{
    QString code;
    if (DocumentView *padView = codePadWithKeyboard())
        code = padView->getActiveText();
    else if (curPage >= 0 && curPage < documentPages.size())
        code = documentPages[curPage]->getActiveSection();
    evaluateString(code);
}

void Tonelith::evaluateString(QString evalCode)
{
    // Code from a document stops here too when this mode is off, not only code from the pad.
    if (!m_actions->scratchPadCsdModeAct->isChecked())
        return;
    // A score line: "i" or "f", then three numeric fields, integer or real ("i 1 0.5 0.25").
    static const QRegularExpression scoreLine(
        QStringLiteral("[if]\\s*-*[0-9.]*[0-9]\\s+-*[0-9.]*[0-9]\\s+-*[0-9.]*[0-9].*\\n"));
    // Score lines go where the orchestra code goes: to the current document, whatever its kind.
    if (scoreLine.match(evalCode).hasMatch()) {
        sendEvent(curPage, evalCode, 0);
        return;
    }
    if (curPage < 0 || curPage >= documentPages.size())
        return;
    CsoundEngine *engine = documentPages[curPage]->getEngine();
    if (!engine)
        return;
    // Parsed by the engine under its instance lock: a score that ends meanwhile cannot
    // destroy the instance in the middle of the parse.
    bool hadInstance = false;
    if (!engine->parsesAsOrchestra(evalCode, &hadInstance)) {
        // The message appears only if an instance did the parsing. Without a running one the code
        // is dropped silently.
        if (hadInstance)
            qCDebug(lcApp) << "Not Csound code or cannot compile";
        return;
    }
    evaluateCsound(evalCode);
}

void Tonelith::evaluateCsound(QString code)
{
    if (DocumentPage *page = currentPage())
        page->sendCodeToEngine(code);
}

void Tonelith::sendEvent(QString eventLine, double delay)
{
    m_runControl->sendEvent(eventLine, delay);
}

void Tonelith::sendEvent(int index, QString line, double delay)
{
    m_runControl->sendEvent(index, line, delay);
}

// An index of -1 means the current page. The result is null for an index out of range, so callers
// must check it.
CsoundEngine *Tonelith::getEngine(int index)
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentPages.size())
        return nullptr;
    return documentPages[index]->getEngine();
}

void Tonelith::setScratchPadMode(bool csdMode)
{
    if (auto *pad = qobject_cast<LiveCodeEditor *>(m_scratchPad->widget()))
        pad->setCsdMode(csdMode);
}

void Tonelith::setWidgetEditMode(bool active)
{
    for (DocumentPage *page : std::as_const(documentPages))
        page->setWidgetEditMode(active);
}

void Tonelith::testAudioSetup()
{
    qCDebug(lcApp) << "Tonelith::testAudioSetup";
    // A negative result means the test document could not be loaded; playing on would start
    // whatever document is current.
    if (loadFile(QStringLiteral(":/AudioMidiTest.csd"), false) < 0)
        return;
    widgetPanel->setVisible(true);
    widgetPanel->setFocus(Qt::OtherFocusReason);
    play(true, -1);
}

void Tonelith::checkSyntaxMenuAction()
{
    m_runControl->checkSyntax();
}

void Tonelith::runScriptFromAction()
{
    // The path travels in the action's data. A call that does not come from an action has no such
    // sender and does nothing.
    if (auto *action = qobject_cast<QAction *>(sender()))
        runScript(action->data().toString());
}

void Tonelith::breakpointReached() {}
