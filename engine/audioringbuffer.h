#pragma once

#include <QMutex>
#include <QVector>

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

    QVector<double> buffer;
    long writePos = 0;
    long readPos = 0;
    int size = 0;
    QMutex mutex;
};
