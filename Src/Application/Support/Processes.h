// Whether another process still runs: for files a process leaves behind (temporary
// save files, recovery copies) and for waiting on a crashed process to end.
#pragma once

#include <cstdint>

// True while `pid` names a live process (one of another user included). A process
// that has ended but not been reaped yet (a zombie) has ended.
bool processRuns(int64_t pid);
