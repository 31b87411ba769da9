#pragma once
// The report of the last console check without --json, kept in the user's state folder
// ($XDG_STATE_HOME/veltric/last-report.json, by default ~/.local/state/veltric/) for
// `veltric --show-report` without a file.

#include <filesystem>
#include <string>

namespace veltric {

// Empty when the system names no state folder.
std::filesystem::path last_report_path();

// Replaces the kept report with `text` (the --json form) as a whole: a reader never sees half
// a file. Creates the folder, owner-only, when missing. Throws std::runtime_error with the
// reason when it cannot.
void keep_last_report(const std::string& text);

} // namespace veltric
