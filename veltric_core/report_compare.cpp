/*
 * Measures two sides, each a single check or a series, and decides whether B is better or worse
 * than A. measure() walks a side's checks once, gathers the figures of the finished runs and
 * reduces them to medians. compare() hands pairs of these to a Changes object, which keeps only
 * the moves beyond the spread limits; the conclusion and its sentence both come from what was
 * kept. comparison_table() and side_label() put the same sides into words. An empty optional
 * stands for a figure that is not there, and the comparisons skip it.
 */
#include "veltric_core/report_compare.h"

#include "base/number_text.h"
#include "diagnostic_records/headroom_records.h"
#include "veltric_core/series_summary.h"
#include "veltric_core/wording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>

namespace veltric {

using diagnostic::CalibrationReport;
using diagnostic::SIZES;
using diagnostic::Stage;
using diagnostic::TrialRecord;

namespace {

constexpr int BUFFER_NOTES = diagnostic::BUFFER_TRIAL_NOTES;
// The sustain trial the held figures are taken from: its largest note count.
constexpr int HELD_NOTES = diagnostic::HELD_NOTE_COUNTS.front();
// The number is written out by hand in the sentences, the table rows and the name held_256, so
// another first count has to stop the build until those are changed too.
static_assert(HELD_NOTES == 256, "the compare's texts name 256 held notes");
constexpr auto HELD_STEPS = diagnostic::HELD_CAPACITY_STEPS;
constexpr auto TESTED_STEPS = diagnostic::TESTED_CAPACITY_STEPS;

// Sorts its own copy, so the caller's order stays. An even count gives the mean of the middle two,
// so 64 and 128 give 96, which need not be a step that was tested.
std::optional<double> median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) {
        return values[middle];
    }
    return (values[middle - 1] + values[middle]) / 2.0;
}

// The median of the figures that are there.
std::optional<double> median_of(const std::vector<std::optional<double>>& figures) {
    std::vector<double> values;
    for (const auto& figure : figures) {
        // A missing figure is left out rather than taken as 0: 10, none and 30 give 20. If all are
        // missing, the result is none.
        if (figure) {
            values.push_back(*figure);
        }
    }
    return median(std::move(values));
}

// Returns the first match in the report's order, or null. Without a period size any buffer
// matches. The pointer leads into the report's own trials, so it must not outlive the report.
const TrialRecord* find_trial(const CalibrationReport& report, Stage stage, int notes,
                              std::optional<int> period_size = std::nullopt) {
    for (const TrialRecord& trial : report.trials) {
        if (trial.stage == stage && trial.test_notes == notes &&
            (!period_size || trial.period_size == *period_size)) {
            return &trial;
        }
    }
    return nullptr;
}

// A trial that rendered nothing has a p99 of 0, and one whose callbacks were never timed
// carries the worker's "nothing judged" mark, the integer 100 (BudgetPercent::nothing_judged):
// neither is a measurement.
std::optional<double> render_p99(const TrialRecord* trial) {
    if (trial == nullptr || trial->render_blocks <= 0) {
        return std::nullopt;
    }
    return trial->render_p99_budget_percent;
}

std::optional<double> callback_worst(const TrialRecord* trial) {
    if (trial == nullptr) {
        return std::nullopt;
    }
    const diagnostic::BudgetPercent& worst = trial->callback_worst_budget_percent;
    // Both parts are needed: a measured worst of exactly 100 % that is not marked whole is a real
    // figure and is kept.
    if (worst.whole && worst.value == 100.0) {
        return std::nullopt;
    }
    return worst.value;
}

// `figure` is called with null when the report has no such trial, so it must accept that, as
// render_p99 and callback_worst do. The `buffers` figure is the median over the sizes that have
// one.
template <typename Figure>
BudgetFigures run_budget(const CalibrationReport& report, Figure figure) {
    BudgetFigures figures;
    std::vector<std::optional<double>> sizes;
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        figures.per_buffer[i] = figure(find_trial(report, Stage::buffer, BUFFER_NOTES, SIZES[i]));
        sizes.push_back(figures.per_buffer[i]);
    }
    figures.buffers = median_of(sizes);
    figures.held_256 = figure(find_trial(report, Stage::sustain, HELD_NOTES));
    return figures;
}

