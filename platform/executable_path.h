#pragma once

#include <filesystem>

namespace platform {

// Absolute path of the running executable (links resolved). Throws std::runtime_error
// when the system cannot tell.
std::filesystem::path executable_path();

} // namespace platform
