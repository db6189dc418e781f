#include "app/crashsignals.h"

#include "app/recoverystore.h"
#include "engine/channelexchange.h"

#include <QtGlobal>

#include <utility>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)

// The line's pieces, made before any fault: the handler only copies them.
struct FaultSignal
{
    int number;
    const char *name; // as the shell names the signal that ended a program
};
constexpr FaultSignal faultSignals[] = {{SIGSEGV, "Segmentation fault"},
                                        {SIGBUS, "Bus error"},
                                        {SIGFPE, "Floating point exception"},
                                        {SIGILL, "Illegal instruction"},
                                        {SIGABRT, "Aborted"}};
constexpr int faultSignalCount = sizeof(faultSignals) / sizeof(faultSignals[0]);
constexpr char csoundCrashed[] = "tonelith: Csound crashed: ";
constexpr char programCrashed[] = "tonelith: the program crashed: ";
constexpr char offeredBack[] = ". The unsaved documents will be offered back at the next start.\n";
constexpr char lineEnd[] = ".\n";

struct sigaction previousActions[faultSignalCount];

// Appends the zero-ended text to the line, as much as fits.
void append(char *line, int &length, int capacity, const char *text)
{
    while (*text && length < capacity)
        line[length++] = *text++;
}

// Runs on the thread that faulted, or that called abort(): only async-signal-safe calls.
void onFault(int number, siginfo_t *info, void *)
{
    int index = 0;
    while (index < faultSignalCount && faultSignals[index].number != number)
        ++index;
    if (index == faultSignalCount)
        return;
    char line[256];
    int length = 0;
    append(line, length, sizeof line,
           ChannelExchange::isPerformanceThread() ? csoundCrashed : programCrashed);
    append(line, length, sizeof line, faultSignals[index].name);
    append(line, length, sizeof line, RecoveryStore::keepsCopies() ? offeredBack : lineEnd);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, size_t(length));
    // The action there before takes the signal from here: the default one ends the program
    // with the crash's status, a sanitizer's reports first.
    ::sigaction(number, &previousActions[index], nullptr);
    // A fault of the processor comes again as the faulting instruction runs again; a signal
    // sent (abort(), kill) is sent again, and comes as this handler returns.
    if (info == nullptr || info->si_code <= 0 || number == SIGABRT)
        ::raise(number);
}

#endif

} // namespace

namespace CrashSignals {

void install()
{
#if defined(Q_OS_UNIX)
    // Once: a second call would take the first's handlers for the actions to go back to.
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    sigemptyset(&action.sa_mask);
    // The stack of a thread's own for signals, where it has one (a sanitizer gives one).
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int i = 0; i < faultSignalCount; ++i)
        ::sigaction(faultSignals[i].number, &action, &previousActions[i]);
#endif
}

} // namespace CrashSignals
