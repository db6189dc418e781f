#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

/// While it lives, a FIFO that an instance waits on in open() gets its other end once
/// `patience` has passed: a reader a writer that goes at once (it reads an empty file), a writer
/// a reader that drops what it writes. The instance goes on, and the test fails rather than
/// hangs. It does nothing to one that never opened the FIFO.
class FifoUnblocker
{
public:
    FifoUnblocker(const QString &path, std::chrono::milliseconds patience)
        : m_path(QFile::encodeName(path))
        , m_thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            int reader = -1;
            char dropped[4096];
            while (!m_stop.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() < deadline)
                    continue;
                if (reader < 0)
                    reader = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                while (reader >= 0 && ::read(reader, dropped, sizeof dropped) > 0) {
                }
                // Opens at once beside the reader above: a reader waiting now goes on.
                const int writer = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                    ::close(writer);
            }
            if (reader >= 0)
                ::close(reader);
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
