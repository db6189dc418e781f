#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

/// While it lives, a FIFO whose reader waits in open() gets a writer once `patience` has
/// passed: an instance that waits on the FIFO goes on (with an empty file), and the test fails
/// rather than hangs. It does nothing to one that never opened the FIFO.
class FifoUnblocker
{
public:
    FifoUnblocker(const QString &path, std::chrono::milliseconds patience)
        : m_path(QFile::encodeName(path))
        , m_thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                // Without a reader waiting this fails (ENXIO) and is tried again.
                const int end = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (end >= 0) {
                    ::close(end);
                    return;
                }
            }
        })
    {}
    ~FifoUnblocker()
    {
        m_stop.store(true);
        m_thread.join();
    }
    FifoUnblocker(const FifoUnblocker &) = delete;
    FifoUnblocker &operator=(const FifoUnblocker &) = delete;

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
