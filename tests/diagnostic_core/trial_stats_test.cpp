// The statistics, the ten-condition pass rule and the TrialRecord, fed with hand-made
// durations and callback samples at the boundaries of the rule.

#include "diagnostic_core/trial_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

// A duration whose budget ratio, computed as the trial computes it, is `ratio` exactly
// where some double gives it (always so for the limits 0.5 and 0.85 at 256 frames), else
// within a few units of the last place.
double duration_for_ratio(double ratio, int frames) {
    // The budget is the time the frames take to play, in seconds: 256 frames at 44100 Hz are about
    // 5.8 ms, so a ratio of 0.5 is about 2.9 ms of work.
    const double budget = static_cast<double>(frames) / RATE;
    const double guess = ratio * budget;
    double up = guess, down = guess;
    // Multiplying and then dividing by the budget may not give the ratio back, because both steps
    // round. The search therefore walks outward from the product, one representable double at a
    // time in both directions, until the division yields exactly the wanted ratio. The first step
    // tests the product itself.
    for (int step = 0; step < 40; ++step) {
        if (up / budget == ratio) {
            return up;
        }
        if (down / budget == ratio) {
            return down;
        }
        up = std::nextafter(up, 1.0);
        down = std::nextafter(down, 0.0);
    }
    // No neighbour within 39 steps divides back to the ratio, so the plain product is returned
    // without a failure. Tests that sit on a limit go through exact_duration, which reports this
    // case.
    return guess;
}

// The same, where the test depends on hitting the limit exactly.
double exact_duration(double ratio, int frames) {
    const double d = duration_for_ratio(ratio, frames);
    // The check repeats the search's own division. It is an EXPECT because the fatal ASSERT macros
    // work only in functions returning void; after a miss the test goes on, marked as failed.
    EXPECT_EQ(d / (static_cast<double>(frames) / RATE), ratio);
    return d;
}

CallbackSample sample(int frames, double ratio, double gap, int previous_frames) {
    // The sample always has a previous call, so its gap is open to judgement. The gap is measured
    // against previous_frames, the buffer that was playing meanwhile, and not against this
    // callback's own frames.
    return {frames, duration_for_ratio(ratio, frames), true, gap, previous_frames};
}

// Passes with nothing to spare in counts: exactly 100 timed blocks and 30 callbacks.
TrialMeasurements barely_passing(Stage stage = Stage::buffer, int size = 256) {
    TrialMeasurements m;
    m.period_size = size;
    m.notes = 32;
    m.stage = stage;
    m.driver_open = true;
    m.offline_durations.assign(100, duration_for_ratio(0.1, size));
    // Equal to the notes, the fewest voices that pass: 31 voices for 32 notes fail.
    m.peak_voices = 32;
    const double period = static_cast<double>(size) / RATE;
    // Each gap is one period long, so it is on time at every size used here, and a test can make a
    // single callback late by changing that one alone.
    m.callbacks.assign(30, sample(size, 0.2, period, size));
    m.callbacks.front().has_previous = false;
    m.callbacks.front().gap = 1.0; // no previous call: never judged
    return m;
}

// One row of the boundary table: change alters a fresh set of barely passing measurements, and
// passes is the verdict expected afterwards. As the start has no spare block, callback or voice, a
// failure comes from the change alone.
struct Case {
    std::string name;
    std::function<void(TrialMeasurements&)> change;
    bool passes;
};

