#include "huge_pages.h"

#include <cstdlib>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace flumpet::app {

void restartWithHugePages(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::string setting = tunables ? tunables : "";
    // Whatever the user set stays: also the marker that this is the second start.
    if (setting.find("glibc.malloc.hugetlb") != std::string::npos) return;
    if (!setting.empty()) setting += ':';
    setting += "glibc.malloc.hugetlb=1";
    if (setenv("GLIBC_TUNABLES", setting.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Not started again (no /proc, say): go on without, and leave the environment as it was.
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables, 1);
    else
        unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

} // namespace flumpet::app
