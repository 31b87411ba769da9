#pragma once
// Checks to compare, built from a few figures: capacities, recommendation, the buffer trials'
// outcomes and one budget percent for every trial.

#include "veltric_core/report_compare.h"

#include <optional>
#include <vector>

namespace compare_fixtures {

using diagnostic::CalibrationReport;
using diagnostic::Stage;
using diagnostic::TrialRecord;
using veltric::CheckOutcome;
using veltric::CheckSide;

inline TrialRecord trial(Stage stage, int period, int notes, bool passed, double render,
                         double callback) {
    TrialRecord t;
    t.stage = stage;
    t.test_notes = notes;
    t.period_size = period;
    t.periods = 4;
    t.passed = passed;
    t.driver_open = true;
    t.render_blocks = 400;
    t.render_p99_budget_percent = render;
    t.callback_worst_budget_percent = {callback, false};
    return t;
}

// What one check measured: its capacities and recommendation, the buffer trials at 64..1024
// ('P' passed, 'F' failed, '-' not run) and the budget percents of every trial it ran.
struct Check {
    int held = 128;
    int tested = 192;
    std::optional<int> buffer = 256;
    const char* buffers = "FFPPP";
    double render = 30.0;
    double callback = 40.0;
    // The notes at half load of a headroom stage; none: no stage.
    std::optional<int> headroom = std::nullopt;
    // Whether the report says the figure is a lower bound; none: a report of an earlier
    // version, which says nothing and whose figure is one at 1024.
    std::optional<bool> lower_bound = std::nullopt;
};

inline CalibrationReport report(const Check& c) {
    CalibrationReport report;
    report.context.device = "Speakers (Realtek® Audio)";
    report.started_at = 1765784700.0;
    for (std::size_t i = 0; i < diagnostic::SIZES.size(); ++i) {
        if (c.buffers[i] != '-') {
            report.trials.push_back(trial(Stage::buffer, diagnostic::SIZES[i], 32,
                                          c.buffers[i] == 'P', c.render, c.callback));
        }
    }
    for (int notes : diagnostic::HELD_NOTE_COUNTS) {
        report.trials.push_back(
            trial(Stage::sustain, 1024, notes, notes <= c.held, c.render, c.callback));
    }
    report.sustained_note_capacity = c.held;
    report.tested_note_capacity = c.tested;
    if (c.buffer) {
        report.recommendation = diagnostic::Recommendation{*c.buffer, 4};
    }
    report.headroom.emplace();
    if (c.headroom) {
        // Half load at the figure, or every count up to it below half load for a lower bound.
        const bool bound = c.lower_bound.value_or(*c.headroom >= 1024);
        const double per_note = (bound ? 49.0 : 50.0) / *c.headroom;
        diagnostic::HeadroomRecord& figures = report.headroom->emplace();
        figures.notes_at_half_load = *c.headroom;
        figures.is_lower_bound = c.lower_bound;
        figures.times_reference = *c.headroom / 256.0;
        for (int notes : diagnostic::HEADROOM_NOTE_COUNTS) {
            figures.counts.push_back({notes, notes * per_note});
            if (notes >= *c.headroom) {
                break;
            }
        }
    }
    return report;
}

inline CheckOutcome finished(const Check& c) {
    return {report(c), ""};
}

inline CheckSide single(const Check& c) {
    return {{finished(c)}};
}

inline CheckSide series(const std::vector<Check>& checks) {
    CheckSide side;
    for (const Check& c : checks) {
        side.checks.push_back(finished(c));
    }
    return side;
}

inline const CheckOutcome UNFINISHED{std::nullopt, "The audio output disappeared."};

// A check that passed and a capped one that passed nothing at all.
inline const Check GOOD{};
inline const Check NOTHING{0, 0, std::nullopt, "FFFFF", 110.0, 150.0};

} // namespace compare_fixtures
