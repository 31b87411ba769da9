#pragma once
// Program-wide constants and the resource root.

#include <filesystem>
#include <string>
#include <vector>

namespace veltric {

inline constexpr const char* VERSION = "0.1.3";

// The resource root: the directory of the running executable (runtime/ and assets/ below
// it), found from the executable's own path so the working directory does not matter.
const std::filesystem::path& ROOT();

// True when the argument list selects worker mode: "--worker" exactly, first.
bool is_worker_invocation(const std::vector<std::string>& args);

} // namespace veltric
