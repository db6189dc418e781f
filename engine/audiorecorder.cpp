/*
 * Turns pushed samples into little-endian WAV data on a thread of its own. start() writes a header
 * with zero sizes, then runs writerLoop(), which empties the ring about every 20 ms through
 * writeAvailable(). stop() depends on its order: no new pushes, the push under way finished, the
 * writer's last pass, then the header rewritten with the real byte count. The format fields are
 * set before the writer starts and stay fixed until it is joined.
 */
#include "audiorecorder.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

void putLe(char *target, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        target[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

} // namespace

AudioRecorder::AudioRecorder() = default;

AudioRecorder::~AudioRecorder()
{
    stop();
}

bool AudioRecorder::start(const QString &path, int bits, int channels, int sampleRate)
{
    stop();
    m_bits = (bits == 24 || bits == 32) ? bits : 16;
    m_channels = std::max(1, channels);
    m_sampleRate = std::max(1, sampleRate);
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "AudioRecorder::start:"
                 << "cannot write" << path;
        return false;
    }
    if (!m_ring)
        m_ring = std::make_unique<Ring>();
    m_ring->reset(); // neither side runs now
    m_dataBytes = 0;
    writeHeader(0);
    // Cleared before the thread exists: left true by an earlier stop(), it would end writerLoop()
    // after a single pass.
    m_quit = false;
    m_writer = std::thread(&AudioRecorder::writerLoop, this);
    m_active = true;
    return true;
}

void AudioRecorder::push(const double *samples, long count, double factor)
{
    // Performance thread.
    ReaderFlag::Scope pushing(m_pushing);
    if (m_active.load(std::memory_order_acquire) && samples && count > 0) {
        const std::size_t n =
            std::min<std::size_t>(m_ring->writeSpace(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < n; ++i)
            m_ring->freeSlot(i) = samples[i] * factor;
        m_ring->publish(n);
    }
}

void AudioRecorder::stop()
{
    if (!m_writer.joinable())
        return;
    m_active = false;
    while (!m_pushing.waitUntilIdle()) { // a push under way finishes within microseconds
    }
    // Set only once no push can publish any more, so the writer's final pass takes every sample
    // left in the ring.
    m_quit = true;
    m_writer.join();
    // Capped so that the 36 added in writeHeader() cannot overflow the 32-bit size field.
    writeHeader(static_cast<quint32>(std::min<quint64>(m_dataBytes, 0xffffffffu - 36)));
    m_file.close();
}

void AudioRecorder::writerLoop()
{
    while (!m_quit) {
        writeAvailable();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    writeAvailable();
}

void AudioRecorder::writeAvailable()
{
    const std::size_t count = m_ring->readAvailable();
    if (count == 0)
        return;
    const int width = m_bits / 8;
    m_bytes.resize(count * static_cast<std::size_t>(width));
    char *out = m_bytes.data();
    for (std::size_t i = 0; i < count; ++i) {
        const double sample = std::clamp(m_ring->item(i), -1.0, 1.0);
        if (m_bits == 32) {
            const float value = static_cast<float>(sample);
            quint32 raw;
            std::memcpy(&raw, &value, sizeof raw);
            putLe(out, raw, 4);
        } else {
            const double scale = m_bits == 24 ? 8388607.0 : 32767.0;
            // At 16 bits, -1.0 gives -32767, whose low two bytes are 0x8001, stored as 01 80.
            const auto value = static_cast<qint32>(std::lround(sample * scale));
            putLe(out, static_cast<quint32>(value), width);
        }
        out += width;
    }
    // Only after the conversion, since push() may overwrite released slots at once.
    m_ring->release(count);
    m_file.write(m_bytes.data(), static_cast<qint64>(m_bytes.size()));
    m_dataBytes += m_bytes.size();
}

void AudioRecorder::writeHeader(quint32 dataBytes)
{
    char header[44];
    const int width = m_bits / 8;
    std::memcpy(header, "RIFF", 4);
    putLe(header + 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe(header + 16, 16, 4);
    putLe(header + 20, m_bits == 32 ? 3 : 1, 2); // IEEE float or PCM
    putLe(header + 22, static_cast<quint32>(m_channels), 2);
    putLe(header + 24, static_cast<quint32>(m_sampleRate), 4);
    // Bytes per second: a hostile rate times the frame size is beyond an int.
    putLe(header + 28, static_cast<quint32>(qint64(m_sampleRate) * m_channels * width), 4);
    putLe(header + 32, static_cast<quint32>(m_channels * width), 2);
    putLe(header + 34, static_cast<quint32>(m_bits), 2);
    std::memcpy(header + 36, "data", 4);
    putLe(header + 40, dataBytes, 4);
    // From start() the position is 0 and the file is left at byte 44, where the samples begin;
    // from stop() it goes back to the end of the data.
    const qint64 position = m_file.pos();
    m_file.seek(0);
    m_file.write(header, sizeof header);
    if (position > 0)
        m_file.seek(position);
}
