// Binding, start and stop against the stand-in library: the order of the chain, every
// failure of start and what the following stop releases.

#include "fake_library.h"

#include "fluid_sequencer_engine/engine_platform.h"
#include "platform/dynamic_library.h"
#include "platform/system_facts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fluid_engine::testing {
namespace {

using Lines = std::vector<std::string>;

const Lines FULL_STOP = {
    "delete_fluid_audio_driver driver4",
    "fluid_sequencer_remove_events sequencer3 1 0 -1",
    "fluid_sequencer_unregister_client sequencer3 1",
    "delete_fluid_sequencer sequencer3",
    "delete_fluid_synth synth2",
    "delete_fluid_settings settings1",
};

TEST_F(FakeEngineTest, StartBuildsTheChainInOrderAndStopReleasesItInReverse) {
    fake.configure("");
    ASSERT_TRUE(engine->start());
    // Half the machine's logical processors, at least 1 and at most 4: the count for 0 to 10
    // of them, written out.
    const int cores_for[] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4};
    const std::optional<int> logical = platform::logical_processor_count();
    ASSERT_TRUE(logical.has_value());
    const std::string cores = std::to_string(cores_for[std::clamp(*logical, 0, 10)]);
    const AudioDriverChoice& driver = audio_driver_choice();
    const Lines expected = {
        "new_fluid_settings -> settings1",
        "fluid_settings_setnum settings1 synth.sample-rate 44100",
        "fluid_settings_setint settings1 synth.polyphony 4096",
        "fluid_settings_setint settings1 synth.cpu-cores " + cores,
        "fluid_settings_setint settings1 synth.chorus.active 0",
        "fluid_settings_setint settings1 synth.reverb.active 0",
        "fluid_settings_setstr settings1 audio.driver " + std::string(driver.driver),
        "fluid_settings_setint settings1 audio.period-size 256",
        "fluid_settings_setint settings1 audio.periods 4",
        "new_fluid_synth settings1 -> synth2",
        "fluid_synth_sfload synth2 " + soundfont.string() + " 1",
        "new_fluid_sequencer2 0 -> sequencer3",
        "fluid_sequencer_register_fluidsynth sequencer3 synth2",
        "fluid_sequencer_register_client sequencer3 \"Orvalis Scheduled Accompaniment\" "
        "callback no-data",
        // The device last: it was asked of the sound server beside the load.
        "fluid_settings_setstr settings1 " + std::string(driver.device_setting) + " No Such Output",
        "new_fluid_audio_driver settings1 synth2 -> driver4",
    };
    EXPECT_EQ(fake.journal(), expected);
    EXPECT_TRUE(engine->running());
    EXPECT_EQ(engine->sfid(), 1);
    EXPECT_EQ(engine->synth_dest(), std::optional<short>(0));
    EXPECT_EQ(engine->source_id(), std::optional<short>(1));
    EXPECT_EQ(engine->synthesis_cores(), std::optional<int>(std::stoi(cores)));

    fake.configure("");
    const FluidApiPtr binding = engine->api();
    engine->stop();
    EXPECT_EQ(fake.journal(), FULL_STOP);
    EXPECT_EQ(fake.live_objects(), baseline);
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(engine->sfid(), -1);
    EXPECT_FALSE(engine->source_id().has_value());
    EXPECT_FALSE(engine->synth_dest().has_value());
    EXPECT_EQ(engine->settings(), nullptr);
    // The binding, the core count and the preferences outlive a stop.
    EXPECT_EQ(engine->api(), binding);
    EXPECT_TRUE(engine->synthesis_cores().has_value());

    // A second stop, like a stop on a new engine, finds nothing to release.
    fake.configure("");
    engine->stop();
    EXPECT_TRUE(fake.journal().empty());
}

// A load for the output builds what start builds up to its driver, the device named last, and
// opens none: the caller's own driver is the first.
TEST_F(FakeEngineTest, LoadForOutputIsStartWithoutItsDriver) {
    fake.configure("");
    ASSERT_TRUE(engine->start());
    Lines started = fake.journal();
    ASSERT_FALSE(started.empty());
    started.pop_back(); // the driver
    engine->stop();

    fake.configure("");
    ASSERT_TRUE(engine->load_for_output());
    EXPECT_EQ(fake.journal(), started);
    EXPECT_EQ(engine->audio_driver(), nullptr);
    EXPECT_FALSE(engine->running());
}