TEST(TrialPassRule, HoldsExactlyAtItsBoundaries) {
    // The ratio limits are exclusive, so exactly 0.5 or 0.85 fails, while the gap limit is
    // inclusive, so exactly 25 ms passes. That gap limit is the larger of 25 ms and 2.5 periods of
    // the previous buffer: 64 frames give only 3.6 ms, so 25 ms holds, and 1024 frames give 58 ms.
    const std::vector<Case> cases = {
        {"100 blocks and 30 callbacks are enough", [](TrialMeasurements&) {}, true},
        {"99 timed blocks", [](auto& m) { m.offline_durations.pop_back(); }, false},
        {"29 callbacks", [](auto& m) { m.callbacks.pop_back(); }, false},
        {"driver not open", [](auto& m) { m.driver_open = false; }, false},
        {"one callback error", [](auto& m) { m.callback_errors = {"render"}; }, false},
        {"an error whose text was not kept", [](auto& m) { m.untold_callback_errors = 1; }, false},
        {"99th percentile exactly 0.5",
         [](auto& m) {
             // Two blocks are needed to move the percentile. Of 100 sorted durations it takes
             // index 98, the second largest, so a single slow block at index 99 leaves it at 0.1.
             m.offline_durations[10] = exact_duration(0.5, 256);
             m.offline_durations[20] = exact_duration(0.5, 256);
         },
         false},
        {"one block at 0.5 lies above the 99th percentile of 100",
         [](auto& m) { m.offline_durations[10] = exact_duration(0.5, 256); }, true},
        {"99th percentile just below 0.5",
         [](auto& m) {
             // The largest double below 0.5, the closest a ratio can come to the limit and still
             // pass.
             const double just_below = std::nextafter(0.5, 0.0);
             m.offline_durations[10] = exact_duration(just_below, 256);
             m.offline_durations[20] = exact_duration(just_below, 256);
         },
         true},
        {"worst block exactly 0.85",
         [](auto& m) { m.offline_durations[50] = exact_duration(0.85, 256); }, false},
        {"worst block just below 0.85",
         [](auto& m) { m.offline_durations[50] = exact_duration(std::nextafter(0.85, 0.0), 256); },
         true},
        {"worst callback exactly 0.85",
         [](auto& m) { m.callbacks[7].duration = exact_duration(0.85, 256); }, false},
        {"zero-frame callback counts toward 30, its successor's gap is not judged",
         [](auto& m) {
             // A full second of work would break the 0.85 limit for any real buffer, but zero
             // frames give no budget to divide by, so the duration is left out. The next
             // callback's 5 s gap is skipped because its previous buffer had no length.
             m.callbacks[5] = {0, 1.0, true, 0.001, 256};
             m.callbacks[6].gap = 5.0;
             m.callbacks[6].previous_frames = 0;
         },
         true},
        {"gap of 25 ms after a 64-frame buffer is on time",
         [](auto& m) { m.callbacks[9] = sample(256, 0.2, 0.025, 64); }, true},
        {"gap just over 25 ms after a 64-frame buffer is late",
         [](auto& m) { m.callbacks[9] = sample(256, 0.2, std::nextafter(0.025, 1.0), 64); }, false},
        {"50 ms after a 1024-frame buffer is on time (limit 58 ms)",
         [](auto& m) { m.callbacks[9] = sample(256, 0.2, 0.05, 1024); }, true},
        {"59 ms after a 1024-frame buffer is late",
         [](auto& m) { m.callbacks[9] = sample(256, 0.2, 0.059, 1024); }, false},
        {"fewer voices than notes", [](auto& m) { m.peak_voices = 31; }, false},
        {"buffer trial at the voice limit", [](auto& m) { m.peak_voices = 4096; }, true},
        {"polyphony trial at the voice limit",
         [](auto& m) {
             // Reaching 4096 voices fails a polyphony trial though the same peak passes a buffer
             // trial, so the stage has to change together with the peak.
             m.stage = Stage::polyphony;
             m.peak_voices = 4096;
         },
         false},
        {"polyphony trial just under the voice limit",
         [](auto& m) {
             m.stage = Stage::polyphony;
             m.peak_voices = 4095;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so one row's change cannot reach the next.
        TrialMeasurements m = barely_passing();
        c.change(m);
        EXPECT_EQ(build_trial_record(m).to_json()["passed"], c.passes);
    }
}

TEST(TrialRecord, HasItsMembersInOrderWithTheirTypes) {
    TrialMeasurements m = barely_passing(Stage::confirmation, 512);
    // One block at 30 % raises the worst figure only; the 99th percentile stays at 10 % because it
    // takes the second largest of the 100.
    m.offline_durations[3] = duration_for_ratio(0.3, 512);
    // The 40 % is measured against this callback's own 480 frames, not the trial's period of 512.
    m.callbacks[4] = sample(480, 0.4, 0.01, 512);
    m.callbacks[8] = {0, 0.0, true, 0.01, 480};
    const Json r = build_trial_record(m).to_json();

    std::vector<std::string> keys;
    for (const auto& item : r.items()) {
        keys.push_back(item.key());
    }
    // Comparing vectors checks the order as well as the names, so a member added, moved or renamed
    // in the record fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "stage", "test_notes", "confirmation", "period_size", "periods", "passed",
                        "driver_open", "render_blocks", "render_p99_budget_percent",
                        "render_worst_budget_percent", "callbacks", "callback_frame_sizes",
                        "callback_worst_budget_percent", "late_callback_gaps", "callback_errors",
                        "peak_synth_voices", "estimated_queue_ms"}));
    EXPECT_EQ(r["stage"], "confirmation");
    EXPECT_EQ(r["confirmation"], true);
    EXPECT_EQ(r["periods"], 4);
    EXPECT_EQ(r["passed"], true);
    EXPECT_EQ(r["render_blocks"], 100);
    EXPECT_TRUE(r["render_p99_budget_percent"].is_number_float());
    EXPECT_EQ(r["render_p99_budget_percent"], 10.0);
    EXPECT_TRUE(r["render_worst_budget_percent"].is_number_float());
    EXPECT_EQ(r["render_worst_budget_percent"], 30.0);
    EXPECT_EQ(r["callbacks"], 30);
    // Distinct sizes in ascending order, each listed once however many callbacks had it. The
    // zero-frame callback is listed too, though it has no ratio.
    EXPECT_EQ(r["callback_frame_sizes"], Json::array({0, 480, 512}));
    EXPECT_TRUE(r["callback_worst_budget_percent"].is_number_float());
    EXPECT_EQ(r["callback_worst_budget_percent"], 40.0);
    EXPECT_EQ(r["late_callback_gaps"], 0);
    EXPECT_EQ(r["callback_errors"], Json::array());
    EXPECT_EQ(r["peak_synth_voices"], 32);
    EXPECT_TRUE(r["estimated_queue_ms"].is_number_float());
}

