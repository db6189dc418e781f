/*
 * Answers a scope's queries directly from the engine and its run record, testing on each call the
 * QPointer that turns null once the engine is destroyed.
 */
#include "enginescopesource.h"

#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"

EngineScopeSource::EngineScopeSource(CsoundEngine *engine)
    : m_engine(engine)
{}

EngineScopeSource::~EngineScopeSource() = default;

bool EngineScopeSource::isRunning()
{
    return m_engine && m_engine->isRunning();
}

int EngineScopeSource::channelCount()
{
    return m_engine ? m_engine->getUserData()->numChnls : 0;
}

int EngineScopeSource::copyRing(double *destination, int capacity, long *writePosition)
{
    // Leaves writePosition unwritten, so only the returned 0 tells the caller.
    if (!m_engine)
        return 0;
    return m_engine->getUserData()->audioOutputBuffer.copyOut(destination, capacity, writePosition);
}
