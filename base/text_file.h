#pragma once
// Whole files read at once: small text files (preferences, /proc and cgroup files) whose
// absence or unreadability the caller treats as "no value".

#include <filesystem>
#include <optional>
#include <string>

namespace base {

// The file's bytes; nothing when it cannot be opened or read (missing, a folder, no
// permission).
std::optional<std::string> read_file(const std::filesystem::path& path);

} // namespace base
