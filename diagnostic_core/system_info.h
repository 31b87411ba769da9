#pragma once
// The SystemInfo and RunContext records of the report: read-only descriptions of the
// computer and of the run.

#include "diagnostic_records/records.h"

#include <filesystem>
#include <optional>
#include <string>

namespace diagnostic {

// Never fails for want of a registry entry or a processor count (those stay unknown).
SystemInfo capture_system_info();

// `root` feeds no field. Throws std::runtime_error naming the path when the SoundFont cannot
// be examined.
RunContext context_for(const std::filesystem::path& root, const std::filesystem::path& soundfont,
                       const std::string& device);

// The "cpu_model" rule: the registry name trimmed (even when nothing is left of it) where it
// was read, else the system's identification as it is, else "Unknown processor".
std::string cpu_model_from(const std::optional<std::string>& registry_name,
                           const std::string& os_identification);

} // namespace diagnostic
