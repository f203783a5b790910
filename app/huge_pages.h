// Transparent huge pages for the tool's heap: a 1M-triangle rig touches hundreds of MiB of fresh
// memory, and a page fault per 4 KiB page is a large share of its time (most of it on virtual
// machines). glibc's malloc asks for huge pages only when told so at process start, through the
// environment, so the tool starts itself again with that setting.
#pragma once

namespace flumpet::app {

/// Runs this program again with glibc's malloc using transparent huge pages (the tunable
/// glibc.malloc.hugetlb=1 added to GLIBC_TUNABLES), unless GLIBC_TUNABLES already says
/// something about it (hugetlb=0 turns it off). Returns only when it did not (already set, not
/// glibc on Linux, or the program could not be started again): the run then goes on as it is.
void restartWithHugePages(char** argv);

} // namespace flumpet::app
