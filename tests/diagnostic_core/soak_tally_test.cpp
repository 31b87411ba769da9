// What a soak keeps of its callbacks, from hand-made samples: which callbacks are glitches and
// when they are timed, the per-second figures, the bounded glitch list, and the programs that
// were busy when the glitches happened.

#include "diagnostic_core/soak_tally.h"
#include "diagnostic_records/pass_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace diagnostic {
namespace {

// A period of 441 frames is 10 ms of audio.
constexpr int FRAMES = 441;
constexpr double PERIOD = 0.01;

SoakSample sample(double start, double duration, bool first = false, double gap = PERIOD) {
    SoakSample s;
    s.start = start;
    s.timing.frames = FRAMES;
    s.timing.duration = duration;
    s.timing.has_previous = !first;
    s.timing.gap = first ? 0.0 : gap;
    s.timing.previous_frames = first ? 0 : FRAMES;
    return s;
}

SoakReport filled(const SoakTally& tally, double played) {
    SoakReport report;
    tally.fill(report, played);
    return report;
}

TEST(SoakTally, SlowCallbacksLateGapsAndErrorsAreGlitchesTimedFromTheFirstCallback) {
    SoakTally tally(60.0);
    tally.add(sample(100.0, 0.002, true));
    tally.add(sample(100.01, MAX_WORST_RATIO * PERIOD * 0.99)); // just under the limit
    tally.add(sample(100.02, MAX_WORST_RATIO * PERIOD * 1.01));
    // Under 2.5 periods (the pass rule's limit) a gap is not late; 35 periods are.
    tally.add(sample(100.045, 0.002, false, 0.02));
    tally.add(sample(100.395, 0.002, false, 0.35));
    SoakSample failed = sample(101.5, 0.001);
    failed.failed = true;
    tally.add(failed);
    tally.add_error(102.25, "Error writing to PulseAudio connection");

    const SoakReport report = filled(tally, 3.0);
    EXPECT_EQ(report.callbacks, 6);
    ASSERT_EQ(report.glitches.size(), 4u) << report.to_json().dump();
    EXPECT_EQ(report.glitch_count, 4);
    EXPECT_EQ(report.near_misses, 1); // the slow callback finished within its period
    EXPECT_FALSE(report.glitch_list_cut);

    EXPECT_EQ(report.glitches[0].kind, GlitchKind::slow_callback);
    EXPECT_DOUBLE_EQ(report.glitches[0].at_seconds, 0.02);
    EXPECT_NEAR(*report.glitches[0].budget_percent, MAX_WORST_PERCENT * 1.01, 0.01);
    // Timed where the music began to wait: the start of the callback before the gap.
    EXPECT_EQ(report.glitches[1].kind, GlitchKind::late_gap);
    EXPECT_DOUBLE_EQ(report.glitches[1].at_seconds, 0.045);
    EXPECT_DOUBLE_EQ(*report.glitches[1].gap_ms, 350.0);
    EXPECT_EQ(report.glitches[2].kind, GlitchKind::callback_error);
    EXPECT_DOUBLE_EQ(report.glitches[2].at_seconds, 1.5);
    EXPECT_EQ(report.glitches[2].error, "render");
    EXPECT_DOUBLE_EQ(report.glitches[3].at_seconds, 2.25);
    EXPECT_EQ(report.glitches[3].error, "Error writing to PulseAudio connection");
    EXPECT_EQ(tally.last_glitch_at(), 2.25);
}

TEST(SoakTally, EachSecondKeepsItsCallbacksMeanWorstAndLateGaps) {
    SoakTally tally(10.0);
    tally.add(sample(5.0, 0.001, true));       // 10 %
    tally.add(sample(5.5, 0.003));             // 30 %
    tally.add(sample(6.2, 0.005, false, 0.7)); // second 1, late, its gap began in second 0
    tally.add_untimed(4);

    const SoakReport report = filled(tally, 2.0);
    ASSERT_EQ(report.seconds.size(), 2u);
    EXPECT_EQ(report.seconds[0].callbacks, 2);
    EXPECT_DOUBLE_EQ(report.seconds[0].mean_budget_percent, 20.0);
    EXPECT_DOUBLE_EQ(report.seconds[0].worst_budget_percent, 30.0);
    EXPECT_EQ(report.seconds[0].late_gaps, 1);
    EXPECT_EQ(report.seconds[0].glitches, 1);
    EXPECT_EQ(report.seconds[1].callbacks, 1);
    EXPECT_EQ(report.seconds[1].glitches, 0);
    EXPECT_EQ(report.worst_second, 1);
    EXPECT_DOUBLE_EQ(report.worst_budget_percent, 50.0);
    EXPECT_EQ(report.callbacks, 7); // the untimed ones count
}

// The near misses too: every other slow callback finished within its period.
TEST(SoakTally, PastTheKeptListGlitchesAreCountedAndTheCutIsSaid) {
    SoakTally tally(3600.0);
    tally.add(sample(0.0, 0.001, true));
    const std::size_t total = MAX_KEPT_GLITCHES + 5;
    for (std::size_t i = 1; i <= total; ++i) {
        tally.add(sample(static_cast<double>(i) * PERIOD, i % 2 == 0 ? 0.9 * PERIOD : PERIOD));
    }
    const SoakReport report = filled(tally, 101.0);
    EXPECT_EQ(report.glitch_count, static_cast<std::int64_t>(total));
    EXPECT_EQ(report.near_misses, static_cast<std::int64_t>(total / 2));
    EXPECT_EQ(tally.near_misses(), report.near_misses);
    EXPECT_EQ(report.glitches.size(), MAX_KEPT_GLITCHES);
    EXPECT_TRUE(report.glitch_list_cut);
}

// A live timeline is sent the seconds and glitches as the report will give them, a slice at a
// time.
TEST(SoakTally, TheLiveSlicesAreTheReportsOwnRecords) {
    SoakTally tally(10.0);
    tally.add(sample(0.0, 0.001, true));
    tally.add(sample(0.5, PERIOD));            // slow, second 0
    tally.add(sample(1.2, 0.002, false, 0.3)); // late, began in second 0
    tally.add(sample(2.4, PERIOD));            // slow, second 2
    tally.add(sample(3.1, 0.003));
    UsageRecord usage;
    usage.top.push_back({"busy", 1, 90.0});
    tally.add_reading(2, usage);

    const SoakReport report = filled(tally, 4.0);
    ASSERT_EQ(report.seconds.size(), 4u);
    ASSERT_EQ(report.glitches.size(), 3u);
    const std::vector<SoakSecondRecord> seconds = tally.second_records(1, 3);
    ASSERT_EQ(seconds.size(), 2u);
    EXPECT_EQ(seconds[0].to_json(), report.seconds[1].to_json());
    EXPECT_EQ(seconds[1].to_json(), report.seconds[2].to_json());
    EXPECT_EQ(seconds[1].busiest_program, "busy");
    EXPECT_TRUE(tally.second_records(4, 9).empty()) << "seconds not reached yet";

    EXPECT_EQ(tally.kept_glitches(), 3u);
    const std::vector<SoakGlitchRecord> glitches = tally.glitch_records(1, 5);
    ASSERT_EQ(glitches.size(), 2u);
    EXPECT_EQ(glitches[0].to_json(), report.glitches[1].to_json());
    EXPECT_EQ(glitches[1].to_json(), report.glitches[2].to_json());
    EXPECT_EQ(tally.glitch_records(0, 1).size(), 1u) << "the count bounds a slice";
    EXPECT_TRUE(tally.glitch_records(3, 5).empty());
}

TEST(SoakTally, AProgramBusyOnlyInTheGlitchSecondsIsNamedFirst) {
    const auto usage = [](std::vector<std::pair<std::string, double>> programs) {
        UsageRecord record;
        for (const auto& [name, percent] : programs) {
            record.top.push_back({name, 1, percent});
        }
        return record;
    };
    SoakTally tally(10.0);
    tally.add(sample(0.0, 0.001, true));
    tally.add(sample(0.5, PERIOD)); // a glitch in second 0
    tally.add(sample(1.5, 0.001));
    // The sound server plays our own sound: never named.
    tally.add_reading(0, usage({{"pulseaudio", 90.0}, {"spiky", 80.0}, {"steady", 50.0}}));
    tally.add_reading(1, usage({{"steady", 50.0}, {"idle", 1.0}}));

    const SoakReport report = filled(tally, 2.0);
    ASSERT_EQ(report.programs.size(), 2u) << report.to_json().dump();
    EXPECT_EQ(report.programs[0].name, "spiky");
    EXPECT_DOUBLE_EQ(report.programs[0].glitch_seconds_core_percent, 80.0);
    EXPECT_EQ(report.programs[0].other_seconds_core_percent, 0.0);
    EXPECT_EQ(report.programs[0].glitches_while_busy, 1);
    EXPECT_EQ(report.programs[1].name, "steady");
    ASSERT_EQ(report.glitches.size(), 1u);
    EXPECT_EQ(report.glitches[0].busiest_program, "spiky");
    EXPECT_EQ(report.seconds[1].busiest_program, "steady");
}

TEST(SoakTally, AProgramOnTheAudioThreadsProcessorComesFirstAndNoOtherSecondsAreNone) {
    const auto usage = [](std::vector<std::pair<std::string, double>> programs) {
        UsageRecord record;
        for (const auto& [name, percent] : programs) {
            record.top.push_back({name, 1, percent});
        }
        return record;
    };
    SoakTally tally(10.0);
    tally.add(sample(0.0, 0.001, true));
    tally.add(sample(0.5, PERIOD)); // a glitch in second 0
    tally.add(sample(1.5, PERIOD)); // and one in second 1: no second without
    // The busier program ran elsewhere; the pinned one shared processor 3 with the audio thread.
    tally.add_reading(0, usage({{"elsewhere", 300.0}, {"pinned", 60.0}}), {3, {"pinned"}});
    tally.add_reading(1, usage({{"elsewhere", 300.0}, {"pinned", 60.0}}), {5, {}});

    const SoakReport report = filled(tally, 2.0);
    ASSERT_EQ(report.programs.size(), 2u) << report.to_json().dump();
    EXPECT_EQ(report.programs[0].name, "pinned");
    EXPECT_EQ(report.programs[0].glitches_on_audio_processor, 1);
    EXPECT_EQ(report.programs[0].audio_processor, 3);
    EXPECT_EQ(report.programs[0].glitches_while_busy, 2);
    EXPECT_EQ(report.programs[0].other_seconds_core_percent, std::nullopt)
        << "every second had glitches: nothing to compare against";
    EXPECT_EQ(report.programs[1].name, "elsewhere");
    EXPECT_EQ(report.programs[1].glitches_on_audio_processor, 0);
    // The report reads back as it was written, and an older one without the members still reads.
    EXPECT_EQ(SoakReport::from_json(report.to_json()).to_json(), report.to_json());
    Json old = report.to_json();
    old["programs"][0].erase("glitches_on_audio_processor");
    old["programs"][0]["other_seconds_core_percent"] = 12.5;
    const SoakReport older = SoakReport::from_json(old);
    EXPECT_EQ(older.programs[0].glitches_on_audio_processor, std::nullopt);
    EXPECT_EQ(older.programs[0].other_seconds_core_percent, 12.5);
}

} // namespace
} // namespace diagnostic