// A load for rendering offline (the headroom stage's) builds the same chain on a synthesizer
// of the size asked for, and opens no output: no device is asked of the sound server and no
// driver is made. A default size names no channel count and keeps the library's thread
// priority, as start does; the settings it adds come after the trials' table, before the
// synthesizer is made.
TEST_F(FakeEngineTest, LoadBuildsTheChainOfTheSizeAskedForWithoutADriver) {
    const std::string channels = "fluid_settings_setint settings1 synth.midi-channels 256";
    const std::string no_realtime = "fluid_settings_setint settings1 audio.realtime-prio 0";
    for (const auto& [size, added] : std::vector<std::pair<SynthSize, Lines>>{
             {SynthSize{256, 4096}, {channels}},
             {SynthSize{256, 8192, false}, {channels, no_realtime}},
             {SynthSize{}, {}}}) {
        SCOPED_TRACE(size.polyphony);
        engine->stop();
        fake.configure("");
        ASSERT_TRUE(engine->load_offline(size));
        const Lines journal = fake.journal();
        const auto table_end = std::find(journal.begin(), journal.end(),
                                         "fluid_settings_setint settings1 audio.periods 4");
        const auto made =
            std::find(journal.begin(), journal.end(), "new_fluid_synth settings1 -> synth2");
        ASSERT_LT(table_end, made);
        EXPECT_EQ(Lines(table_end + 1, made), added);
        EXPECT_NE(std::find(journal.begin(), journal.end(),
                            "fluid_settings_setint settings1 synth.polyphony " +
                                std::to_string(size.polyphony)),
                  journal.end());
        EXPECT_EQ(journal.back(),
                  "fluid_sequencer_register_client sequencer3 \"Orvalis Scheduled Accompaniment\" "
                  "callback no-data");
        EXPECT_EQ(engine->audio_driver(), nullptr);
        fake.configure("");
        engine->stop();
        const Lines stop(FULL_STOP.begin() + 1, FULL_STOP.end());
        EXPECT_EQ(fake.journal(), stop);
        EXPECT_EQ(fake.live_objects(), baseline);
    }
}