// Each figure of a series: the median over its runs.
BudgetFigures median_budget(const std::vector<BudgetFigures>& runs) {
    BudgetFigures side;
    std::vector<std::optional<double>> column;
    // The column is shared between calls to save allocations, so each call must clear it first.
    // Runs without the figure drop out in median_of.
    const auto over_runs = [&](auto member) {
        column.clear();
        for (const BudgetFigures& run : runs) {
            column.push_back(member(run));
        }
        return median_of(column);
    };
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        side.per_buffer[i] = over_runs([i](const BudgetFigures& r) { return r.per_buffer[i]; });
    }
    // This is the median of each run's own buffer median, not the median of the per_buffer figures
    // above; the two can differ.
    side.buffers = over_runs([](const BudgetFigures& r) { return r.buffers; });
    side.held_256 = over_runs([](const BudgetFigures& r) { return r.held_256; });
    return side;
}

// The series' buffer as the series summary of `--repeat` chooses it.
std::optional<int> series_recommendation(const CheckSide& side) {
    std::vector<SeriesRun> runs;
    for (const CheckOutcome& check : side.checks) {
        // Unfinished checks go in as well, with an empty report, so the summary sees every run of
        // the series.
        runs.push_back(check.report);
    }
    return summarize_series(runs).buffer;
}

// The value's place along the ascending steps, in steps, between neighbours in proportion.
double step_position(std::span<const int> steps, double value) {
    // Values at or below the first step all stand at 0, so a move among them counts as none. The
    // steps must ascend and must not be empty.
    if (value <= steps.front()) {
        return 0.0;
    }
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (value <= steps[i]) {
            // With steps 32, 64 and 128, the value 96 gives 1 + 32/64 = 1.5. The value is a
            // double, so the division keeps its fraction.
            return static_cast<double>(i - 1) + (value - steps[i - 1]) / (steps[i] - steps[i - 1]);
        }
    }
    // Above the last step the position stays at that step, so growth beyond the tested range does
    // not count as a move.
    return static_cast<double>(steps.size() - 1);
}

using base::percent_text;
using base::whole_text;

// "790", or "more than 16376" for a lower bound.
std::string headroom_text(double notes, bool lower_bound) {
    return (lower_bound ? "more than " : "") + whole_text(notes);
}

// One move beyond the limits. An empty text marks a move that counts towards the conclusion but is
// left out of the sentence.
struct Change {
    bool better = false;
    std::string text; // a clause, starting in lower case
};

// Collects the moves from side A to side B that exceed the limits. Each method takes A's figure
// first, adds at most one Change, and adds nothing when either figure is missing. The order of the
// calls is the order of the clauses in sentence().
class Changes {
public:
    Changes(const SpreadLimits& limits) : limits_(limits) {}

    void capacity(const char* name, std::span<const int> steps, double limit,
                  const std::optional<double>& a, const std::optional<double>& b) {
        if (!a || !b) {
            return;
        }
        // Capacities are compared in steps rather than notes, so one limit suits both ends of the
        // scale. With steps 32, 64 and 128, a move from 48 to 128 is 2 - 0.5 = 1.5 steps. A move
        // of exactly the limit does not count.
        const double moved = step_position(steps, *b) - step_position(steps, *a);
        if (std::abs(moved) > limit) {
            add(moved > 0, std::string("the ") + name + (moved > 0 ? " rose" : " fell") + " from " +
                               whole_text(*a) + " to " + whole_text(*b) + " notes");
        }
    }

    // Whether the figure fell (true) or rose beyond the limit; none when it stayed within.
    // A move the same way as `said` is counted but not named again, to keep the sentence short.
    std::optional<bool> budget(const char* name, double limit, const std::optional<double>& a,
                               const std::optional<double>& b,
                               std::optional<bool> said = std::nullopt) {
        if (!a || !b) {
            return std::nullopt;
        }
        // Loads below the floor are lifted to it, so two tiny figures have a ratio of 1 however
        // much they differ in proportion. The percentage named below comes from the lifted figures
        // too.
        const double from = std::max(*a, BUDGET_FLOOR_PERCENT);
        const double to = std::max(*b, BUDGET_FLOOR_PERCENT);
        // Larger over smaller gives the same ratio in both directions, 1.5 for 20 to 30 and for 30
        // to 20, so one limit serves rises and falls.
        if (std::max(from, to) / std::min(from, to) <= limit) {
            return std::nullopt;
        }
        const bool fell = to < from;
        // An empty `said` equals neither true nor false, so the move is then named. A move
        // opposite to `said` is named as well. The percentage is relative to A: from 50 to 30 is
        // 0.6 of it, a fall by 40 %.
        add(fell, said == fell ? std::string()
                               : name + std::string(fell ? " fell by " : " rose by ") +
                                     percent_text(std::abs(to / from - 1.0) * 100.0));
        return fell;
    }