namespace diagnostic {
namespace {

TEST(SoakTally, ServerXrunsCloseTogetherAreOneGlitchWithTheirRawCountAndTheirOwner) {
    SoakTally tally(60.0);
    tally.add_server_xrun(99.0); // before the run's clock: the warm-up, not counted
    tally.add(sample(100.0, 0.001, true));
    // A stall of ours: about 60 reports, one every 5 ms, with our slow callback among them.
    for (int k = 0; k < 60; ++k) {
        tally.add_server_xrun(105.0 + k * 0.005);
        if (k == 20) {
            tally.add(sample(105.1, PERIOD * 2.0));
        }
    }
    // Someone else's: 0.2 s apart, chained into one, and far from any callback of ours.
    tally.add_server_xrun(110.0);
    tally.add_server_xrun(110.2);
    // Apart from the last by more than the merge window: a glitch of its own.
    tally.add_server_xrun(110.5);

    EXPECT_EQ(tally.server_xruns(), 63);
    const SoakReport report = filled(tally, 20.0);
    ASSERT_EQ(report.glitches.size(), 4U);
    const struct {
        double at;
        GlitchKind kind;
        std::optional<std::int64_t> reports;
        std::optional<bool> someone_elses;
    } rows[] = {{5.0, GlitchKind::server_xrun, 60, false},
                {5.1, GlitchKind::slow_callback, std::nullopt, std::nullopt},
                {10.0, GlitchKind::server_xrun, 2, true},
                {10.5, GlitchKind::server_xrun, 1, true}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const SoakGlitchRecord& g = report.glitches[i];
        EXPECT_NEAR(g.at_seconds, rows[i].at, 1e-9);
        EXPECT_EQ(g.kind, rows[i].kind);
        EXPECT_EQ(g.reports, rows[i].reports);
        EXPECT_EQ(g.someone_elses, rows[i].someone_elses);
    }
}

// The recorder's clocks, set by the test between callbacks.
double g_now = 0.0;
std::uint32_t g_frame_time = 0;
double now_clock() {
    return g_now;
}
std::uint32_t frame_clock(const void*) noexcept {
    return g_frame_time;
}
int silent_process(fluid_synth_t*, int, int, float*[], int, float*[]) {
    return 0;
}

TEST(SoakTally, ThroughAServerWithAFrameClockLateGapsAreMeasuredOnIt) {
    // Callbacks 10 ms apart on our clock. The frame clock tells another story: a client stopped
    // while the server played on (the frames it missed), a server that itself stopped (our
    // callbacks were late, the server missed nothing: its own xruns tell of it), a counter that
    // wrapped, and a server that tells no frame time (our clock is used).
    constexpr int RATE_44K = 44100;
    struct Row {
        const char* what;
        std::uint32_t before, after;
        double clock_gap;
        double gap_ms; // 0: not late
    };
    const Row rows[] = {
        {"a stopped client", 1000, 1000 + 13230, PERIOD, 300.0},
        {"a stopped server", 1000, 1000 + FRAMES, 0.3, 0.0},
        {"a wrapped counter", 0xFFFFFF00u, 0xFFFFFF00u + 13230, PERIOD, 300.0},
        {"no frame time", 0, 0, 0.3, 300.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SoakRecorder recorder(&silent_process, nullptr, &now_clock);
        recorder.arm(0.0);
        recorder.use_frame_clock(&frame_clock, nullptr);
        std::vector<float> left(FRAMES), right(FRAMES);
        float* out[] = {left.data(), right.data()};
        // A server without a frame time gives 0 throughout.
        const std::uint32_t first = row.before == 0 ? 0 : row.before - FRAMES;
        for (const auto& [at, frame] : {std::pair(1.0, first), std::pair(1.0 + PERIOD, row.before),
                                        std::pair(1.0 + PERIOD + row.clock_gap, row.after)}) {
            g_now = at;
            g_frame_time = frame;
            SoakRecorder::callback(&recorder, FRAMES, 0, nullptr, 2, out);
        }
        SoakTally tally(60.0, RATE_44K);
        recorder.drain([&tally](const SoakSample& s) { tally.add(s); });
        const SoakReport report = filled(tally, 2.0);
        EXPECT_EQ(report.callbacks, 3);
        if (row.gap_ms == 0.0) {
            EXPECT_EQ(report.glitch_count, 0) << report.to_json().dump();
        } else {
            ASSERT_EQ(report.glitches.size(), 1u) << report.to_json().dump();
            EXPECT_EQ(report.glitches[0].kind, GlitchKind::late_gap);
            EXPECT_NEAR(*report.glitches[0].gap_ms, row.gap_ms, 0.01);
        }
    }
}

TEST(SoakTally, TheBufferPlayedIsTheOneMostCallbacksHad) {
    // A server may play another period than it announced, or change it while it plays.
    SoakTally tally(60.0);
    EXPECT_EQ(tally.played_buffer(), 0);
    SoakSample s = sample(0.0, 0.001, true);
    s.timing.frames = 1024;
    tally.add(s);
    for (int i = 1; i <= 3; ++i) {
        s = sample(i * 0.006, 0.001, false, 0.006);
        s.timing.frames = 256;
        s.timing.previous_frames = 256;
        tally.add(s);
    }
    SoakReport report;
    report.buffer = 1024;
    tally.fill(report, 1.0);
    EXPECT_EQ(report.buffer, 256);
}

TEST(SoakTally, TheBudgetFollowsTheOutputsRate) {
    // 441 frames in 10 ms of work: the whole period at 44100 Hz, more than it at 48000 Hz.
    for (const auto& [rate, percent] : {std::pair(44100, 100.0), std::pair(48000, 108.84)}) {
        SCOPED_TRACE(rate);
        SoakTally tally(60.0, rate);
        tally.add(sample(0.0, PERIOD, true));
        EXPECT_NEAR(tally.worst_budget_percent(), percent, 0.01);
    }
}

} // namespace
} // namespace diagnostic
