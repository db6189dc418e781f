// Linked into every test program (tonelith_add_test): gives the program, and every program
// it starts, a temporary folder of its own, made inside the one it was given (TMPDIR, or
// /tmp) and removed with everything in it when the program ends. Two runs of the suite on one
// machine then never see each other's files: the graph images, page files, sockets and
// scripts the tests count or look for. It starts before main(), so every Qt call sees it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

struct PrivateTempFolder
{
    PrivateTempFolder()
    {
#if defined(__unix__) || defined(__APPLE__)
        const char *given = std::getenv("TMPDIR");
        std::string templ = (given && *given) ? given : "/tmp";
        if (templ.back() != '/')
            templ += '/';
        templ += "tonelith-test-XXXXXX";
        if (!::mkdtemp(templ.data())) {
            // The shared folder still works: only two suites side by side could meet there.
            std::perror("tests: no private temporary folder");
            return;
        }
        m_path = templ;
        ::setenv("TMPDIR", m_path.c_str(), 1);
        m_owner = ::getpid();
#endif
    }

    ~PrivateTempFolder()
    {
#if defined(__unix__) || defined(__APPLE__)
        // A child that forked and ended on its own leaves the folder to its parent.
        if (m_path.empty() || ::getpid() != m_owner)
            return;
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
#endif
    }

    std::string m_path;
#if defined(__unix__) || defined(__APPLE__)
    pid_t m_owner = 0;
#endif
};

const PrivateTempFolder privateTempFolder;

} // namespace
