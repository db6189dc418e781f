#pragma once

#include "base/readerflag.h"

#include "base/spscring.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

/// Records a running performance's output to a WAV file (16-bit, 24-bit or 32-bit float).
/// The performance thread pushes samples into a lock-free ring allocated at start; a writer
/// thread of the recorder writes them to the file. (Csound 6.18's own recorder in
/// CsoundPerformanceThread deadlocks on StopRecord: its record thread is never woken.)
class AudioRecorder
{
public:
    AudioRecorder();
    ~AudioRecorder();

    /// Opens path and starts the writer. bits: 16, 24 or 32 (float). False when the file
    /// cannot be written. GUI thread (under the engine's perfMutex).
    [[nodiscard]] bool start(const QString &path, int bits, int channels, int sampleRate);
    /// Performance thread, every control cycle: count interleaved samples times factor.
    /// Never blocks or allocates: what does not fit is dropped.
    void push(const double *samples, long count, double factor);
    /// Stops taking samples, writes what is left and closes the file. GUI or dispatcher.
    void stop();
    bool isActive() const { return m_active; }

private:
    void writerLoop();
    void writeAvailable();
    void writeHeader(quint32 dataBytes);

    // About 6 s of stereo at 44.1 kHz; the performance thread produces, the writer consumes.
    using Ring = SpscRing<double, std::size_t(1) << 19>;
    std::unique_ptr<Ring> m_ring;      // allocated by the first start()
    std::atomic<bool> m_active{false}; // push takes samples
    // push is inside its critical part (a store per cycle, no fence: stop issues the barrier)
    ReaderFlag m_pushing;
    std::atomic<bool> m_quit{false};
    std::thread m_writer;
    QFile m_file;
    int m_bits = 16;
    int m_channels = 2;
    int m_sampleRate = 44100;
    quint64 m_dataBytes = 0;
    std::vector<char> m_bytes; // the writer's conversion buffer
};
