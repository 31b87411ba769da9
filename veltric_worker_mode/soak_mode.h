#pragma once
// Worker mode of a soak: `veltric --worker LOG DEVICE SOUNDFONT soak SECONDS BUFFER NOTES
// [jack]`; with "jack" it plays through the running JACK server and DEVICE is not used.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltric {

inline constexpr const char* SOAK_MODE = "soak";
inline constexpr const char* SOAK_THROUGH_JACK_ARGUMENT = "jack";

// The worker's arguments after SOUNDFONT for a soak of this length, buffer and note count.
std::vector<std::string> soak_mode_arguments(double seconds, int buffer, int notes,
                                             bool jack = false);

// `args` are the worker's arguments (LOG first), with SOAK_MODE fourth. Plays the soak and
// writes its result, or an error record for arguments it cannot use. Returns 0 or 1.
int soak_worker(const std::vector<std::string>& args, const std::filesystem::path& root);

} // namespace veltric