    void buffer(const std::optional<int>& a, const std::optional<int>& b) {
        // A zero or negative size has no logarithm to compare.
        if (!a || !b || *a <= 0 || *b <= 0) {
            return;
        }
        // Counts doublings: 128 to 256 is 1, 512 to 128 is -2. A smaller buffer is the better one,
        // hence the test for steps below 0.
        const double steps = std::log2(static_cast<double>(*b) / *a);
        if (std::abs(steps) > limits_.buffer_steps) {
            add(steps < 0, std::string("the recommended buffer ") +
                               (steps < 0 ? "shrank" : "grew") + " from " + std::to_string(*a) +
                               " to " + std::to_string(*b) + " samples");
        }
    }

    // A lower bound says only that the figure is higher, so a move from one counts only
    // downwards and one to it only upwards: two lower bounds are alike.
    void headroom(const SideMeasures& a, const SideMeasures& b) {
        const std::optional<double>& from = a.headroom_notes;
        const std::optional<double>& to = b.headroom_notes;
        // Besides missing figures this keeps out zero and below, which would spoil the ratio.
        if (!from || !to || *from <= 0 || *to <= 0) {
            return;
        }
        if (std::max(*from, *to) / std::min(*from, *to) <= limits_.headroom_ratio) {
            return;
        }
        const bool rose = *to > *from;
        // From "more than 800" a rise to 2000 is dropped, since A may have been that high already;
        // a fall to 300 is real and counts.
        if (rose ? a.headroom_lower_bound : b.headroom_lower_bound) {
            return;
        }
        add(rose, "the headroom " + std::string(rose ? "rose" : "fell") + " from " +
                      headroom_text(*from, a.headroom_lower_bound) + " to " +
                      headroom_text(*to, b.headroom_lower_bound) + " notes at half load");
    }

    void pass_share(const SideMeasures& a, const SideMeasures& b) {
        // "Most" is strictly more than half of all runs, unfinished ones included: 2 of 4 is not,
        // 3 of 5 is. Only a change of majority counts, so 3 of 5 to 5 of 5 adds nothing.
        const bool a_most = 2 * a.passed > a.runs;
        const bool b_most = 2 * b.passed > b.runs;
        if (limits_.pass_share && a_most != b_most) {
            // Relies on the wording set_verdict() gives a series: "3 of 5 passed" is cut to "3 of
            // 5". If that wording changes, this must change with it.
            add(b_most, "the passed runs " + std::string(b_most ? "rose" : "fell") + " from " +
                            a.verdict.substr(0, a.verdict.find(" passed")) + " to " +
                            b.verdict.substr(0, b.verdict.find(" passed")));
        }
    }

    // Looks at unnamed moves too, so the conclusion rests on everything that was counted.
    bool any(bool better) const {
        return std::any_of(changes_.begin(), changes_.end(),
                           [&](const Change& c) { return c.better == better; });
    }
    bool empty() const { return changes_.empty(); }

    // "The held capacity rose from 64 to 128 notes and render time fell by 40 %."
    std::string sentence() const {
        std::vector<std::string> named;
        for (const Change& change : changes_) {
            // Unnamed moves are skipped. At least one clause remains when anything was counted,
            // because compare() leaves a move unnamed only after an earlier one in the same
            // direction was named.
            if (!change.text.empty()) {
                named.push_back(change.text);
            }
        }
        std::string text;
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (i > 0) {
                // Three clauses read "a, b and c", two read "a and b".
                text += i + 1 == named.size() ? " and " : ", ";
            }
            text += named[i];
        }
        if (!text.empty()) {
            // toupper is undefined for negative values other than EOF, hence the cast to unsigned
            // char first.
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        }
        return text + ".";
    }

private:
    void add(bool better, std::string text) { changes_.push_back({better, std::move(text)}); }

    SpreadLimits limits_;
    std::vector<Change> changes_;
};

// Call it only when at least one side has no finished check; otherwise it would put the blame on
// B.
std::string nothing_to_compare(const SideMeasures& a, const SideMeasures& b) {
    if (a.finished == 0 && b.finished == 0) {
        return "Neither side has a finished check, so there is nothing to compare.";
    }
    const SideMeasures& side = a.finished == 0 ? a : b;
    const char* name = a.finished == 0 ? "A" : "B";
    if (side.runs > 1) {
        return "No check of series " + std::string(name) +
               " could finish, so there is nothing to compare.";
    }
    return "Check " + std::string(name) + " could not finish, so there is nothing to compare.";
}

