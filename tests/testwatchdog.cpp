// Linked into every test program (tonelith_add_test): ends the program when the process that
// started it is gone (CTest killed at its own time limit, a closed terminal), or once the
// program's own time limit has passed (TONELITH_TEST_TIME_LIMIT, in seconds, which
// tonelith_add_test sets to the test's timeout). A program nobody waits for any more must not
// go on using a processor. It starts before main().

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
        const long limitSeconds = limitText ? std::strtol(limitText, nullptr, 10) : 0;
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
                if (parentGone(parent))
                    std::_Exit(parentGoneExitCode); // nobody reads what it would say
#endif
                if (limitSeconds > 0
                    && std::chrono::steady_clock::now() - start
                           >= std::chrono::seconds(limitSeconds)) {
                    std::fprintf(stderr, "The test program ran past its time limit of %ld s.\n",
                                 limitSeconds);
                    std::fflush(stderr);
                    std::_Exit(timeLimitExitCode);
                }
            }
        }).detach();
    }
};

const Watchdog watchdog;

} // namespace
