#include "audioringbuffer.h"

#include <algorithm>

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
    buffer.assign(n > 0 ? std::size_t(n) : 0, 0.0);
    writePos = 0;
    size = n > 0 ? n : 0;
}

void AudioRingBuffer::clear()
{
    QMutexLocker locker(&mutex);
    std::fill(buffer.begin(), buffer.end(), 0.0);
    writePos = 0;
    readPos = 0;
}

void AudioRingBuffer::writeScaled(const double *samples, long count, double factor)
{
    // Performance thread: the scope readers hold the mutex only while they copy.
    QMutexLocker locker(&mutex);
    if (size <= 0 || count <= 0 || long(buffer.size()) < size)
        return;
    long freeSpace = readPos - writePos;
    if (writePos >= readPos)
        freeSpace += size;
    if (count >= freeSpace)
        readPos = writePos; // everything unread is given up
    double *data = buffer.data();
    // One division per write, not per sample: the position wraps by a compare.
    long index = writePos % size;
    for (long j = 0; j < count; ++j) {
        data[index] = factor == 1.0 ? samples[j] : samples[j] * factor;
        if (++index == size)
            index = 0;
    }
    // Nothing unread is overwritten now: a write that reached the reader moved it to the
    // old write position above, so the reader keeps exactly this write. (Moving the reader
    // to the new write position whenever a write wraps past the end, as a reader behind it
    // would be, threw away unread samples on every wrap.)
    writePos = index;
}

int AudioRingBuffer::copyOut(double *destination, int capacity, long *writePosition)
{
    QMutexLocker locker(&mutex);
    const int count = int(std::min<std::size_t>(std::size_t(std::max(size, 0)), buffer.size()));
    if (count <= 0 || count > capacity || !destination)
        return 0;
    std::copy_n(buffer.data(), count, destination);
    *writePosition = writePos;
    return count;
}
