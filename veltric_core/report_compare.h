#pragma once
// Comparing two checks of a computer (or two series of checks, `--repeat`): what each side
// measured, a side-by-side table of it, and a conclusion that counts a measure as changed only
// when it moved by more than an unchanged machine moves from one run to the next. Qt-free: the
// terminal and the compare window show the same table and the same sentence.

#include "diagnostic_records/records.h"
#include "diagnostic_records/trial_ladder.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace veltric {

// The run-to-run spread of an unchanged machine, measured with bench/repeatability (20 normal
// checks on a quiet two-core machine, as root and as an ordinary user; the table is in the
// README): a measure counts as changed only when it moved MORE than the largest move seen
// between two unchanged runs (single checks) or between the medians of two disjoint groups of
// three unchanged runs (series).
struct SpreadLimits {
    // Note capacities move in steps of the note counts tried (held: 0, 32, 64, 128, 256;
    // tested: 0, 32, 64, 96, 128, 192, 256).
    double held_steps;
    double tested_steps;
    // Ratios of the larger to the smaller budget percent (both raised to BUDGET_FLOOR_PERCENT):
    // the medians over the five 32-note buffer trials, and the 256-held-note trial.
    double buffer_render_ratio;
    double buffer_callback_ratio;
    double held_render_ratio;
    double held_callback_ratio;
    // Steps of the recommended buffer along 64, 128, 256, 512, 1024: unchanged runs gave 128
    // and 1024 (three steps).
    int buffer_steps;
    // Whether a flip of the majority of passed runs counts; a single check's pass or fail
    // flips too easily to count on its own.
    bool pass_share;
    // Ratio of the larger to the smaller headroom (notes at half load). Measured on a shared
    // 15-core machine (README): 1.05x over four single-core checks, and 1.12x for the median
    // block at 1024 notes over a --repeat 5 series whose buffers were 256 and 1024.
    double headroom_ratio;
};

// Largest unchanged moves of single runs: held 1 step, tested 3, render p99 1.97x, callback
// worst 2.86x, held-note render p99 1.48x, held-note callback worst 2.27x, buffer 3 steps.
inline constexpr SpreadLimits SINGLE_CHECK_SPREAD{1, 3, 2.0, 3.0, 1.5, 2.3, 3, false, 1.2};
// Both sides series of at least SERIES_RUNS finished runs; between medians of three unchanged
// runs: held 1 step, tested 2, render p99 1.48x, callback worst 1.86x, held-note render p99
// 1.40x, held-note callback worst 1.48x, buffer 2 steps.
inline constexpr SpreadLimits SERIES_SPREAD{1, 2, 1.5, 1.9, 1.4, 1.5, 2, true, 1.15};
inline constexpr int SERIES_RUNS = 3;
// Below this a budget percent is noise of a nearly idle trial; ratios of smaller values would
// count trifles.
inline constexpr double BUDGET_FLOOR_PERCENT = 5.0;

// One check as saved: its report, or the message of a run that could not finish.
struct CheckOutcome {
    std::optional<diagnostic::CalibrationReport> report; // none: could not finish
    std::string error;                                   // may be empty
};

// One side of a comparison: a single check, or the checks of one series, oldest first.
struct CheckSide {
    std::vector<CheckOutcome> checks;
};

// The outcome of one buffer size with 32 notes: how many runs passed, failed or never tried
// it (a single check has exactly one of the three).
struct BufferOutcome {
    int passed = 0;
    int failed = 0;
    int not_run = 0;
};

// A budget percent of the five buffer trials and of the trial that held 256 notes.
struct BudgetFigures {
    std::array<std::optional<double>, diagnostic::SIZES.size()> per_buffer; // by SIZES
    std::optional<double> buffers; // the median over the sizes measured
    std::optional<double> held_256;
};

// What one side measured. For a series every figure is the median over its finished runs;
// none where no run measured it.
struct SideMeasures {
    int runs = 0;
    int finished = 0; // runs with a report
    int passed = 0;
    // "Passed", "Not passed", "Could not finish", or for a series "3 of 5 passed".
    std::string verdict;
    std::optional<double> held_capacity;
    std::optional<double> tested_capacity;
    // A single check's recommendation; a series': the smallest buffer at which at least half
    // of its runs would play (SERIES_BUFFER_RULE).
    std::optional<int> recommended_buffer;
    std::array<BufferOutcome, diagnostic::SIZES.size()> buffers_at_32; // by SIZES
    BudgetFigures render_p99;
    BudgetFigures callback_worst;
    // The notes at half load of the runs with a measured headroom (their median), and
    // whether that median is a lower bound: it is at or above a run's figure that was one.
    std::optional<double> headroom_notes;
    bool headroom_lower_bound = false;
    // The delay from key to sound of the runs that measured it (the median of their medians),
    // and the buffer they measured at when they all agree. Shown, never judged: its spread
    // between unchanged checks has not been measured.
    std::optional<double> latency_ms;
    std::optional<int> latency_buffer;
};

SideMeasures measure(const CheckSide& side);

enum class Conclusion { better, worse, no_clear_difference, mixed };

// "Better", "Worse", "No clear difference" or "Mixed".
const char* conclusion_text(Conclusion conclusion);

struct Comparison {
    Conclusion conclusion = Conclusion::no_clear_difference;
    std::string why; // one sentence
    SideMeasures a;
    SideMeasures b;
};

// B measured against A: Better when something changed for the better and nothing for the
// worse, Worse the reverse, Mixed both, otherwise No clear difference. A side without a
// finished check leaves nothing to compare.
Comparison compare(const CheckSide& a, const CheckSide& b);

struct TableRow {
    std::string measure;
    std::string a;
    std::string b;
};

// The side-by-side table: verdict, capacities, recommended buffer, each buffer size with 32
// notes (its result, render p99 · callback worst), the medians, the 256 held notes, the
// headroom and the delay from key to sound.
std::vector<TableRow> comparison_table(const SideMeasures& a, const SideMeasures& b);

// Printed under the table: how to read the buffer rows.
inline constexpr const char* BUFFER_ROWS_NOTE =
    "Buffer rows: the result, then render p99 · callback worst in % of the audio budget.";

// When the side's newest finished check finished and on which output it ran, e.g.
// "2026-12-15 07:40 · Speakers (Realtek® Audio)" (local time), with "Series of 5 · " before it
// for a series.
std::string side_label(const CheckSide& side);

} // namespace veltric
