#pragma once

#include "widgets/scopesource.h"

#include <QPointer>

class CsoundEngine;

/// The runs of one engine as a scope reads them: the engine's running state, its run
/// record's channel count and output ring. Owned by the scope; an engine that is gone reads
/// as stopped. GUI thread.
class EngineScopeSource : public ScopeSource
{
public:
    explicit EngineScopeSource(CsoundEngine *engine);
    ~EngineScopeSource() override;

    bool isRunning() override;
    int channelCount() override;
    int copyRing(double *destination, int capacity, long *writePosition) override;

private:
    QPointer<CsoundEngine> m_engine;
};
