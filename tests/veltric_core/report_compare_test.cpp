// Comparing two checks or two series: which differences count (only those beyond the
// run-to-run spread of an unchanged machine), the conclusion and its sentence, and what each
// side measured.

#include "tests/support/compare_fixtures.h"
#include "veltric_core/report_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace compare_fixtures;
using diagnostic::Stage;
using diagnostic::TrialRecord;
using veltric::CheckOutcome;
using veltric::CheckSide;
using veltric::Conclusion;

TEST(Compare, CountsOnlyDifferencesBeyondTheRunToRunSpread) {
    CheckOutcome held_faster = finished(GOOD);
    for (TrialRecord& t : held_faster.report->trials) {
        if (t.stage == Stage::sustain && t.test_notes == 256) {
            t.render_p99_budget_percent = 15.0;
        }
    }
    struct Case {
        const char* name;
        CheckSide a;
        CheckSide b;
        Conclusion conclusion;
        std::string why; // a part of the sentence
    };
    const std::vector<Case> cases = {
        {"identical pair", single(GOOD), single(GOOD), Conclusion::no_clear_difference,
         "run veltric --console --repeat 5 on each side"},
        // An unchanged machine: its recommendation moved two steps, its capacities not at all.
        {"recommendation 256 then 1024", single({128, 128, 256, "FFPPP", 30, 40}),
         single({128, 128, 1024, "FFFFP", 33, 45}), Conclusion::no_clear_difference,
         "only show differences larger than the usual"},
        {"recommendation four steps smaller", single({.buffer = 1024}), single({.buffer = 64}),
         Conclusion::better, "The recommended buffer shrank from 1024 to 64 samples."},
        {"one capacity step", single(GOOD), single({.tested = 256}),
         Conclusion::no_clear_difference, "--repeat 5"},
        {"passed, then nothing", single(GOOD), single(NOTHING), Conclusion::worse,
         "The held capacity fell from 128 to 0 notes, the tested capacity fell from 192 to 0 "
         "notes"},
        {"nothing, then passed", single(NOTHING), single(GOOD), Conclusion::better,
         "The held capacity rose from 0 to 128 notes"},
        {"render time beyond the spread", single({.render = 50}), single({.render = 20}),
         Conclusion::better, "Render time fell by 60 %."},
        {"held notes alone rendered faster", single(GOOD), CheckSide{{held_faster}},
         Conclusion::better, "Render time with 256 held notes fell by 50 %."},
        {"render time within the spread", single({.render = 40}), single({.render = 30}),
         Conclusion::no_clear_difference, "--repeat 5"},
        // Doubling a nearly idle figure is noise, not a change.
        {"tiny budgets", single({.render = 2, .callback = 2}),
         single({.render = 4, .callback = 4.5}), Conclusion::no_clear_difference, "--repeat 5"},
        {"more notes held, slower render", single({.held = 64, .render = 20}),
         single({.held = 256, .render = 50}), Conclusion::mixed,
         "The held capacity rose from 64 to 256 notes and render time rose by 150 %."},
        {"A could not finish", CheckSide{{UNFINISHED}}, single(GOOD),
         Conclusion::no_clear_difference,
         "Check A could not finish, so there is nothing to compare."},
        {"B could not finish", single(GOOD), CheckSide{{UNFINISHED}},
         Conclusion::no_clear_difference,
         "Check B could not finish, so there is nothing to compare."},
        // Medians of five runs are steadier: two thirds more render time counts...
        {"series, slower render", series({GOOD, GOOD, GOOD, GOOD, GOOD}),
         series({{.render = 50}, {.render = 50}, {.render = 51}, {.render = 49}, {.render = 50}}),
         Conclusion::worse, "Render time rose by 67 %"},
        // ...where a single check of each side cannot tell half as much again from the spread.
        {"single checks, slower render", single(GOOD), single({.render = 45}),
         Conclusion::no_clear_difference, "--repeat 5"},
        {"series, majority of passes lost", series({GOOD, GOOD, GOOD, GOOD, NOTHING}),
         series({GOOD, NOTHING, NOTHING, NOTHING, NOTHING}), Conclusion::worse,
         "the passed runs fell from 4 of 5 to 1 of 5"},
        {"headroom beyond the spread", single({.headroom = 400}), single({.headroom = 800}),
         Conclusion::better, "The headroom rose from 400 to 800 notes at half load."},
        {"headroom within the spread", single({.headroom = 800}), single({.headroom = 700}),
         Conclusion::no_clear_difference, "--repeat 5"},
        // Both went as far as the stage goes: how much further is not known.
        {"both at the voice limit", single({.headroom = 1024}), single({.headroom = 1024}),
         Conclusion::no_clear_difference, "--repeat 5"},
        {"from the voice limit to half of it", single({.headroom = 1024}),
         single({.headroom = 500}), Conclusion::worse,
         "The headroom fell from more than 1024 to 500 notes at half load."},
        // A figure this version measured past the earlier ceiling is no lower bound.
        {"measured past the earlier ceiling, then less",
         single({.headroom = 1562, .lower_bound = false}),
         single({.headroom = 1024, .lower_bound = false}), Conclusion::worse,
         "The headroom fell from 1562 to 1024 notes at half load."},
        {"from the library's voice limit", single({.headroom = 16376, .lower_bound = true}),
         single({.headroom = 1562, .lower_bound = false}), Conclusion::worse,
         "The headroom fell from more than 16376 to 1562 notes at half load."},
        // "More than 1024" may be more than 1562: no rise can be claimed from it.
        {"from an earlier lower bound to a larger figure", single({.headroom = 1024}),
         single({.headroom = 1562, .lower_bound = false}), Conclusion::no_clear_difference,
         "--repeat 5"},
        {"to a lower bound", single({.headroom = 1562, .lower_bound = false}),
         single({.headroom = 16376, .lower_bound = true}), Conclusion::better,
         "The headroom rose from 1562 to more than 16376 notes at half load."},
        {"headroom on one side only", single(GOOD), single({.headroom = 300}),
         Conclusion::no_clear_difference, "--repeat 5"},
        {"series alike", series({GOOD, {.render = 32}, GOOD}), series({GOOD, GOOD, {.render = 28}}),
         Conclusion::no_clear_difference,
         "No measure moved by more than the usual run-to-run spread of a series."},
    };
    for (const Case& c : cases) {
        const veltric::Comparison result = veltric::compare(c.a, c.b);
        EXPECT_EQ(veltric::conclusion_text(result.conclusion),
                  std::string(veltric::conclusion_text(c.conclusion)))
            << c.name << ": " << result.why;
        EXPECT_NE(result.why.find(c.why), std::string::npos) << c.name << ": " << result.why;
    }
}

