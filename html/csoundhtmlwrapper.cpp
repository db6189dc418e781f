#include "html/csoundhtmlwrapper.h"

#include "html/htmllogging.h"

#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"

#include <QDebug>

CsoundHtmlWrapper::CsoundHtmlWrapper(QObject *parent)
    : CsoundPageBridge(parent)
{}

void CsoundHtmlWrapper::setCsoundEngine(CsoundEngine *engine)
{
    if (engine != m_engine) {
        forgetTables(); // read from another engine's runs
        forgetChannels();
    }
    m_engine = engine;
    if (engine)
        m_consoleEngine = engine;
}

CsoundEngine *CsoundHtmlWrapper::engine() const
{
    return m_engine;
}

bool CsoundHtmlWrapper::withInstance(const std::function<void(CSOUND *)> &use)
{
    if (m_engine && m_engine->useInstance(use)) {
        reached();
        return true;
    }
    refuse(Refusal::NoInstance);
    return false;
}

bool CsoundHtmlWrapper::withInstanceCompiling(const std::function<void(CSOUND *)> &use)
{
    const CsoundEngine::CompileOutcome outcome =
        m_engine ? m_engine->compileIntoInstance(use) : CsoundEngine::CompileOutcome::NoRun;
    switch (outcome) {
    case CsoundEngine::CompileOutcome::Done:
        reached();
        return true;
    case CsoundEngine::CompileOutcome::TimedOut:
        refuse(Refusal::CompileTimeout);
        return false;
    case CsoundEngine::CompileOutcome::NoRun:
    case CsoundEngine::CompileOutcome::Ended:
        break;
    }
    refuse(Refusal::NoInstance); // none, or its run ended (the exit jump too)
    return false;
}

bool CsoundHtmlWrapper::withTables(const std::function<void(CSOUND *)> &use, quint64 *cycle)
{
    *cycle = 0;
    if (!m_engine || !m_engine->getCsound()) {
        refuse(Refusal::NoInstance);
        return false;
    }
    if (m_engine->useBetweenCycles(use, tableCallTimeout, cycle)) {
        reached();
        return true;
    }
    // No instance any more, or a stop in progress, or a cycle that does not end.
    refuse(m_engine->getCsound() ? Refusal::CycleTimeout : Refusal::NoInstance);
    return false;
}

quint64 CsoundHtmlWrapper::instanceNumber()
{
    return m_engine ? m_engine->instanceNumber() : 0;
}

quint64 CsoundHtmlWrapper::performanceCycle()
{
    return m_engine ? m_engine->performanceCycle() : 0;
}

CSOUND *CsoundHtmlWrapper::getCsound()
{
    return m_engine ? m_engine->getCsound() : nullptr;
}

PerformanceThread *CsoundHtmlWrapper::getThread()
{
    return m_engine ? m_engine->getUserData()->perfThread.load() : nullptr;
}

CsoundUserData *CsoundHtmlWrapper::getUserData()
{
    return m_engine ? m_engine->getUserData() : nullptr;
}

int CsoundHtmlWrapper::scoreEvent(char type, const double *pFields, long numFields)
{
    const int kind = type == 'f' ? CS_TABLE_EVENT : CS_INSTR_EVENT;
    const int count = static_cast<int>(numFields);
    return ask<int>(-1, [&](CSOUND *csound) {
        csoundEvent(csound, kind, pFields, count, 0);
        return 0;
    });
}

int CsoundHtmlWrapper::runUtility(const QString &command, int argc, char **argv)
{
    const QByteArray name = command.toLocal8Bit();
    return ask<int>(
        -1, [&](CSOUND *csound) { return csoundRunUtility(csound, name.constData(), argc, argv); });
}

int CsoundHtmlWrapper::readScore(const QString &text)
{
    // Through the engine's queue: the performance thread sends it at its next cycles, at
    // most the queue's share of text a cycle, however long the page's score is.
    if (!isPlaying()) {
        refuse(Refusal::NotPlaying);
        return -1;
    }
    reached();
    return m_engine->queueScore(text);
}

void CsoundHtmlWrapper::reset()
{
    // Not while a performance thread exists, playing or not yet joined: an ended thread
    // still cleans its instance up on its way out.
    if (getThread()) {
        qCDebug(lcHtml) << "CsoundHtmlWrapper::reset:"
                        << "refused while Csound performs";
        return;
    }
    withInstance([](CSOUND *csound) { csoundReset(csound); });
    forgetChannels(); // they went with the reset
}

int CsoundHtmlWrapper::start()
{
    return ask<int>(-1, [this](CSOUND *csound) {
        return refusedForBuffers("start", csound) ? -1 : csoundStart(csound);
    });
}

int CsoundHtmlWrapper::perform()
{
    // The run's own performance thread goes on: with Csound 6 a replaced thread that ends
    // cleans the run up under the new one.
    if (isPlaying())
        return 0;
    refuse(Refusal::NotPlaying);
    return -1;
}

void CsoundHtmlWrapper::stop()
{
    if (!m_engine)
        return;
    qCDebug(lcHtml) << "stop"
                    << ":";
    m_engine = nullptr;
}

bool CsoundHtmlWrapper::isPlaying()
{
    return m_engine && m_engine->isRunning();
}

void CsoundHtmlWrapper::message(const QString &text)
{
    if (!m_engine)
        return;
    // A playing run's console shows the text, and the log file takes it from there.
    logText(text, isPlaying());
    if (!isPlaying())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    withInstance([&bytes](CSOUND *csound) { csoundMessage(csound, "%s", bytes.constData()); });
}

void CsoundHtmlWrapper::setMessageCallback(QObject *callback)
{
    qCDebug(lcHtml) << "";
    if (callback)
        callback->dumpObjectInfo();
}

int CsoundHtmlWrapper::setGlobalEnv(const QString &name, const QString &value)
{
    if (!m_engine) {
        refuse(Refusal::NoInstance);
        return -1;
    }
    return setCheckedGlobalEnv(name, value);
}

void CsoundHtmlWrapper::report(const QString &line)
{
    logText(line, m_consoleEngine != nullptr);
    if (m_consoleEngine)
        m_consoleEngine->queueMessage(line);
}
