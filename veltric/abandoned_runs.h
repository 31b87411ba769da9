#pragma once
// The private temporary folders of runs, named so that a later start can tell which were
// left behind by a supervisor that was killed: "Orvalis-Diagnostic-", the owner's process
// id, "-", then six random letters or digits.

#include <cstdint>
#include <filesystem>
#include <string>

namespace veltric {

inline constexpr const char* TEMP_PREFIX = "Orvalis-Diagnostic-";

// The folder name for QTemporaryDir, whose XXXXXX it replaces with the random part.
std::string run_folder_template(std::int64_t owner_pid);

// The owner's process id when `name` is exactly a run folder's name; otherwise 0.
std::int64_t run_folder_owner(const std::string& name);

// Removes, with their contents, the run folders directly in `temp` whose owner is no longer
// running: only folders of this form, real folders (not links) owned by the current user.
// Anything else, and anything that cannot be removed, stays. Returns how many went.
int remove_abandoned_run_folders(const std::filesystem::path& temp);

} // namespace veltric