TEST(Compare, SeriesMeasuresAreMediansOverRuns) {
    CheckSide side =
        series({{.held = 64, .tested = 96, .buffer = 128, .render = 10, .headroom = 400},
                {.held = 128, .buffer = 256, .buffers = "FFFPP", .render = 30},
                {.held = 256, .tested = 256, .buffer = 1024, .render = 20, .headroom = 1024},
                {.held = 128, .buffer = 256, .render = 50, .headroom = 600}});
    side.checks.push_back(UNFINISHED);
    // The delay from key to sound: two runs measured it at one buffer, one could not.
    const auto delay = [](double ms, int buffer) {
        diagnostic::LatencyRecord figure;
        figure.median_ms = ms;
        figure.buffer = buffer;
        return std::optional<diagnostic::LatencyRecord>(figure);
    };
    side.checks[0].report->latency = delay(9.0, 256);
    side.checks[1].report->latency = delay(12.0, 256);
    side.checks[2].report->latency = std::optional<diagnostic::LatencyRecord>();
    const veltric::SideMeasures m = veltric::measure(side);

    EXPECT_EQ(m.verdict, "4 of 5 passed");
    EXPECT_EQ(m.held_capacity, 128.0);
    EXPECT_EQ(m.tested_capacity, 192.0);
    // Plays at 128 in one run of five, at 256 in three.
    EXPECT_EQ(m.recommended_buffer, 256);
    EXPECT_EQ(m.render_p99.buffers, 25.0);
    EXPECT_EQ(m.render_p99.held_256, 25.0);
    const veltric::BufferOutcome at_256 = m.buffers_at_32[2];
    EXPECT_EQ(at_256.passed, 3);
    EXPECT_EQ(at_256.failed, 1);
    EXPECT_EQ(at_256.not_run, 1);
    // Over the runs that measured it.
    EXPECT_EQ(m.headroom_notes, 600.0);
    EXPECT_EQ(m.latency_ms, 10.5);
    EXPECT_EQ(m.latency_buffer, 256);
    CheckSide other = single({.headroom = 1024});
    const auto rows = veltric::comparison_table(m, veltric::measure(other));
    const auto headroom = rows.end() - 2;
    EXPECT_EQ(headroom->measure, "Headroom at half load");
    EXPECT_EQ(headroom->a, "600 notes (2.3x)");
    EXPECT_EQ(headroom->b, "more than 1024 notes (4.0x)");
    EXPECT_EQ(rows.back().measure, "From key to sound");
    EXPECT_EQ(rows.back().a, "10.5 ms at buffer 256");
    EXPECT_EQ(rows.back().b, "—");
    // Runs at different buffers give the delay without one buffer to name.
    side.checks[1].report->latency = delay(30.0, 1024);
    EXPECT_FALSE(veltric::measure(side).latency_buffer);
    // A median at or above the figure of any run that was a lower bound is one too; below all
    // of them it is not.
    for (const auto& [figures, bound] :
         {std::pair{std::vector<Check>{{.headroom = 1024},
                                       {.headroom = 1562, .lower_bound = false},
                                       {.headroom = 16376}},
                    true},
          std::pair{std::vector<Check>{{.headroom = 1024},
                                       {.headroom = 800, .lower_bound = false},
                                       {.headroom = 500, .lower_bound = false}},
                    false}}) {
        const veltric::SideMeasures measured = veltric::measure(series(figures));
        EXPECT_EQ(measured.headroom_lower_bound, bound) << *measured.headroom_notes;
    }
}