// A dash stands for a missing figure, so that it cannot be read as a measured 0.
std::string capacity_text(const std::optional<double>& notes) {
    return notes ? whole_text(*notes) + " notes" : "—";
}

std::string budget_text(const std::optional<double>& value) {
    return value ? percent_text(*value) : "—";
}

std::string buffer_cell(const SideMeasures& side, std::size_t i) {
    const BufferOutcome& outcome = side.buffers_at_32[i];
    // No run of this side has a trial at this size, so there is neither a result nor a figure to
    // show.
    if (outcome.passed + outcome.failed == 0) {
        return "not run";
    }
    std::string text;
    if (side.runs > 1) {
        // The share is of all runs, not only those that tried this size: 3 passed, 1 failed and 1
        // not run read "3/5 passed".
        text = std::to_string(outcome.passed) + "/" + std::to_string(side.runs) + " passed";
    } else {
        text = outcome.passed > 0 ? "passed" : "failed";
    }
    const auto& render = side.render_p99.per_buffer[i];
    const auto& callback = side.callback_worst.per_buffer[i];
    // Render p99 comes first, the worst callback second, as in "passed, 12 · 35 %". A dash holds
    // the place of a missing one, so the order stays readable.
    if (render || callback) {
        text += ", " + (render ? whole_text(*render) : std::string("—")) + " · " +
                (callback ? whole_text(*callback) : std::string("—")) + " %";
    }
    return text;
}

// The figures of a side's finished runs, one entry each, before their medians are taken.
struct RunFigures {
    std::vector<double> held;
    std::vector<double> tested;
    std::vector<BudgetFigures> render;
    std::vector<BudgetFigures> callback;
    std::vector<double> headroom;
    std::optional<double> lowest_bound; // the lowest headroom figure that was a lower bound
    std::vector<double> latency;
    std::vector<int> latency_buffers;
};

// How a finished run's buffer trials at 32 notes went, counted into `m`.
void count_buffer_outcomes(const CalibrationReport& report, SideMeasures& m) {
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        const TrialRecord* trial = find_trial(report, Stage::buffer, BUFFER_NOTES, SIZES[i]);
        BufferOutcome& outcome = m.buffers_at_32[i];
        // Raises exactly one of the three counters per size. With the not_run that measure() adds
        // for unfinished checks, the three add up to the side's number of runs.
        ++(trial == nullptr ? outcome.not_run : trial->passed ? outcome.passed : outcome.failed);
    }
}

void add_run_figures(const CalibrationReport& report, RunFigures& runs) {
    runs.held.push_back(report.sustained_note_capacity);
    runs.tested.push_back(report.tested_note_capacity);
    runs.render.push_back(run_budget(report, render_p99));
    runs.callback.push_back(run_budget(report, callback_worst));
    // Headroom and latency are added only when measured, so these lists can be shorter than the
    // others, and their medians cover just the runs that have them.
    if (const diagnostic::HeadroomRecord* figures = report.measured_headroom()) {
        runs.headroom.push_back(figures->notes_at_half_load);
        if (figures->lower_bound()) {
            runs.lowest_bound =
                std::min<double>(runs.lowest_bound.value_or(figures->notes_at_half_load),
                                 figures->notes_at_half_load);
        }
    }
    if (report.latency && *report.latency) {
        runs.latency.push_back((*report.latency)->median_ms);
        runs.latency_buffers.push_back((*report.latency)->buffer);
    }
}

// The side's figures: the medians over its finished runs.
void take_medians(const RunFigures& runs, SideMeasures& m) {
    m.headroom_notes = median(runs.headroom);
    // A bounded run's true figure lies at or above its bound, so it can affect a median that
    // reaches the lowest bound but not one below it. With 700, 900 (a bound) and 1000 the median
    // reads "more than 900"; with 700, 800 and 900 (a bound) it stays a plain 800.
    m.headroom_lower_bound =
        m.headroom_notes && runs.lowest_bound && *m.headroom_notes >= *runs.lowest_bound;
    m.latency_ms = median(runs.latency);
    const std::vector<int>& buffers = runs.latency_buffers;
    // The delay depends on the buffer, so a size is named only when every measured run used the
    // same one; with 128 and 256 mixed it stays empty.
    if (!buffers.empty() &&
        std::ranges::all_of(buffers, [&](int b) { return b == buffers.front(); })) {
        m.latency_buffer = buffers.front();
    }
    m.held_capacity = median(runs.held);
    m.tested_capacity = median(runs.tested);
    m.render_p99 = median_budget(runs.render);
    m.callback_worst = median_budget(runs.callback);
}

