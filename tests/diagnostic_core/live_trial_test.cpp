// Real trials against the real synthesizer library and the private null sink, on a clock
// that counts its readings; everything else is as in a calibration.

#include "diagnostic_core/sequence.h"
#include "diagnostic_core/trial.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace diagnostic {
namespace {

constexpr const char* NULL_SINK = "veltric_null";

// Every reading moves the clock on by 10 ms, whoever reads it, so the phases last a number of
// readings rather than of the machine's seconds: the offline phase reads it three times a
// block, the live phase's callbacks twice each, so both have as many blocks and callbacks
// however busy the machine is. Relaxed: the clock orders nothing between the threads, so
// ThreadSanitizer still sees whatever else they share.
std::atomic<long> readings{0};
double counting_clock() {
    return static_cast<double>(readings.fetch_add(1, std::memory_order_relaxed)) * 0.01;
}

class LiveTrial : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root = VELTRIC_BUILD_ROOT;
        engine_ = std::make_unique<fluid_engine::FluidSequencerEngine>(
            root, std::vector<int>(SIZES.begin(), SIZES.end()));
        engine_->set_audio_device(NULL_SINK);
        ASSERT_TRUE(engine_->load_for_output(std::filesystem::path(VELTRIC_TEST_SOUNDFONT)));
        TrialTimings counted;
        counted.clock = &counting_clock;
        // About 250 blocks, past the first 50 that are never measured and the re-strike
        // after 200.
        counted.offline_seconds = 7.5;
        // About 15 callbacks of warm-up, then about 60 measured ones.
        counted.warm_up_seconds = 0.3;
        counted.live_seconds = 1.5;
        runner_ = std::make_unique<TrialRunner>(*engine_, counted);
        runner_->set_up_workload();
    }
    void TearDown() override {
        runner_.reset();
        if (engine_) {
            engine_->stop();
        }
    }

    std::unique_ptr<fluid_engine::FluidSequencerEngine> engine_;
    std::unique_ptr<TrialRunner> runner_;
};

TEST_F(LiveTrial, MeasuresBothPhasesAndLeavesNoDriverBehind) {
    struct Run {
        int size;
        int notes;
        Stage stage;
    };
    for (const Run& run : {Run{1024, 32, Stage::buffer}, Run{512, 64, Stage::sustain}}) {
        SCOPED_TRACE(stage_name(run.stage));
        const Json r = runner_->run(run.size, run.notes, run.stage, 1.5).to_json();
        SCOPED_TRACE(to_log_json(r));
        EXPECT_EQ(engine_->audio_driver(), nullptr);
        EXPECT_EQ(r["stage"], stage_name(run.stage));
        EXPECT_EQ(r["period_size"], run.size);
        EXPECT_EQ(r["driver_open"], true);
        EXPECT_GT(r["render_blocks"].get<int>(), 0);
        EXPECT_TRUE(r["render_worst_budget_percent"].is_number_float());
        EXPECT_GT(r["callbacks"].get<int>(), 0);
        EXPECT_EQ(r["callback_frame_sizes"], Json::array({run.size}));
        EXPECT_TRUE(r["callback_worst_budget_percent"].is_number_float());
        EXPECT_EQ(r["callback_errors"], Json::array());
        // Reverb, chorus and layered presets: every note sounds at least one voice.
        EXPECT_GE(r["peak_synth_voices"].get<int>(), run.notes);
    }
}

TEST_F(LiveTrial, ADriverThatCannotOpenFailsOnlyTheTrial) {
    engine_->set_str_setting("audio.pulseaudio.device", "no_such_sink");
    const Json failed = runner_->run(256, 32, Stage::buffer, 1.5).to_json();
    EXPECT_EQ(failed["driver_open"], false);
    EXPECT_EQ(failed["passed"], false);
    EXPECT_EQ(failed["callbacks"], 0);
    EXPECT_EQ(failed["callback_frame_sizes"], Json::array());
    EXPECT_EQ(failed["callback_worst_budget_percent"], 100);
    EXPECT_GT(failed["render_blocks"].get<int>(), 0);

    engine_->set_str_setting("audio.pulseaudio.device", NULL_SINK);
    EXPECT_EQ(runner_->run(256, 32, Stage::buffer, 1.5).driver_open, true);
}

} // namespace
} // namespace diagnostic
