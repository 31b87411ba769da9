#pragma once
// The report of the last console check without --json, kept in the user's state folder
// ($XDG_STATE_HOME/veltric/last-report.json, by default ~/.local/state/veltric/) for
// `veltric --show-report` without a file; and the helpers every file kept there shares.

#include <filesystem>
#include <optional>
#include <string>

namespace veltric {

// $XDG_STATE_HOME/veltric (by default ~/.local/state/veltric); empty when the system names no
// state folder.
std::filesystem::path state_folder();

// Why nothing can be kept where the system names no state folder.
inline constexpr const char* NO_STATE_FOLDER =
    "no folder for program state is known (HOME is not set)";

// Creates `folder` (state_folder() or a folder in it) when missing, and state_folder() first
// for one in it; each owner-only when made here. Throws platform::WriteError with the reason
// when it cannot.
void make_state_folder(const std::filesystem::path& folder);

// Empty when the system names no state folder.
std::filesystem::path last_report_path();

// Replaces the kept report with `text` (the --json form) whole or not at all
// (platform::write_whole_file). Creates the folder, owner-only, when missing. Throws
// platform::WriteError with the reason when it cannot.
void keep_last_report(const std::string& text);

// keep_last_report for a run that has just finished: nothing when kept, otherwise the reason.
std::optional<std::string> keep_as_last_report(const std::string& text);

} // namespace veltric
