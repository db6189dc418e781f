// Linked into every test program (tonelith_add_test): ends the program when the process that
// started it is gone (CTest killed at its own time limit, a closed terminal), or once the
// program's own time limit has passed (TONELITH_TEST_TIME_LIMIT, in seconds, which
// tonelith_add_test sets to the test's timeout). A program nobody waits for any more must not
// go on using a processor. It starts before main().

#include "tests/testwatchdog.h"

#include "tests/privatetemp.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif
#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

constexpr int parentGoneExitCode = 125;
constexpr int timeLimitExitCode = 124;

#if defined(__unix__) || defined(__APPLE__)
bool parentGone(pid_t parent)
{
    return ::getppid() != parent;
}
#endif

struct Watchdog
{
    Watchdog()
    {
        const char *limitText = std::getenv("TONELITH_TEST_TIME_LIMIT");
        long long limitSeconds = TestWatchdog::readTimeLimit(limitText);
        if (limitSeconds < 0) {
            // A limit misread would end the program at a time nobody chose: none instead
            // (the parent's own limit still holds).
            std::fprintf(stderr,
                         "TONELITH_TEST_TIME_LIMIT=\"%s\" is not a whole number of seconds: "
                         "the test program runs without a time limit of its own.\n",
                         limitText);
            std::fflush(stderr);
            limitSeconds = 0;
        }
#if defined(__unix__) || defined(__APPLE__)
        const pid_t parent = ::getppid();
#if defined(__linux__)
        // The kernel ends the program with the thread that started it at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (parentGone(parent)) // gone before the line above took effect
            std::_Exit(parentGoneExitCode);
#endif
        // Elsewhere, and when the kernel cannot: a look twice a second.
        std::thread([=] {
            const auto start = std::chrono::steady_clock::now();
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
#if defined(__unix__) || defined(__APPLE__)
                if (parentGone(parent)) {
                    TestTemp::removeBeforeExit();   // no destructor runs after std::_Exit
                    std::_Exit(parentGoneExitCode); // nobody reads what it would say
                }
#endif
                // Whole seconds elapsed: a limit near the clock's range cannot overflow.
                if (limitSeconds > 0
                    && std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start)
                               .count()
                           >= limitSeconds) {
                    std::fprintf(stderr, "The test program ran past its time limit of %lld s.\n",
                                 limitSeconds);
                    std::fflush(stderr);
                    TestTemp::removeBeforeExit();
                    std::_Exit(timeLimitExitCode);
                }
            }
        }).detach();
    }
};

const Watchdog watchdog;

} // namespace

long long TestWatchdog::longestTimeLimit()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::duration::max())
        .count();
}

long long TestWatchdog::readTimeLimit(const char *text)
{
    if (!text || !*text)
        return 0;
    char *end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0')
        return -1;
    if (seconds <= 0)
        return 0;
    if (errno == ERANGE || seconds > longestTimeLimit())
        return longestTimeLimit();
    return seconds;
}