TEST(TrialRecord, FallsBackWhenThereIsNothingToJudge) {
    TrialMeasurements m = barely_passing();
    m.offline_durations.clear();
    m.driver_open = false;
    m.callbacks.clear();
    const Json r = build_trial_record(m).to_json();
    EXPECT_EQ(r["passed"], false);
    EXPECT_EQ(r["render_blocks"], 0);
    EXPECT_TRUE(r["render_p99_budget_percent"].is_number_float());
    EXPECT_EQ(r["render_p99_budget_percent"], 0.0);
    // The type is checked apart from the value because JSON numbers compare equal across types:
    // 100 equals 100.0. With no blocks the worst figure falls back to the integer 100, while the
    // percentile falls back to the float 0.0.
    EXPECT_TRUE(r["render_worst_budget_percent"].is_number_integer());
    EXPECT_EQ(r["render_worst_budget_percent"], 100);
    EXPECT_EQ(r["callbacks"], 0);
    EXPECT_EQ(r["callback_frame_sizes"], Json::array());
    EXPECT_TRUE(r["callback_worst_budget_percent"].is_number_integer());
    EXPECT_EQ(r["late_callback_gaps"], 0);
    EXPECT_EQ(r["callback_errors"], Json::array());

    // Callbacks that all asked for no frames have no budget ratio either.
    m.callbacks.assign(30, {0, 0.001, false, 0.0, 0});
    EXPECT_TRUE(
        build_trial_record(m).to_json()["callback_worst_budget_percent"].is_number_integer());
}

TEST(TrialRecord, ListsTheFirstFiveErrorsCountsLateGapsAndRoundsTheQueue) {
    TrialMeasurements m = barely_passing();
    m.callback_errors = {"e1", "e2", "e3", "e4", "e5", "e6", "e7"};
    // At 256 frames the limit is 25 ms, so two gaps of 200 ms give a count of two.
    m.callbacks[3].gap = 0.2;
    m.callbacks[11].gap = 0.2;
    const Json r = build_trial_record(m).to_json();
    EXPECT_EQ(r["callback_errors"], Json::array({"e1", "e2", "e3", "e4", "e5"}));
    EXPECT_EQ(r["late_callback_gaps"], 2);
    EXPECT_EQ(r["passed"], false);

    // The queue is four periods in milliseconds, rounded to two decimals: 4 * 64 / 44100 s is
    // 5.805 ms, given as 5.8, and 1024 frames give 92.88.
    const std::vector<std::pair<int, double>> queues = {
        {64, 5.8}, {128, 11.61}, {256, 23.22}, {512, 46.44}, {1024, 92.88}};
    for (const auto& [size, ms] : queues) {
        TrialMeasurements q = barely_passing(Stage::buffer, size);
        EXPECT_EQ(build_trial_record(q).to_json()["estimated_queue_ms"], ms) << size;
    }
}

TEST(Percentile, TakesTheTruncatedIndex) {
    auto ramp = [](int n) {
        std::vector<double> v;
        for (int i = n; i >= 1; --i) {
            v.push_back(i); // descending, so the sort matters
        }
        return v;
    };
    // The index is p times (n - 1), cut to a whole number. For 101 values 0.99 * 100 gives index
    // 99, the value 100; for 1000 values 989.01 gives index 989, the value 990. No values at all
    // give 0.0.
    EXPECT_EQ(percentile({}, 0.99), 0.0);
    EXPECT_EQ(percentile(ramp(1), 0.99), 1.0);
    EXPECT_EQ(percentile(ramp(100), 0.99), 99.0);
    EXPECT_EQ(percentile(ramp(101), 0.99), 100.0);
    EXPECT_EQ(percentile(ramp(1000), 0.99), 990.0);
    EXPECT_EQ(percentile(ramp(10), 1.0), 10.0);
}

} // namespace
} // namespace diagnostic
