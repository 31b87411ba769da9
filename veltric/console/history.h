#pragma once
// `veltric --history`: the kept checks and soaks (veltric/history_store.h) as a table.

#include "veltric/history_store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veltric {

// `veltric --history`: a header, then one line per kept check, newest first and numbered
// from 1. Skipped files are told on the error stream. Returns 0.
int show_history();

// The lines show_history prints for `entries` (newest first), header included; the line
// for an empty history names `folder`.
std::string history_table(const std::vector<HistoryEntry>& entries,
                          const std::filesystem::path& folder);

} // namespace veltric
