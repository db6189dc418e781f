// Linked into every test program (tonelith_add_test): gives the program, and every program
// it starts, a temporary folder of its own, made inside the one it was given (TMPDIR, or
// /tmp) and removed with everything in it when the program ends. Two runs of the suite on one
// machine then never see each other's files: the graph images, page files, sockets and
// scripts the tests count or look for. It starts before main(), so every Qt call sees it.
//
// A program that ends without running its destructors (its watchdog's std::_Exit, the
// kernel's SIGKILL when whoever started it is gone, a crash) cannot remove its folder then.
// The watchdog removes it before its own ends; for the others, the folder holds a file the
// program keeps locked (flock) for as long as it runs, and the lock goes with the process
// however it ends: each program, as it starts, removes the folders beside its own whose lock
// nobody holds any more.

#include "tests/privatetemp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char folderPrefix[] = "tonelith-test-";
/// The file inside a folder that its program keeps locked while it runs.
constexpr char ownerFile[] = ".tonelith-test-owner";

#if defined(__unix__) || defined(__APPLE__)
/// The lock on `folder`'s owner file, taken without waiting; -1 when another holds it (or
/// there is no such file).
int lockOwnerFile(const std::string &folder)
{
    const std::string path = folder + '/' + ownerFile;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

/// Puts the owner file into `folder`, locked by this process: made under another name and
/// renamed, so that a sweep never sees it unlocked. Its descriptor, -1 when it cannot.
int makeOwnerFile(const std::string &folder)
{
    const std::string made = folder + "/.owner-being-made";
    const int descriptor = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0
        || ::rename(made.c_str(), (folder + '/' + ownerFile).c_str()) != 0) {
        ::close(descriptor);
        ::unlink(made.c_str());
        return -1;
    }
    return descriptor;
}
#endif

struct PrivateTempFolder;
/// The folder once it is made: the watchdog may end the program before every static object
/// of the program is made.
std::atomic<PrivateTempFolder *> madeFolder{nullptr};

struct PrivateTempFolder
{
    PrivateTempFolder()
    {
#if defined(__unix__) || defined(__APPLE__)
        const char *given = std::getenv("TMPDIR");
        std::string base = (given && *given) ? given : "/tmp";
        TestTemp::sweepLeftFolders(base.c_str());
        if (base.back() != '/')
            base += '/';
        std::string templ = base + folderPrefix + "XXXXXX";
        if (!::mkdtemp(templ.data())) {
            // The shared folder still works: only two suites side by side could meet there.
            std::perror("tests: no private temporary folder");
            return;
        }
        m_path = templ;
        // Without the lock the folder is only removed by this program's own end.
        m_owner = makeOwnerFile(m_path);
        ::setenv("TMPDIR", m_path.c_str(), 1);
        m_process = ::getpid();
        madeFolder.store(this);
#endif
    }

    ~PrivateTempFolder()
    {
        remove();
    }

    void remove()
    {
#if defined(__unix__) || defined(__APPLE__)
        // A child that forked and ended on its own leaves the folder to its parent.
        if (m_path.empty() || ::getpid() != m_process || m_removed.exchange(true))
            return;
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        if (m_owner >= 0)
            ::close(m_owner); // the lock goes once the folder has gone
#endif
    }

    std::string m_path;
    std::atomic<bool> m_removed{false};
#if defined(__unix__) || defined(__APPLE__)
    pid_t m_process = 0;
    int m_owner = -1;
#endif
};

PrivateTempFolder privateTempFolder;

} // namespace

void TestTemp::removeBeforeExit()
{
    if (PrivateTempFolder *folder = madeFolder.load())
        folder->remove();
}

int TestTemp::sweepLeftFolders(const char *folder)
{
    int removed = 0;
#if defined(__unix__) || defined(__APPLE__)
    std::error_code error;
    const std::string prefix = folderPrefix;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::filesystem::directory_entry &entry = *entries;
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat info;
        const std::string path = entry.path().string();
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::getuid())
            continue;
        // A folder without its owner file is one being made, or one of a program too old to
        // lock it: it stays.
        const int lock = lockOwnerFile(path);
        if (lock < 0)
            continue;
        std::error_code removing;
        std::filesystem::remove_all(path, removing);
        ::close(lock);
        ++removed;
    }
#else
    (void)folder;
#endif
    return removed;
}
