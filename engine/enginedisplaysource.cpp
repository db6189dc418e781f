/*
 * Reads and writes the performing run of an engine through visitPerformingRun, which lends the
 * Csound instance to a lambda. Results are copied into the caller's objects inside the visit, so
 * no Csound pointer is kept after it. The engine's stop signal is passed on as stopped.
 */
#include "enginedisplaysource.h"

#include "engine/csoundengine.h"

#include <csound.h>

EngineDisplaySource::EngineDisplaySource(CsoundEngine *engine)
    : m_engine(engine)
{
    if (engine)
        connect(engine, &CsoundEngine::stopSignal, this, &DisplaySource::stopped);
}

EngineDisplaySource::~EngineDisplaySource() = default;

bool EngineDisplaySource::runValues(RunValues *values)
{
    if (!m_engine || !values)
        return false;
    return m_engine->visitPerformingRun([values](CSOUND *csound, quint64 run) {
        values->sampleRate = csoundGetSr(csound);
        values->a4 = csoundGetA4(csound);
        values->zeroDbfs = csoundGet0dBFS(csound);
        values->run = run;
    });
}

DisplaySource::TableStatus EngineDisplaySource::readTable(int number, std::vector<double> *values)
{
    if (!m_engine || !values)
        return NotRunning;
    // Stays NotRunning when the visit does not call the lambda.
    TableStatus status = NotRunning;
    m_engine->visitPerformingRun([&](CSOUND *csound, quint64) {
        const int length = csoundTableLength(csound, number);
        if (length <= 0) {
            status = TableMissing;
            return;
        }
        MYFLT *data = nullptr;
        const int read = csoundGetTable(csound, &data, number);
        if (read <= 0 || !data) {
            status = TableUnreadable;
            return;
        }
        // The smaller count bounds the copy: with read 1025 and length 1024, 1024 values are
        // taken.
        values->assign(data, data + std::min(read, length));
        status = TableRead;
    });
    return status;
}

bool EngineDisplaySource::setControlChannel(quint64 run, const QByteArray &name, double value)
{
    if (!m_engine || name.isEmpty())
        return false;
    bool written = false;
    m_engine->visitPerformingRun([&](CSOUND *csound, quint64 current) {
        // A caller holding run 3 while run 4 performs writes nothing and gets false.
        if (current != run)
            return; // the channel was asked for by an earlier run
        csoundSetControlChannel(csound, name.constData(), value);
        written = true;
    });
    return written;
}
