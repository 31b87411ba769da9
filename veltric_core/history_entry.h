#pragma once
// One kept file of the check history as it was read back: plain data, so that the decisions
// made from the history (which buffer a soak plays) need neither its folder nor Qt. The store
// that writes and reads these files is veltric/history_store.h.

#include "diagnostic_records/json_text.h"

#include <filesystem>
#include <optional>
#include <string>

namespace veltric {

// The runs of one `--repeat`: the same id, each its place among them.
struct SeriesTag {
    std::string id; // eight lower-case hex digits
    int run = 0;    // 1 for the first
    int runs = 0;   // as many as were asked for, also when the series was cancelled

    bool operator==(const SeriesTag&) const = default;
};

struct HistoryEntry {
    std::filesystem::path file;
    std::string when_local; // when the check finished, local time: "2026-12-15 07:45"
    std::optional<diagnostic::Json> report; // absent for a check that could not finish
    std::optional<std::string> error;       // that check's error text, when it left one
    std::optional<SeriesTag> series;
};

} // namespace veltric
