#pragma once

// A stand-in for the engine as the scope tests need it: a ring of output samples, a channel
// count and a running state, handed to a scope as its source. Header-only.

#include "widgets/scopesource.h"

#include "engine/audioringbuffer.h"

struct FakeRun
{
    AudioRingBuffer ring;
    int numChnls = 0;
    bool running = true;
};

class FakeSource : public ScopeSource
{
public:
    explicit FakeSource(FakeRun *run)
        : m_run(run)
    {}
    bool isRunning() override { return m_run->running; }
    int channelCount() override { return m_run->numChnls; }
    int copyRing(double *destination, int capacity, long *writePosition) override
    {
        return m_run->ring.copyOut(destination, capacity, writePosition);
    }

private:
    FakeRun *m_run;
};
