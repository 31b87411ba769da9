#pragma once
// The report of the last console check without --json, kept in the user's state folder
// ($XDG_STATE_HOME/veltric/last-report.json, by default ~/.local/state/veltric/) for
// `veltric --show-report` without a file; and the helpers every file kept there shares.

#include <filesystem>
#include <string>

namespace veltric {

// $XDG_STATE_HOME/veltric (by default ~/.local/state/veltric); empty when the system names no
// state folder.
std::filesystem::path state_folder();

// Creates `folder` (state_folder() or a folder in it) when missing, and state_folder() first
// for one in it; each owner-only when made here. Throws std::runtime_error with the reason
// when it cannot.
void make_state_folder(const std::filesystem::path& folder);

// Writes `text` to `path` as a whole: a reader sees the old file or the new one, never half
// of one. Throws std::runtime_error with the reason when it cannot.
void write_whole_file(const std::filesystem::path& path, const std::string& text);

// Empty when the system names no state folder.
std::filesystem::path last_report_path();

// Replaces the kept report with `text` (the --json form) as a whole: a reader never sees half
// a file. Creates the folder, owner-only, when missing. Throws std::runtime_error with the
// reason when it cannot.
void keep_last_report(const std::string& text);

} // namespace veltric
