#pragma once
// The check history's store: every finished check, from the window and from the terminal, kept as
// its --json text in $XDG_STATE_HOME/veltric/history/ (by default
// ~/.local/state/veltric/history/), the newest HISTORY_SIZE of them. Nothing is sent anywhere.
//
// A file's name tells when the check finished (UTC, so names sort by time), which process kept
// it and, for a run of `--repeat`, its series:
//   20261215T064500.123456Z-4711-0a1b2c3d.json
//   20261215T064500.123456Z-4711-0a1b2c3d-series-9f8e7d6c-2of5.json
// The process id and a random part keep two programs finishing at once apart.

#include "veltric_core/history_entry.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltric {

inline constexpr std::size_t HISTORY_SIZE = 100;

// Empty when the system names no state folder.
std::filesystem::path history_folder();

// A fresh id for the runs of one series.
std::string new_series_id();

// Keeps `json_text` (report_file_text's form) as a new file of `folder`, written as a whole,
// then removes all but the newest HISTORY_SIZE history files (files of other names stay).
// Returns the new file. Throws platform::WriteError with the reason when it cannot keep it.
std::filesystem::path keep_in_history(const std::string& json_text,
                                      const std::optional<SeriesTag>& series = std::nullopt,
                                      const std::filesystem::path& folder = history_folder());

// keep_in_history into history_folder() for a check that has just finished. Nothing when it is
// kept; otherwise the reason, for REPORT_NOT_KEPT (veltric_core/wording.h).
std::optional<std::string> keep_check(const std::string& json_text,
                                      const std::optional<SeriesTag>& series = std::nullopt);

// Says REPORT_NOT_KEPT and `reason` on the error stream when there is a reason; true when
// there was none (the report is kept).
bool say_whether_kept(const std::optional<std::string>& reason);

// The kept checks, newest first. A file that is damaged or no history file is left out with
// one line for `warnings` ("skipped FILE: REASON"); a missing folder is an empty history.
std::vector<HistoryEntry> read_history(std::vector<std::string>& warnings,
                                       const std::filesystem::path& folder = history_folder());

} // namespace veltric