TEST_F(FakeEngineTest, EveryFailedStartLeavesExactlyWhatItMadeForTheNextStop) {
    const Lines settings_only = {"delete_fluid_settings settings1"};
    const Lines synth_and_settings = {"delete_fluid_synth synth2",
                                      "delete_fluid_settings settings1"};
    const Lines sequencer_without_clients = {"delete_fluid_sequencer sequencer3",
                                             "delete_fluid_synth synth2",
                                             "delete_fluid_settings settings1"};
    const Lines full_chain_but_driver(FULL_STOP.begin() + 1, FULL_STOP.end());
    const struct {
        const char* switches;
        std::string error;
        Lines stop;
    } cases[] = {
        {"null:settings", "FluidSynth settings creation failed", {}},
        {"null:synth", "FluidSynth synth creation failed", settings_only},
        {"sfload:-1", "Could not load SoundFont: " + soundfont.string(), synth_and_settings},
        {"null:sequencer", "FluidSynth sequencer creation failed", synth_and_settings},
        {"system_timer:1", "FluidSynth sequencer unexpectedly uses the system timer",
         sequencer_without_clients},
        {"time_scale:1000.002", "Unexpected FluidSynth sequencer time scale: 1000.002",
         sequencer_without_clients},
        {"time_scale:500", "Unexpected FluidSynth sequencer time scale: 500.0",
         sequencer_without_clients},
        {"time_scale:nan", "Unexpected FluidSynth sequencer time scale: nan",
         sequencer_without_clients},
        // Our own client refused: it is never unregistered, the rest still goes.
        {"client:-1",
         "FluidSynth sequencer client registration failed",
         {"fluid_sequencer_remove_events sequencer3 -1 0 -1", "delete_fluid_sequencer sequencer3",
          "delete_fluid_synth synth2", "delete_fluid_settings settings1"}},
        {"synth_client:-1",
         "FluidSynth sequencer client registration failed",
         {"fluid_sequencer_remove_events sequencer3 1 -1 -1",
          "fluid_sequencer_unregister_client sequencer3 1", "delete_fluid_sequencer sequencer3",
          "delete_fluid_synth synth2", "delete_fluid_settings settings1"}},
        {"null:driver", audio_driver_choice().failure, full_chain_but_driver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        fake.configure(c.switches);
        try {
            engine->start();
            ADD_FAILURE() << "start did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_FALSE(engine->running());
        // A half-built engine answers no commands and schedules nothing, without an error.
        engine->schedule_commands_at({"noteon 0 60 96"}, 0.0);
        engine->cancel_scheduled();

        fake.configure(c.switches);
        engine->stop();
        EXPECT_EQ(fake.journal(), c.stop);
        EXPECT_EQ(fake.live_objects(), baseline);
    }
}

TEST_F(FakeEngineTest, TimeScaleWithinOneThousandthPasses) {
    start_running("time_scale:1000.0005");
    EXPECT_TRUE(engine->running());
}

TEST_F(FakeEngineTest, MissingLibraryOrSoundFontReturnsFalseAndLoadsNothing) {
    engine->set_library(dir / "absent.so");
    EXPECT_FALSE(engine->start());
    EXPECT_FALSE(engine->api());

    engine->set_library(FAKE_FLUIDSYNTH);
    fake.configure("");
    EXPECT_FALSE(engine->start(dir / "absent.sf2"));
    EXPECT_EQ(engine->soundfont(), dir / "absent.sf2"); // replaced before the check
    EXPECT_FALSE(engine->api());
    EXPECT_FALSE(engine->running());
    EXPECT_TRUE(fake.journal().empty());
}

TEST_F(FakeEngineTest, LibraryLackingAnEntryPointFailsBeforeAnySettingsAndKeepsTheOldBinding) {
    start_running();
    const FluidApiPtr earlier = engine->api();

    engine->set_library(FAKE_FLUIDSYNTH_INCOMPLETE);
    try {
        engine->start();
        ADD_FAILURE() << "start did not fail";
    } catch (const MissingEntryPoint& error) {
        // The first missing name in binding order (effects come before events).
        EXPECT_EQ(std::string(error.what()),
                  "FluidSynth entry point not found: fluid_synth_set_chorus_group_depth");
    }
    EXPECT_EQ(engine->api(), earlier);
    // The running chain was released by the stop that begins every start.
    EXPECT_EQ(fake.journal(), FULL_STOP);

    // Nothing at all was made through the incomplete library.
    const auto incomplete = platform::DynamicLibrary::open(FAKE_FLUIDSYNTH_INCOMPLETE);
    const auto journal =
        reinterpret_cast<const char* (*)()>(incomplete->symbol("fake_fluid_journal"));
    ASSERT_NE(journal, nullptr);
    EXPECT_STREQ(journal(), "");
}

TEST_F(FakeEngineTest, UnloadableLibraryFailsWithTheLoadersMessage) {
    engine->set_library(dir / "not-a-library.so");
    std::ofstream(engine->library_path()) << "plain text";
    try {
        engine->start();
        ADD_FAILURE() << "start did not fail";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("not-a-library.so"), std::string::npos) << message;
    }
    EXPECT_FALSE(engine->api());
}

TEST_F(FakeEngineTest, StartOnARunningEngineRebuildsWithANewBinding) {
    start_running();
    const FluidApiPtr first = engine->api();
    ASSERT_TRUE(engine->start());
    EXPECT_NE(engine->api(), first);
    const Lines journal = fake.journal();
    ASSERT_GE(journal.size(), FULL_STOP.size() + 1);
    EXPECT_EQ(Lines(journal.begin(), journal.begin() + FULL_STOP.size()), FULL_STOP);
    // Names restart with the journal; the old objects are gone by then.
    EXPECT_EQ(journal[FULL_STOP.size()], "new_fluid_settings -> settings1");
    EXPECT_EQ(journal.back(), "new_fluid_audio_driver settings1 synth2 -> driver4");
}

// The worker swaps in drivers of its own; each one is closed by the next change or by stop,
// and a running engine that is destroyed stops on its own.
TEST_F(FakeEngineTest, TheEngineClosesEveryDriverItWasGiven) {
    start_running();
    auto* const driver2 = engine->api()->new_fluid_audio_driver2;
    fake.configure("");
    engine->replace_audio_driver(driver2(engine->settings(), nullptr, nullptr));
    EXPECT_EQ(fake.journal(), (Lines{"new_fluid_audio_driver2 settings1 -> driver1",
                                     "delete_fluid_audio_driver driver4"}));
    fake.configure("");
    engine->replace_audio_driver(driver2(engine->settings(), nullptr, nullptr));
    engine->close_audio_driver();
    engine->close_audio_driver();
    // Names restart with the journal: the first "driver1" is the one replaced.
    EXPECT_EQ(fake.journal(),
              (Lines{"new_fluid_audio_driver2 settings1 -> driver1",
                     "delete_fluid_audio_driver driver1", "delete_fluid_audio_driver driver1"}));
    EXPECT_EQ(engine->audio_driver(), nullptr);

    fake.configure("");
    engine->replace_audio_driver(driver2(engine->settings(), nullptr, nullptr));
    engine.reset();
    Lines stop = FULL_STOP;
    stop.front() = "delete_fluid_audio_driver driver1";
    stop.insert(stop.begin(), "new_fluid_audio_driver2 settings1 -> driver1");
    EXPECT_EQ(fake.journal(), stop);
    EXPECT_EQ(fake.live_objects(), baseline);
}

TEST_F(FakeEngineTest, DiagnosticsReadTheChainInFixedOrderWithTheirTypes) {
    start_running("tick:77");
    const nlohmann::ordered_json readings = engine->diagnostics();
    EXPECT_EQ(readings.dump(), R"({"use_system_timer":0,"time_scale":1000.0,"sequencer_tick":77,)"
                               R"("synth_polyphony":4096,"synth_internal_bufsize":64,)"
                               R"("synth_gain":0.20000000298023224})");
    EXPECT_EQ(engine->now_ms(), 77);
}

TEST_F(FakeEngineTest, TheCallbacksEntryPointsAreBoundAndBindNamesAMissingOne) {
    start_running();
    FluidApi& api = *engine->api();
    EXPECT_NE(api.fluid_synth_process, nullptr);
    EXPECT_NE(api.fluid_synth_get_active_voice_count, nullptr);
    EXPECT_NE(api.new_fluid_audio_driver2, nullptr);
    EXPECT_NE(api.fluid_set_log_function, nullptr);
    try {
        bind_entry_point<int()>(api, "fluid_no_such_entry_point");
        ADD_FAILURE() << "bind did not fail";
    } catch (const MissingEntryPoint& error) {
        EXPECT_NE(std::string(error.what()).find("fluid_no_such_entry_point"), std::string::npos);
    }
}

TEST_F(FakeEngineTest, SettingHelpersNeedABindingAndTruncate) {
    EXPECT_THROW(engine->set_int_setting("audio.periods", 4), std::runtime_error);
    start_running();
    EXPECT_EQ(engine->set_int_setting("audio.periods", 3.9), 0);
    EXPECT_EQ(engine->set_num_setting("synth.gain", 0.5), 0);
    EXPECT_EQ(engine->set_str_setting("audio.driver", "caf\u00e9"), 0);
    EXPECT_EQ(fake.journal(), (Lines{"fluid_settings_setint settings1 audio.periods 3",
                                     "fluid_settings_setnum settings1 synth.gain 0.5",
                                     "fluid_settings_setstr settings1 audio.driver caf\u00e9"}));
    EXPECT_THROW(engine->set_int_setting("audio.periods", INFINITY), ConversionError);
    engine->stop();
    EXPECT_EQ(engine->set_int_setting("audio.periods", 4), -1); // no settings object any more
}

} // namespace
} // namespace fluid_engine::testing
