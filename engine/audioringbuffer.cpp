#include "audioringbuffer.h"

AudioRingBuffer::AudioRingBuffer()
{
    size = 16384;
    allocate(16384);
    writePos = 0;
    readPos = 0;
}

void AudioRingBuffer::allocate(int n)
{
    QMutexLocker locker(&mutex);
    buffer.clear();
    buffer.fill(0.0, n > 0 ? n : 0);
    writePos = 0;
    size = n > 0 ? n : 0;
}

void AudioRingBuffer::clear()
{
    QMutexLocker locker(&mutex);
    buffer.fill(0.0);
    writePos = 0;
    readPos = 0;
}

void AudioRingBuffer::writeScaled(const double *samples, long count, double factor)
{
    // Performance thread: the scope readers hold the mutex only while they copy.
    QMutexLocker locker(&mutex);
    if (size <= 0 || count <= 0 || buffer.size() < size)
        return;
    long freeSpace = readPos - writePos;
    if (writePos >= readPos)
        freeSpace += size;
    if (count >= freeSpace)
        readPos = writePos; // everything unread is given up
    double *data = buffer.data();
    for (long j = 0; j < count; ++j) {
        const long index = (writePos + j) % size;
        data[index] = factor == 1.0 ? samples[j] : samples[j] * factor;
    }
    // Nothing unread is overwritten now: a write that reached the reader moved it to the
    // old write position above, so the reader keeps exactly this write. (Moving the reader
    // to the new write position whenever a write wraps past the end, as a reader behind it
    // would be, threw away unread samples on every wrap.)
    writePos = (count + writePos) % size;
}
