#pragma once

/// What a scope reads of its document's runs: given to the scope by the engine that
/// registers it, so that the panel needs nothing of the engine itself. GUI thread.
class ScopeSource
{
public:
    virtual ~ScopeSource() = default;
    /// Whether a run performs now.
    virtual bool isRunning() = 0;
    /// The output channel count of the current (or last) run.
    virtual int channelCount() = 0;
    /// Copies the run's output ring into destination, which holds capacity doubles, and
    /// its write position (the oldest sample) into *writePosition; returns the number of
    /// samples copied, 0 when there is nothing or it does not fit.
    virtual int copyRing(double *destination, int capacity, long *writePosition) = 0;
};
