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
    m_engine = engine;
}

CsoundEngine *CsoundHtmlWrapper::engine() const
{
    return m_engine;
}

bool CsoundHtmlWrapper::withInstance(const std::function<void(CSOUND *)> &use)
{
    return m_engine && m_engine->useInstance(use);
}

bool CsoundHtmlWrapper::withTables(const std::function<void(CSOUND *)> &use)
{
    if (!m_engine)
        return false;
    if (m_engine->useBetweenCycles(use, tableCallTimeout))
        return true;
    qCDebug(lcHtml) << "CsoundHtmlWrapper::withTables:"
                    << "no instance, or the performance did not reach the end of a cycle in"
                    << tableCallTimeout.count() << "ms";
    return false;
}

CSOUND *CsoundHtmlWrapper::getCsound()
{
    return m_engine ? m_engine->getCsound() : nullptr;
}

CsoundPerformanceThread *CsoundHtmlWrapper::getThread()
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
    if (!isPlaying())
        return -1;
    m_engine->queueEvent(text);
    return 0;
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
}

int CsoundHtmlWrapper::start()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundStart(csound); });
}

int CsoundHtmlWrapper::perform()
{
    // The run's own performance thread goes on: with Csound 6 a replaced thread that ends
    // cleans the run up under the new one.
    return isPlaying() ? 0 : -1;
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
    qCDebug(lcHtml) << text;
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
    if (!m_engine)
        return -1;
    return setCheckedGlobalEnv(name, value);
}

void CsoundHtmlWrapper::report(const QString &line)
{
    qCDebug(lcHtml).noquote() << line.trimmed();
    if (m_engine)
        m_engine->queueMessage(line);
}
