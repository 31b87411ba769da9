/*
 * Turns the outcomes of a series of runs into counts, ranges and one buffer, and words them for
 * output. summarize_series walks the runs once, then hands the buffers of the passed runs to
 * series_buffer; series_summary_text only formats the finished SeriesSummary. run_result_line
 * needs no summary, so it can describe a run before the series is over.
 */
#include "veltric_core/series_summary.h"

#include "veltric_core/wording.h"

#include <algorithm>

namespace veltric {

namespace {

std::string range_text(const std::optional<std::pair<int, int>>& range) {
    if (!range) {
        return "-";
    }
    const auto [low, high] = *range;
    return low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
}

// The first value sets both ends, so a series with a single report gives low == high and prints as
// one number.
void widen(std::optional<std::pair<int, int>>& range, int value) {
    range = range ? std::pair(std::min(range->first, value), std::max(range->second, value))
                  : std::pair(value, value);
}

std::optional<int> buffer_of(const diagnostic::CalibrationReport& report) {
    return report.recommendation ? std::optional(report.recommendation->period_size) : std::nullopt;
}

} // namespace

std::optional<int> series_buffer(const std::vector<std::optional<int>>& playable) {
    std::vector<int> buffers;
    for (const std::optional<int>& buffer : playable) {
        if (buffer) {
            buffers.push_back(*buffer);
        }
    }
    // Rounded up and taken over all runs, failed ones included: for 128, none, 256, 128, 512 half
    // is 3, the sorted buffers are 128, 128, 256, 512, and the third, 256, suits three of the five
    // runs.
    const std::size_t half = (playable.size() + 1) / 2;
    // An empty series gives half 0 and must stop here, because half - 1 would wrap around as an
    // unsigned index.
    if (half == 0 || buffers.size() < half) {
        return std::nullopt;
    }
    std::sort(buffers.begin(), buffers.end());
    return buffers[half - 1];
}

SeriesSummary summarize_series(const std::vector<SeriesRun>& runs) {
    SeriesSummary summary;
    summary.runs = static_cast<int>(runs.size());
    std::vector<std::optional<int>> playable;
    for (const SeriesRun& run : runs) {
        const bool passed = run && report_passed(*run);
        summary.passed += passed ? 1 : 0;
        summary.buffers.push_back(run ? buffer_of(*run) : std::nullopt);
        // A run that did not pass keeps its buffer in the printed list but counts as none here;
        // its capacities still widen the ranges.
        playable.push_back(passed ? summary.buffers.back() : std::nullopt);
        if (run) {
            widen(summary.held, run->sustained_note_capacity);
            widen(summary.tested, run->tested_note_capacity);
        }
    }
    summary.buffer = series_buffer(playable);
    return summary;
}

std::string run_result_line(int run, int runs, const SeriesRun& report,
                            const std::optional<std::string>& error) {
    std::string text = "Run " + std::to_string(run) + " of " + std::to_string(runs) + ": ";
    if (!report) {
        return text + "could not finish" + (error && !error->empty() ? ": " + *error : "");
    }
    const std::optional<int> buffer = buffer_of(*report);
    return text + (report_passed(*report) ? "passed" : "not passed") + ", " +
           std::to_string(report->sustained_note_capacity) + " notes held, " +
           std::to_string(report->tested_note_capacity) + " tested, " +
           (buffer ? "buffer " + std::to_string(*buffer) : "no buffer");
}

std::string series_summary_text(const SeriesSummary& summary) {
    std::string buffers;
    for (const std::optional<int>& buffer : summary.buffers) {
        // Each entry adds at least a "-", so an empty string means the first entry.
        buffers += (buffers.empty() ? "" : ", ") + (buffer ? std::to_string(*buffer) : "-");
    }
    return "Series: " + std::to_string(summary.passed) + " of " + std::to_string(summary.runs) +
           " runs passed.\n" + "Buffer of each run: " + buffers + "\n" +
           "Notes held: " + range_text(summary.held) +
           "; notes tested: " + range_text(summary.tested) + "\n" +
           "Recommended buffer for the series: " +
           (summary.buffer ? std::to_string(*summary.buffer)
                           : "none, fewer than half of the runs passed") +
           "\n" + "Rule: " + SERIES_BUFFER_RULE + ".\n";
}

} // namespace veltric
