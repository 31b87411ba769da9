#pragma once
// Linux keeps affinity and nice values per thread; a setting "for the process" must reach
// every thread of it.

#include <sys/types.h>

#include <functional>

namespace platform::threads {

// Calls `apply(tid)` for every thread of the process, listing /proc/self/task again until a
// pass finds no thread not yet handled (a thread started meanwhile by one not yet handled
// inherits the old setting). `apply` returns 0 or an errno value. Returns the first errno
// other than ESRCH (a thread that ended meanwhile), or 0.
int for_every_thread(const std::function<int(pid_t)>& apply);

} // namespace platform::threads