// The verdict and the recommended buffer: a single check's own, or the series'.
void set_verdict(const CheckSide& side, SideMeasures& m) {
    // A series keeps this form even when none of its runs finished: "0 of 5 passed".
    if (m.runs > 1) {
        m.verdict = std::to_string(m.passed) + " of " + std::to_string(m.runs) + " passed";
        m.recommended_buffer = series_recommendation(side);
    } else if (m.finished == 0) {
        m.verdict = "Could not finish";
    } else {
        const CalibrationReport& report = *side.checks.front().report;
        m.verdict = m.passed > 0 ? "Passed" : "Not passed";
        if (report.recommendation) {
            m.recommended_buffer = report.recommendation->period_size;
        }
    }
}

} // namespace

// Reduces a side to the figures that are compared and shown. Unfinished checks add to `runs` and
// to each size's not_run, but give no figures. The medians and the verdict are taken after the
// loop, because both need the complete counts and lists.
SideMeasures measure(const CheckSide& side) {
    SideMeasures m;
    m.runs = static_cast<int>(side.checks.size());
    RunFigures runs;
    for (const CheckOutcome& check : side.checks) {
        if (!check.report) {
            for (BufferOutcome& outcome : m.buffers_at_32) {
                ++outcome.not_run;
            }
            continue;
        }
        const CalibrationReport& report = *check.report;
        ++m.finished;
        m.passed += report_passed(report) ? 1 : 0;
        count_buffer_outcomes(report, m);
        add_run_figures(report, runs);
    }
    take_medians(runs, m);
    set_verdict(side, m);
    return m;
}

const char* conclusion_text(Conclusion conclusion) {
    switch (conclusion) {
    case Conclusion::better:
        return "Better";
    case Conclusion::worse:
        return "Worse";
    case Conclusion::mixed:
        return "Mixed";
    case Conclusion::no_clear_difference:
        // Leaves the switch for the shared return below, which also gives every path a text.
        break;
    }
    return "No clear difference";
}

// A is the starting point and B what it is held against, so "better" means that B is better. Both
// sides are measured in full even when one has nothing to compare, so the caller still has their
// figures for the table.
Comparison compare(const CheckSide& a, const CheckSide& b) {
    Comparison result;
    result.a = measure(a);
    result.b = measure(b);
    const SideMeasures& ma = result.a;
    const SideMeasures& mb = result.b;
    if (ma.finished == 0 || mb.finished == 0) {
        result.why = nothing_to_compare(ma, mb);
        return result;
    }
    // Both sides need enough finished runs, not just runs asked for. One side short of SERIES_RUNS
    // puts the whole comparison under the single-check limits.
    const bool series = ma.finished >= SERIES_RUNS && mb.finished >= SERIES_RUNS;
    const SpreadLimits& limits = series ? SERIES_SPREAD : SINGLE_CHECK_SPREAD;
    Changes changes(limits);
    changes.capacity("held capacity", HELD_STEPS, limits.held_steps, ma.held_capacity,
                     mb.held_capacity);
    changes.capacity("tested capacity", TESTED_STEPS, limits.tested_steps, ma.tested_capacity,
                     mb.tested_capacity);
    changes.pass_share(ma, mb);
    changes.buffer(ma.recommended_buffer, mb.recommended_buffer);
    // The directions are kept for the calls with 256 held notes below: if render time fell in
    // both, the sentence names only the first, while a move the other way is still told.
    const auto render = changes.budget("render time", limits.buffer_render_ratio,
                                       ma.render_p99.buffers, mb.render_p99.buffers);
    const auto callback = changes.budget("the worst callback time", limits.buffer_callback_ratio,
                                         ma.callback_worst.buffers, mb.callback_worst.buffers);
    changes.budget("render time with 256 held notes", limits.held_render_ratio,
                   ma.render_p99.held_256, mb.render_p99.held_256, render);
    changes.budget("the worst callback time with 256 held notes", limits.held_callback_ratio,
                   ma.callback_worst.held_256, mb.callback_worst.held_256, callback);
    changes.headroom(ma, mb);

    const bool better = changes.any(true);
    const bool worse = changes.any(false);
    // One move each way is enough for "mixed"; the moves are not weighed by size or number.
    result.conclusion = better && worse ? Conclusion::mixed
                        : better        ? Conclusion::better
                        : worse         ? Conclusion::worse
                                        : Conclusion::no_clear_difference;
    if (!changes.empty()) {
        result.why = changes.sentence();
    } else if (series) {
        result.why = "No measure moved by more than the usual run-to-run spread of a series.";
    } else {
        result.why = "A single check of each side can only show differences larger than the "
                     "usual run-to-run spread, and none moved that far; to see smaller ones, "
                     "run veltric --console --repeat 5 on each side.";
    }
    return result;
}

