#pragma once
// Worker mode of the key-to-sound measurement alone: `veltric --worker LOG DEVICE SOUNDFONT
// latency BUFFER [jack]`; with "jack" it plays through the running JACK server and DEVICE is
// not used.

#include <filesystem>
#include <string>
#include <vector>

namespace veltric {

inline constexpr const char* LATENCY_MODE = "latency";

// The worker's arguments after SOUNDFONT for a measurement at this buffer.
std::vector<std::string> latency_mode_arguments(int buffer, bool jack);

// `args` are the worker's arguments (LOG first), with LATENCY_MODE fourth. Measures and writes
// the result, or an error record for arguments it cannot use. Returns 0 or 1.
int latency_worker(const std::vector<std::string>& args, const std::filesystem::path& root);

} // namespace veltric
