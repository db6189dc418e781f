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

/// While it lives, a FIFO whose writer waits in open() gets a reader once `patience` has passed,
/// which reads and drops whatever comes: an instance that waits to write into the FIFO goes on,
/// and the test fails rather than hangs. It does nothing to one that never opened the FIFO.
class FifoDrainer
{
public:
    FifoDrainer(const QString &path, std::chrono::milliseconds patience)
        : m_path(QFile::encodeName(path))
        , m_thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            int end = -1;
            char buffer[4096];
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (end < 0 && std::chrono::steady_clock::now() >= deadline)
                    end = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                while (end >= 0 && ::read(end, buffer, sizeof buffer) > 0) {
                }
            }
            if (end >= 0)
                ::close(end);
        })
    {}
    ~FifoDrainer()
    {
        m_stop.store(true);
        m_thread.join();
    }
    FifoDrainer(const FifoDrainer &) = delete;
    FifoDrainer &operator=(const FifoDrainer &) = delete;

private:
    QByteArray m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
