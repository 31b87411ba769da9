#pragma once
// The SystemInfo and RunContext records of the report: read-only descriptions of the
// computer and of the run.

#include "diagnostic_core/json_text.h"

#include <filesystem>
#include <optional>
#include <string>

namespace diagnostic {

// SystemInfo: "cpu_model", "physical_cores", "logical_processors", "ram_total_bytes",
// "ram_available_bytes", "os", "os_build", "architecture", "captured_at", in that order.
// Never fails for want of a registry entry or a processor count (those become null).
Json capture_system_info();

// RunContext: "computer", "system", "soundfont", "soundfont_size", "soundfont_mtime_ns",
// "device", "sample_rate", "test_version". `root` feeds no field. Throws std::runtime_error
// naming the path when the SoundFont cannot be examined.
Json context_for(const std::filesystem::path& root, const std::filesystem::path& soundfont,
                 const std::string& device);

// The "cpu_model" rule: the registry name trimmed (even when nothing is left of it) where it
// was read, else the system's identification as it is, else "Unknown processor".
std::string cpu_model_from(const std::optional<std::string>& registry_name,
                           const std::string& os_identification);

} // namespace diagnostic
