// The engine over the real FluidSynth (the link below the build root) with its PulseAudio
// driver on the private null sink of the sound_server fixture, which renders in real time.

#include "fluid_sequencer_engine/engine_platform.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include "platform/clock.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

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
        engine = std::make_unique<FluidSequencerEngine>(
            VELTRIC_BUILD_ROOT, fs::path(VELTRIC_BUILD_ROOT) / "unused_soundfont",
            fs::path(VELTRIC_BUILD_ROOT) / "unused_output",
            fs::path(VELTRIC_BUILD_ROOT) / "unused_buffer",
            std::vector<int>{64, 128, 256, 512, 1024});
        engine->audio_device = NULL_SINK;
    }
    void TearDown() override { engine->stop(); }

    int active_voices() { return voice_count(engine->synth); }

    // Waits until the sequencer (which advances only with rendered audio) reaches `tick`.
    bool wait_for_tick(long long tick, double timeout_seconds = 5.0) {
        const double give_up = platform::monotonic_seconds() + timeout_seconds;
        while (engine->now_ms() < tick) {
            if (platform::monotonic_seconds() > give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<FluidSequencerEngine> engine;
    fluid_synth_get_active_voice_count_fn* voice_count = nullptr;
};

TEST_F(RealEngineTest, StartsAndReadsBackAMillisecondSequencerAndFullPolyphony) {
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    EXPECT_EQ(engine->p, std::optional<bool>(true));
    EXPECT_GE(engine->sfid, 0);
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
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    voice_count = _bind<fluid_synth_get_active_voice_count_fn>(
        *engine->api, "fluid_synth_get_active_voice_count");
    engine->program(0);

    const long long tick_before = engine->now_ms();
    engine->schedule_commands_at({"noteon 0 60 100", "noteon 0 64 100", "noteon 0 67 100"},
                                 platform::monotonic_seconds() + 0.025);
    // Voices are read before the tick: a voice seen sounding means the tick read after it
    // is at or past the moment the chord was delivered.
    long long first_sounding_tick = -1;
    const double give_up = platform::monotonic_seconds() + 5.0;
    while (first_sounding_tick < 0 && platform::monotonic_seconds() < give_up) {
        const int voices = active_voices();
        const long long tick = engine->now_ms();
        if (voices > 0) {
            first_sounding_tick = tick;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_GE(first_sounding_tick, 0) << "the chord never sounded";
    // A few ms of slack for the time this thread may lose between its clock read and the
    // engine's; the chord may not come before ~25 ms of audio.
    EXPECT_GE(first_sounding_tick - tick_before, 20);
    EXPECT_LE(first_sounding_tick - tick_before, 25 + 60);
}

TEST_F(RealEngineTest, CancelDropsPendingNotes) {
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    voice_count = _bind<fluid_synth_get_active_voice_count_fn>(
        *engine->api, "fluid_synth_get_active_voice_count");
    const long long target = engine->now_ms() + 300;
    engine->schedule_commands_at({"noteon 0 60 100", "noteon 0 64 100"},
                                 platform::monotonic_seconds() + 0.3);
    engine->cancel_scheduled();
    ASSERT_TRUE(wait_for_tick(target + 100));
    EXPECT_EQ(active_voices(), 0);

    // Not cancelled, the same schedule sounds.
    engine->schedule_commands_at({"noteon 0 60 100"}, platform::monotonic_seconds() + 0.05);
    ASSERT_TRUE(wait_for_tick(engine->now_ms() + 150));
    EXPECT_GT(active_voices(), 0);
}

TEST_F(RealEngineTest, StartTwiceRebuildsTheChainAndStopIsSafeInEveryState) {
    engine->stop(); // new engine
    engine->stop();
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    const FluidApiPtr first = engine->api;
    ASSERT_TRUE(engine->start());
    EXPECT_NE(engine->api, first);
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
    EXPECT_FALSE(engine->p.has_value());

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
    engine->audio_device = NULL_SINK_LABEL;
    EXPECT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
}

TEST_F(RealEngineTest, AnOutputThatDoesNotExistFailsTheDriver) {
    engine->audio_device = "no_such_sink_anywhere";
    try {
        engine->start(fs::path(VELTRIC_TEST_SOUNDFONT));
        ADD_FAILURE() << "start did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), audio_driver_choice().failure);
    }
}

TEST_F(RealEngineTest, TheWorkersEntryPointsBindOnTheRealLibrary) {
    ASSERT_TRUE(engine->start(fs::path(VELTRIC_TEST_SOUNDFONT)));
    FluidApi& api = *engine->api;
    EXPECT_NE(_bind<fluid_synth_process_fn>(api, "fluid_synth_process"), nullptr);
    EXPECT_NE(_bind<new_fluid_audio_driver2_fn>(api, "new_fluid_audio_driver2"), nullptr);
    EXPECT_THROW(_bind<int()>(api, "fluid_no_such_entry_point"), MissingEntryPoint);
}

} // namespace
} // namespace fluid_engine
