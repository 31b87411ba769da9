// The spread of a series of checks and its one buffer: the rule against unlucky runs either
// way, and the lines a series prints.

#include "veltric_core/series_summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using diagnostic::CalibrationReport;
using veltric::SeriesRun;

// In a list of playable buffers this stands for a run that plays at none; as an expected result it
// means that the series has no buffer.
constexpr std::optional<int> NONE = std::nullopt;

// A finished run with the given capacities. Without a buffer the recommendation stays unset, which
// differs from a run given as std::nullopt: that one did not finish at all.
SeriesRun run(int held, int tested, std::optional<int> buffer) {
    CalibrationReport report;
    report.sustained_note_capacity = held;
    report.tested_note_capacity = tested;
    if (buffer) {
        report.recommendation = diagnostic::Recommendation{*buffer, 4};
    }
    return report;
}

// A run counts as playing at its own buffer and at larger ones, and a failed run stays in the
// total. For 256, 512, none, 256, 1024 the buffer 256 suits two of five runs, too few, and 512
// suits three, so 512 is the answer. With one playable run of three, no buffer reaches half.
TEST(SeriesBuffer, IsTheSmallestBufferAtLeastHalfOfTheRunsPlayAt) {
    const struct {
        const char* name;
        std::vector<std::optional<int>> playable;
        std::optional<int> buffer;
    } cases[] = {
        {"agreeing", {256, 256, 256}, 256},
        {"one unlucky high", {128, 1024, 128}, 128},
        {"one unlucky low", {256, 64, 256}, 256},
        {"one failed among five", {256, 512, NONE, 256, 1024}, 512},
        {"even count: the lower middle", {512, 128, 1024, 256}, 256},
        {"two runs: one is half", {512, 128}, 128},
        {"half of them failed", {NONE, 512, NONE, 256}, 512},
        {"most failed", {NONE, NONE, 256}, NONE},
        {"none", {}, NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(veltric::series_buffer(c.playable), c.buffer) << c.name;
    }
}

// In the half-passed case the failed run's 128 must not count: the list becomes none, 512, none,
// 256, and 512 is the first buffer that suits two of four. Counting the 128 would give 256
// instead. Two of four is enough for a buffer but is no majority, which needs more than half.
TEST(SeriesSummary, CountsOnlyPassedRunsForTheBufferAndAMajorityForTheSeries) {
    const struct {
        const char* name;
        std::vector<SeriesRun> runs;
        int passed;
        bool majority;
        std::optional<int> buffer;
    } cases[] = {
        {"all passed", {run(96, 128, 256), run(128, 192, 128), run(96, 160, 256)}, 3, true, 256},
        // Tested below 32 fails the run, whatever it recommends.
        {"half passed",
         {run(16, 24, 128), run(96, 128, 512), std::nullopt, run(96, 128, 256)},
         2,
         false,
         512},
        {"none finished", {std::nullopt, std::nullopt}, 0, false, NONE},
    };
    for (const auto& c : cases) {
        const veltric::SeriesSummary summary = veltric::summarize_series(c.runs);
        EXPECT_EQ(summary.passed, c.passed) << c.name;
        EXPECT_EQ(summary.majority_passed(), c.majority) << c.name;
        EXPECT_EQ(summary.buffer, c.buffer) << c.name;
    }
}

TEST(SeriesSummary, PrintsEachRunAndTheSpread) {
    // The second run finished but tested just 24 notes, so it prints its figures as not passed;
    // the third has no report and prints its error instead.
    const std::vector<SeriesRun> runs = {run(96, 128, 256), run(32, 24, NONE), std::nullopt,
                                         run(128, 192, 512)};
    // Matched to the runs by index, so both lists must keep the same length.
    const std::vector<std::optional<std::string>> errors = {std::nullopt, std::nullopt,
                                                            "Output gone", std::nullopt};
    std::string lines;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The total is passed in apart from the list: four runs are printed here as part of a
        // series of five.
        lines += veltric::run_result_line(static_cast<int>(i) + 1, 5, runs[i], errors[i]) + "\n";
    }
    EXPECT_EQ(lines, "Run 1 of 5: passed, 96 notes held, 128 tested, buffer 256\n"
                     "Run 2 of 5: not passed, 32 notes held, 24 tested, no buffer\n"
                     "Run 3 of 5: could not finish: Output gone\n"
                     "Run 4 of 5: passed, 128 notes held, 192 tested, buffer 512\n");
    // With no error text the line ends after the words, without a colon.
    EXPECT_EQ(veltric::run_result_line(1, 2, std::nullopt, std::nullopt),
              "Run 1 of 2: could not finish");

    // The ranges cover each finished run, passed or not: the failed second run supplies the lower
    // ends, 32 held and 24 tested. The buffers leave it out, so 256 suits one run of four and 512
    // suits two, which makes 512 the recommendation.
    EXPECT_EQ(veltric::series_summary_text(veltric::summarize_series(runs)),
              "Series: 2 of 4 runs passed.\n"
              "Buffer of each run: 256, -, -, 512\n"
              "Notes held: 32 to 128; notes tested: 24 to 192\n"
              "Recommended buffer for the series: 512\n"
              "Rule: the smallest buffer at which at least half of the runs would play, so one "
              "unlucky run neither raises nor lowers it.\n");
    // With no finished run there is no lowest or highest figure, so dashes replace the ranges.
    EXPECT_EQ(veltric::series_summary_text(veltric::summarize_series({std::nullopt})),
              "Series: 0 of 1 runs passed.\n"
              "Buffer of each run: -\n"
              "Notes held: -; notes tested: -\n"
              "Recommended buffer for the series: none, fewer than half of the runs passed\n"
              "Rule: the smallest buffer at which at least half of the runs would play, so one "
              "unlucky run neither raises nor lowers it.\n");
}

} // namespace
