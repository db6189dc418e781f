#pragma once

#include <QMutex>

#include <vector>

/// The last output samples of a run, interleaved frames as Csound delivers them, for the
/// scope widgets. The performance thread writes (writeScaled); readers read from readPos
/// towards writePos. Every access goes under `mutex`.
class AudioRingBuffer
{
public:
    AudioRingBuffer();

    /// Under `mutex`: n zeros, writePos 0, size n; readPos is kept. GUI thread.
    void allocate(int n);
    /// Under `mutex`: zeros every sample and sets both positions to 0. GUI thread.
    void clear();
    /// Performance thread, every control cycle. Copies count samples (times factor) in at
    /// writePos; a write that reaches readPos drags it along. Never allocates.
    void writeScaled(const double *samples, long count, double factor);
    /// Under `mutex`: copies every sample into destination, which holds capacity doubles, and
    /// the write position into *writePosition; returns the number of samples copied. When the
    /// ring holds more than capacity samples (a run re-allocated it) it copies nothing and
    /// returns 0. Any thread but the performance thread.
    int copyOut(double *destination, int capacity, long *writePosition);

    /// The samples. A std::vector is never shared, so no reader can make the performance
    /// thread's next write copy the storage: read it under `mutex`, or through copyOut.
    std::vector<double> buffer;
    long writePos = 0;
    long readPos = 0;
    int size = 0;
    QMutex mutex;
};
