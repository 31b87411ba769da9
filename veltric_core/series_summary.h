#pragma once
// The spread of a series of checks on one output (`veltric --console --repeat N`), and the one
// buffer recommended for the whole series. Pure: from the runs' outcomes to figures and text.

#include "diagnostic_records/records.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltric {

// How the series' buffer is chosen, in the words the summary prints.
inline constexpr const char* SERIES_BUFFER_RULE =
    "the smallest buffer at which at least half of the runs would play, so one unlucky run "
    "neither raises nor lowers it";

// One run: its report, or none for a run that could not finish.
using SeriesRun = std::optional<diagnostic::CalibrationReport>;

struct SeriesSummary {
    int runs = 0;
    int passed = 0;
    // Each run's recommended buffer, in the order of the runs; none where it has none.
    std::vector<std::optional<int>> buffers;
    // Lowest and highest held and tested note capacities over the runs with a report.
    std::optional<std::pair<int, int>> held;
    std::optional<std::pair<int, int>> tested;
    // The series' buffer by SERIES_BUFFER_RULE; none when fewer than half of the runs passed.
    std::optional<int> buffer;

    // More than half of the runs passed.
    bool majority_passed() const { return 2 * passed > runs; }
};

// The buffer of SERIES_BUFFER_RULE from each run's buffer, none for a run that did not pass:
// a run plays at every buffer from its own up, so this is the smallest B that at least half
// of all the runs (rounded up) play at.
std::optional<int> series_buffer(const std::vector<std::optional<int>>& playable);

SeriesSummary summarize_series(const std::vector<SeriesRun>& runs);

// e.g. "Run 2 of 5: passed, 128 notes held, 192 tested, buffer 256"; a run without report
// "Run 3 of 5: could not finish: ERROR". No line break.
std::string run_result_line(int run, int runs, const SeriesRun& report,
                            const std::optional<std::string>& error);

// The summary's lines, each ending in a line break.
std::string series_summary_text(const SeriesSummary& summary);

} // namespace veltric
