#pragma once

#include <string>

namespace platform {

// Names the calling thread for debuggers and process listings. Linux keeps at most 15
// characters (16 with the terminating zero), so longer names are cut to that length there.
// Failures are ignored: a thread name is a convenience, never a requirement.
void set_current_thread_name(const std::string& name);

} // namespace platform
