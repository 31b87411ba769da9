// The engine over the real FluidSynth (the link below the build root) with its PulseAudio
// driver on the private null sink of the sound_server fixture, which renders in real time.
// The scheduling tests close the driver and render the audio themselves: the sequencer then
// moves only as far as they render, however busy the machine is.

#include "fluid_sequencer_engine/engine_platform.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include "platform/clock.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fluid_engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* NULL_SINK = "veltric_null";
constexpr const char* NULL_SINK_LABEL = "Veltric Silent Output";

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(VELTRIC_TEST_SOUNDFONT)) << VELTRIC_TEST_SOUNDFONT;
        engine = std::make_unique<FluidSequencerEngine>(VELTRIC_BUILD_ROOT,
                                                        std::vector<int>{64, 128, 256, 512, 1024});
        engine->set_audio_device(NULL_SINK);
    }
    void TearDown() override { engine->stop(); }

    int active_voices() { return voice_count(engine->synth()); }

    // Waits until the sequencer (which advances only with rendered audio) reaches `tick`;
    // false only when the driver renders nothing for a minute.
    bool wait_for_tick(long long tick, double timeout_seconds = 60.0) {
        const double give_up = platform::monotonic_seconds() + timeout_seconds;
        while (engine->now_ms() < tick) {
            if (platform::monotonic_seconds() > give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Starts the engine and closes its driver: from here on the sequencer's clock stands
    // still until render_block moves it.
    void start_without_driver() {
        ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
        voice_count = engine->api()->fluid_synth_get_active_voice_count;
        process = engine->api()->fluid_synth_process;
        engine->close_audio_driver();
    }

    // One block of the synthesizer's own size (64 frames, 1.45 ms), as a driver renders it.
    void render_block() {
        std::array<float, 64> left{}, right{};
        std::array<float*, 2> out{left.data(), right.data()};
        ASSERT_EQ(process(engine->synth(), 64, 2, out.data(), 2, out.data()), 0);
    }

    // Renders until the sequencer reaches `tick`.
    void render_until(long long tick) {
        for (int blocks = 0; engine->now_ms() < tick; ++blocks) {
            ASSERT_LT(blocks, 100000) << "the sequencer does not move with the rendered audio";
            ASSERT_NO_FATAL_FAILURE(render_block());
        }
    }

    std::unique_ptr<FluidSequencerEngine> engine;
    fluid_synth_get_active_voice_count_fn* voice_count = nullptr;
    fluid_synth_process_fn* process = nullptr;
};

TEST_F(RealEngineTest, StartsAndReadsBackAMillisecondSequencerAndFullPolyphony) {
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    EXPECT_TRUE(engine->running());
    EXPECT_GE(engine->sfid(), 0);
    const auto readings = engine->diagnostics();
    EXPECT_EQ(readings["use_system_timer"], 0);
    EXPECT_EQ(readings["time_scale"], 1000.0);
    EXPECT_EQ(readings["synth_polyphony"], 4096);
    EXPECT_GT(readings["synth_internal_bufsize"].get<int>(), 0);

    // Argument widths: a float gain read back through a float result.
    engine->command("gain 0.25");
    EXPECT_EQ(engine->diagnostics()["synth_gain"], 0.25);

    // The driver renders, so the sequencer's clock moves.
    const long long before = engine->now_ms();
    EXPECT_TRUE(wait_for_tick(before + 100));
}

TEST_F(RealEngineTest, AScheduledChordSoundsOnlyAfterAbout25MsOfRenderedAudio) {
    ASSERT_NO_FATAL_FAILURE(start_without_driver());
    engine->program(0);

    const long long tick_before = engine->now_ms();
    const double asked_at = platform::monotonic_seconds();
    engine->schedule_commands_at({"noteon 0 60 100", "noteon 0 64 100", "noteon 0 67 100"},
                                 asked_at + 0.025);
    // The engine reads the clock during the call: the chord is due 25 ms of audio after
    // tick_before, less whatever part of the call came before that reading.
    const double call_ms = (platform::monotonic_seconds() - asked_at) * 1000.0;
    long long first_sounding_tick = -1;
    while (first_sounding_tick < 0 && engine->now_ms() < tick_before + 1000) {
        ASSERT_NO_FATAL_FAILURE(render_block());
        if (active_voices() > 0) {
            first_sounding_tick = engine->now_ms();
        }
    }
    ASSERT_GE(first_sounding_tick, 0) << "the chord never sounded";
    // Ticks are whole milliseconds and come in blocks of 1.45 ms: 2 ms either way.
    EXPECT_GE(first_sounding_tick - tick_before, 25 - call_ms - 2);
    EXPECT_LE(first_sounding_tick - tick_before, 25 + 2);
}

TEST_F(RealEngineTest, CancelDropsPendingNotes) {
    ASSERT_NO_FATAL_FAILURE(start_without_driver());
    const long long due = engine->now_ms() + 300;
    engine->schedule_commands_at({"noteon 0 60 100", "noteon 0 64 100"},
                                 platform::monotonic_seconds() + 0.3);
    engine->cancel_scheduled();
    ASSERT_NO_FATAL_FAILURE(render_until(due + 100));
    EXPECT_EQ(active_voices(), 0);

    // Not cancelled, the same schedule sounds.
    const long long next_due = engine->now_ms() + 50;
    engine->schedule_commands_at({"noteon 0 60 100"}, platform::monotonic_seconds() + 0.05);
    ASSERT_NO_FATAL_FAILURE(render_until(next_due + 100));
    EXPECT_GT(active_voices(), 0);
}

TEST_F(RealEngineTest, StartTwiceRebuildsTheChainAndStopIsSafeInEveryState) {
    engine->stop(); // new engine
    engine->stop();
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    const FluidApiPtr first = engine->api();
    ASSERT_TRUE(engine->start());
    EXPECT_NE(engine->api(), first);
    EXPECT_EQ(engine->diagnostics()["time_scale"], 1000.0);
    engine->stop();
    engine->stop();
    EXPECT_TRUE(engine->diagnostics().empty());
    EXPECT_EQ(engine->now_ms(), 0);
    // The old binding still works after its engine stopped: the library stays loaded.
    EXPECT_NE(first->new_fluid_settings, nullptr);
}

TEST_F(RealEngineTest, MissingOrCorruptSoundFont) {
    EXPECT_FALSE(engine->start(fs::path(VELTRIC_BUILD_ROOT) / "no-such.sf2"));
    EXPECT_FALSE(engine->running());

    const test_support::TempFolder folder("veltric-engine-corrupt");
    const fs::path corrupt = folder / "corrupt.sf2";
    std::ofstream(corrupt, std::ios::binary) << "RIFF\x04\0\0\0sfbkjunk and more junk";
    try {
        engine->start(corrupt);
        ADD_FAILURE() << "start did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Could not load SoundFont: " + corrupt.string());
    }
    engine->stop(); // releases the synthesizer and settings of the half-built chain
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
}

TEST_F(RealEngineTest, TheOutputCanBeNamedByItsListedLabel) {
    engine->set_audio_device(NULL_SINK_LABEL);
    EXPECT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
}

TEST_F(RealEngineTest, AnOutputThatDoesNotExistFailsTheDriver) {
    engine->set_audio_device("no_such_sink_anywhere");
    try {
        engine->start(fs::path(VELTRIC_TEST_SOUNDFONT));
        ADD_FAILURE() << "start did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), audio_driver_choice().failure);
    }
}

TEST_F(RealEngineTest, TheWorkersEntryPointsBindOnTheRealLibrary) {
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    FluidApi& api = *engine->api();
    EXPECT_NE(api.fluid_synth_process, nullptr);
    EXPECT_NE(api.new_fluid_audio_driver2, nullptr);
    EXPECT_NE(api.fluid_synth_get_active_voice_count, nullptr);
    EXPECT_NE(api.fluid_set_log_function, nullptr);
    EXPECT_THROW(bind_entry_point<int()>(api, "fluid_no_such_entry_point"), MissingEntryPoint);
}

} // namespace
} // namespace fluid_engine
