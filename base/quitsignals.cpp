#include "base/quitsignals.h"

#include "base/baselogging.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The first signal's number; set by the handler, read anywhere.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may use only lock-free atomics");

#if defined(Q_OS_UNIX)

constexpr int quitSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int quitSignalCount = sizeof(quitSignalNumbers) / sizeof(quitSignalNumbers[0]);

// Made once and kept open for the whole process: a handler may run on any thread at any time,
// even while the object is going.
int quitPipe[2] = {-1, -1};
struct sigaction previousActions[quitSignalCount];
bool replaced[quitSignalCount] = {};

// Runs on whichever thread the signal interrupts: it may only make async-signal-safe calls.
void onQuitSignal(int number)
{
    const int savedErrno = errno;
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, number))
        ::_exit(128 + number); // the second signal: the quit under way is not waited for
    const auto byte = static_cast<unsigned char>(number);
    // The pipe is non-blocking; it holds at most this one byte.
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
    errno = savedErrno;
}

// Does nothing: a write to a pipe without a reader then fails with EPIPE. A handler, not
// SIG_IGN, which every program started from here would inherit through exec.
void onBrokenPipe(int) {}

bool makePipe()
{
    if (quitPipe[0] >= 0)
        return true;
    int ends[2];
    if (::pipe(ends) != 0)
        return false;
    for (const int end : ends) {
        // Not inherited by the programs the window starts; neither end ever blocks.
        ::fcntl(end, F_SETFD, ::fcntl(end, F_GETFD) | FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    quitPipe[0] = ends[0];
    quitPipe[1] = ends[1];
    return true;
}

#endif

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
#if defined(Q_OS_UNIX)
    if (!makePipe()) {
        qWarning() << "QuitSignals: no pipe for the quit signals:" << qt_error_string(errno);
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : quitSignalNumbers)
        sigaddset(&action.sa_mask, number); // one handler at a time on a thread
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < quitSignalCount; ++i) {
        struct sigaction current = {};
        if (::sigaction(quitSignalNumbers[i], nullptr, &current) != 0)
            continue;
        // Ignored by whoever started the program (nohup, a background job): it stays so.
        if (current.sa_handler == SIG_IGN) {
            qCDebug(lcBase) << "QuitSignals: signal" << quitSignalNumbers[i] << "stays ignored";
            continue;
        }
        if (::sigaction(quitSignalNumbers[i], &action, &previousActions[i]) == 0)
            replaced[i] = true;
    }
    m_installed = true;
#endif
}

QuitSignals::~QuitSignals()
{
#if defined(Q_OS_UNIX)
    delete m_notifier;
    for (int i = 0; i < quitSignalCount; ++i) {
        if (replaced[i])
            ::sigaction(quitSignalNumbers[i], &previousActions[i], nullptr);
        replaced[i] = false;
    }
#endif
}

void QuitSignals::start()
{
#if defined(Q_OS_UNIX)
    if (!m_installed || m_notifier)
        return;
    // A signal that came before is in the pipe already: the notifier reports it at once.
    m_notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onReadable);
    qCDebug(lcBase) << "QuitSignals: the event loop reads the quit signals from now on";
#endif
}

int QuitSignals::signalNumber()
{
    return firstSignal.load();
}

int QuitSignals::exitStatus(int status)
{
    const int number = signalNumber();
    return number != 0 ? 128 + number : status;
}

void QuitSignals::keepBrokenPipesFromEnding()
{
#if defined(Q_OS_UNIX)
    struct sigaction current = {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
#endif
}

void QuitSignals::onReadable()
{
#if defined(Q_OS_UNIX)
    unsigned char byte = 0;
    while (::read(quitPipe[0], &byte, 1) == 1) {
    }
    // Only the first signal writes; later ones end the program in the handler.
    m_notifier->setEnabled(false);
    const int number = signalNumber();
    qCDebug(lcBase) << "QuitSignals: signal" << number << "received: the program quits";
    emit received(number);
#endif
}
