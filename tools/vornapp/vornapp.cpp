// VornApp: the player of a standalone application. It plays one csd to its end with the
// options written in it and prints Csound's messages. The csd is the first argument, by
// default data/vornapp.csd beside the folder of this program. Exit status 0 once the csd has
// played, 1 when it does not compile.

#include <csound.h>

#include <climits>
#include <string>

#include <unistd.h>

namespace {

std::string vornappDefaultCsd()
{
    const std::string fallback = "../data/vornapp.csd";
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return fallback;
    const std::string program(path, static_cast<std::string::size_type>(length));
    const std::string::size_type slash = program.rfind('/');
    if (slash == std::string::npos)
        return fallback;
    return program.substr(0, slash) + "/" + fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string csd = argc > 1 ? std::string(argv[1]) : vornappDefaultCsd();
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    CSOUND *csound = csoundCreate(nullptr);
    if (!csound)
        return 1;
    const char *arguments[] = {"VornApp", csd.c_str()};
    const int compiled = csoundCompile(csound, 2, arguments);
    if (compiled == 0) {
        while (csoundPerformKsmps(csound) == 0) {
        }
        csoundCleanup(csound);
    }
    csoundDestroy(csound);
    return compiled == 0 ? 0 : 1;
}
