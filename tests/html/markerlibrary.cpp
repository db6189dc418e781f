// A library that leaves a file behind as it is loaded, before anyone calls it: the file named
// by TONELITH_MARKER_FILE. The bridge tests name it where a page's option would make Csound
// load a library, and look for the file.

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMark()
{
    const char *path = std::getenv("TONELITH_MARKER_FILE");
    if (path && *path) {
        if (FILE *file = std::fopen(path, "w"))
            std::fclose(file);
    }
}

} // namespace
