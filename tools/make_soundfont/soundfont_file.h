#pragma once
// Writing a planned SoundFont to disk, and recognising a file this generator already made.

#include <cstdint>
#include <filesystem>

#include "soundfont_plan.h"

namespace soundfont {

// Size in bytes of the file that write_soundfont makes for `plan`.
std::uint64_t file_size_of(const SoundFontPlan& plan);

// Synthesises and writes the SoundFont. The bytes go to a temporary file in the target's
// folder (created if needed) that is renamed over `path` only once complete, so an
// interrupted run never leaves a truncated file behind. Throws std::runtime_error naming
// the file and the system's reason.
void write_soundfont(const SoundFontPlan& plan, const std::filesystem::path& path);

// True when `path` is a file made by this generator version for the plan's size: the
// generator tag and the size comment in its INFO list match and the file is complete.
// Reads only the file's first few hundred bytes; any problem (missing, unreadable,
// foreign) counts as not current.
bool is_current(const std::filesystem::path& path, const SoundFontPlan& plan);

} // namespace soundfont