std::vector<TableRow> comparison_table(const SideMeasures& a, const SideMeasures& b) {
    std::vector<TableRow> rows;
    // Applies one function to both sides, so the two cells of a row are always worded alike.
    const auto row = [&](std::string measure, auto text) {
        rows.push_back({std::move(measure), text(a), text(b)});
    };
    row("Verdict", [](const SideMeasures& s) { return s.verdict; });
    row("Held capacity", [](const SideMeasures& s) { return capacity_text(s.held_capacity); });
    row("Tested capacity", [](const SideMeasures& s) { return capacity_text(s.tested_capacity); });
    row("Recommended buffer", [](const SideMeasures& s) {
        return s.recommended_buffer ? std::to_string(*s.recommended_buffer) + " samples"
                                    : std::string("—");
    });
    for (std::size_t i = 0; i < SIZES.size(); ++i) {
        row("Buffer " + std::to_string(SIZES[i]) + ", 32 notes",
            [i](const SideMeasures& s) { return buffer_cell(s, i); });
    }
    row("Render p99, buffer median",
        [](const SideMeasures& s) { return budget_text(s.render_p99.buffers); });
    row("Callback worst, buffer median",
        [](const SideMeasures& s) { return budget_text(s.callback_worst.buffers); });
    row("Render p99, 256 held notes",
        [](const SideMeasures& s) { return budget_text(s.render_p99.held_256); });
    row("Callback worst, 256 held notes",
        [](const SideMeasures& s) { return budget_text(s.callback_worst.held_256); });
    row("Headroom at half load", [](const SideMeasures& s) {
        if (!s.headroom_notes) {
            return std::string("—");
        }
        // The figure in brackets is the headroom as a multiple of the reference note count, with
        // one decimal.
        return headroom_text(*s.headroom_notes, s.headroom_lower_bound) + " notes (" +
               diagnostic::format_fixed(*s.headroom_notes / diagnostic::REFERENCE_NOTES, 1) + "x)";
    });
    row("From key to sound", [](const SideMeasures& s) {
        if (!s.latency_ms) {
            return std::string("—");
        }
        // The buffer is left out when the side's runs were measured at different sizes.
        return diagnostic::format_fixed(*s.latency_ms, 1) + " ms" +
               (s.latency_buffer ? " at buffer " + std::to_string(*s.latency_buffer)
                                 : std::string());
    });
    return rows;
}

std::string side_label(const CheckSide& side) {
    const CheckOutcome* newest = nullptr;
    for (const CheckOutcome& check : side.checks) {
        if (check.report) {
            // Takes the last finished check in list order, without comparing times, so the checks
            // must be listed oldest first.
            newest = &check;
        }
    }
    std::string label =
        side.checks.size() > 1 ? "Series of " + std::to_string(side.checks.size()) + " · " : "";
    if (newest == nullptr) {
        return label + "Could not finish";
    }
    const CalibrationReport& report = *newest->report;
    // As `veltric --history` tells it: when the check finished.
    const double finished = report.finished_at > 0 ? report.finished_at : report.started_at;
    const auto seconds = static_cast<std::time_t>(finished);
    // Stays empty when the report has no time or it cannot be converted; the tests below rely on
    // that. localtime returns shared storage, so its result is formatted at once.
    char when[64] = "";
    if (const std::tm* local = finished > 0 ? std::localtime(&seconds) : nullptr) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", local);
    }
    const std::string& output = report.context.device;
    if (*when == '\0' && output.empty()) {
        return label + "no time or output recorded";
    }
    // The separator appears only between two parts that are both there; a time or an output alone
    // stands without it.
    return label + when + (*when != '\0' && !output.empty() ? " · " : "") + output;
}

} // namespace veltric