TEST(Compare, SingleCheckMeasuresSkipWhatWasNotMeasured) {
    CheckOutcome check = finished({.buffers = "-FPPP"});
    check.report->trials[0].render_p99_budget_percent = 10.0;
    check.report->trials[0].callback_worst_budget_percent =
        diagnostic::BudgetPercent::nothing_judged();
    // Written as an integer, as a hand-edited file may hold it: still a measurement.
    check.report->trials[1].callback_worst_budget_percent = {55.0, true};
    std::erase_if(check.report->trials,
                  [](const TrialRecord& t) { return t.stage == Stage::sustain; });
    const veltric::SideMeasures m = veltric::measure(CheckSide{{check}});

    EXPECT_EQ(m.verdict, "Passed");
    EXPECT_EQ(m.buffers_at_32[0].not_run, 1);
    EXPECT_FALSE(m.render_p99.per_buffer[0]);
    // Render: the median of 10, 30, 30 and 30. Callback: the untimed trial's "nothing judged"
    // mark (the integer 100) is no measurement and is left out.
    EXPECT_EQ(m.render_p99.buffers, 30.0);
    EXPECT_EQ(m.callback_worst.per_buffer[1], std::nullopt);
    EXPECT_EQ(m.callback_worst.per_buffer[2], 55.0);
    EXPECT_EQ(m.callback_worst.buffers, 40.0);
    EXPECT_EQ(m.render_p99.held_256, std::nullopt);

    const auto rows = veltric::comparison_table(m, veltric::measure(CheckSide{{UNFINISHED}}));
    const auto row = [&](const std::string& name) {
        for (const veltric::TableRow& r : rows) {
            if (r.measure == name) {
                return r.a + " | " + r.b;
            }
        }
        return std::string("missing");
    };
    EXPECT_EQ(row("Verdict"), "Passed | Could not finish");
    EXPECT_EQ(row("Buffer 64, 32 notes"), "not run | not run");
    EXPECT_EQ(row("Buffer 128, 32 notes"), "failed, 10 · — % | not run");
    EXPECT_EQ(row("Render p99, 256 held notes"), "— | —");
}

} // namespace
