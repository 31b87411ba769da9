// The real trial loop over the stand-in synthesizer library, with short phases: what the
// offline and live phases strike, schedule and release, read back from the library's
// journal, and how a trial ends when the library fails under it.

#include "diagnostic_core/headroom_stage.h"
#include "diagnostic_core/trial.h"
#include "fluid_sequencer_engine/engine_platform.h"
#include "tests/fluid_sequencer_engine/fake_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fluid_engine::testing {
namespace {

using diagnostic::TrialRunner;
using diagnostic::TrialTimings;
using Lines = std::vector<std::string>;

// Offline long enough for a few hundred blocks even on a loaded machine (the stand-in renders
// nothing); live long enough for a few passes.
constexpr TrialTimings SHORT{0.4, 0.12, 0.0, 0.02};

bool starts_with(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// The block count of a "fluid_synth_process ... xN" line, 0 for any other line.
int blocks_of(const std::string& line) {
    if (!starts_with(line, "fluid_synth_process ")) {
        return 0;
    }
    return std::stoi(line.substr(line.rfind('x') + 1));
}

class TrialOverFakeTest : public FakeEngineTest {
protected:
    // An engine loaded for the output with no driver, as a run has it before the first trial.
    void start_for_trials(const std::string& switches = "") {
        fake.configure("");
        ASSERT_TRUE(engine->load_for_output());
        runner = std::make_unique<TrialRunner>(*engine, SHORT);
        fake.configure(switches);
    }

    // The journal split where the live phase sets the driver's period size.
    void split(Lines& offline, Lines& live) const {
        const Lines journal = fake.journal();
        bool in_live = false;
        for (const std::string& line : journal) {
            in_live = in_live || line.find(" audio.period-size ") != std::string::npos;
            (in_live ? live : offline).push_back(line);
        }
    }

    std::unique_ptr<TrialRunner> runner;
};

const Lines RELEASE{
    "fluid_sequencer_remove_events sequencer3 1 0 -1",
    "fluid_synth_cc synth2 0 120 0",
    "fluid_synth_cc synth2 1 120 0",
    "fluid_synth_cc synth2 2 120 0",
    "fluid_synth_cc synth2 3 120 0",
    "fluid_synth_cc synth2 8 120 0",
    "fluid_synth_cc synth2 9 120 0",
    "fluid_synth_cc synth2 11 120 0",
    "fluid_synth_cc synth2 12 120 0",
};

TEST_F(TrialOverFakeTest, WorkloadSetUpAndReleaseCallTheLibraryInChannelOrder) {
    start_for_trials();
    runner->set_up_workload();
    Lines expected{"fluid_synth_set_gain synth2 0.25", "fluid_synth_reverb_on synth2 -1 1",
                   "fluid_synth_chorus_on synth2 -1 1"};
    const int channels[][3] = {{0, 0, 0},  {1, 0, 48},  {2, 0, 16},  {3, 0, 89},
                               {8, 0, 33}, {9, 128, 0}, {11, 0, 24}, {12, 0, 61}};
    for (const auto& [channel, bank, program] : channels) {
        const std::string c = std::to_string(channel);
        expected.push_back("fluid_synth_program_select synth2 " + c + " 1 " + std::to_string(bank) +
                           " " + std::to_string(program));
        expected.push_back("fluid_synth_cc synth2 " + c + " 91 90");
        expected.push_back("fluid_synth_cc synth2 " + c + " 93 70");
    }
    EXPECT_EQ(fake.journal(), expected);

    // A trial opens with release(): cancel first, then All Sound Off on all eight channels.
    fake.configure("null:driver");
    runner->run(64, 8, diagnostic::Stage::buffer, 0.05);
    const Lines journal = fake.journal();
    ASSERT_GE(journal.size(), RELEASE.size());
    EXPECT_EQ(Lines(journal.begin(), journal.begin() + RELEASE.size()), RELEASE);
}

// Offline: the chord of phase 0 at once, re-struck (release, then the chord) after every 200th
// block with phases 1, 2, 0, ...; the first 50 blocks are not timed. Live: a chord at once
// before the driver opens, then one scheduled chord every pass. "sustain" strikes only the two
// opening chords.
TEST_F(TrialOverFakeTest, ChordsFollowTheBlockCountAndTheLivePasses) {
    for (const diagnostic::Stage stage : {diagnostic::Stage::buffer, diagnostic::Stage::sustain}) {
        SCOPED_TRACE(diagnostic::stage_name(stage));
        const bool held = stage == diagnostic::Stage::sustain;
        start_for_trials();
        const diagnostic::TrialRecord record = runner->run(64, 8, stage, SHORT.live_seconds);
        Lines offline, live;
        split(offline, live);

        // Offline: blocks between strikes, and the phase of each strike (channel 0's first note
        // is 36 plus the phase).
        std::vector<int> runs{0};
        std::vector<int> phases;
        int total = 0;
        for (const std::string& line : offline) {
            if (const int blocks = blocks_of(line)) {
                runs.back() += blocks;
                total += blocks;
            } else if (starts_with(line, "fluid_synth_noteon synth2 0 ")) {
                phases.push_back(std::stoi(line.substr(28, 2)) - 36);
                runs.push_back(0);
            } else if (starts_with(line, "fluid_sequencer_send_at")) {
                ADD_FAILURE() << "scheduled offline: " << line;
            }
        }
        ASSERT_GT(total, 2 * diagnostic::OFFLINE_CHORD_BLOCKS) << "too few blocks to judge";
        EXPECT_EQ(record.render_blocks, total - diagnostic::OFFLINE_UNTIMED_BLOCKS);
        ASSERT_FALSE(phases.empty());
        EXPECT_EQ(runs.front(), 0) << "the first chord comes before any block";
        if (held) {
            EXPECT_EQ(phases, std::vector<int>{0});
        } else {
            for (std::size_t i = 0; i < phases.size(); ++i) {
                EXPECT_EQ(phases[i], static_cast<int>(i % 3)) << "strike " << i;
            }
            EXPECT_EQ(phases.size(), static_cast<std::size_t>(total / 200 + 1));
            // Runs between re-strikes are exactly 200 blocks; the last one is what remains.
            for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
                EXPECT_EQ(runs[i], diagnostic::OFFLINE_CHORD_BLOCKS) << "run " << i;
            }
        }

        // Live: release and the chord of phase 0 at once before the driver opens; then every
        // pass until its deletion releases and schedules one chord of eight notes; "sustain"
        // neither releases nor schedules.
        const auto opened = std::find_if(live.begin(), live.end(), [](const std::string& line) {
            return starts_with(line, "new_fluid_audio_driver2");
        });
        ASSERT_NE(opened, live.end());
        const Lines before(live.begin(), opened);
        ASSERT_EQ(before.size(), 2 + RELEASE.size() + 8);
        EXPECT_EQ(Lines(before.begin() + 2, before.begin() + 2 + RELEASE.size()), RELEASE);
        EXPECT_EQ(before.back(), "fluid_synth_noteon synth2 12 36 96");
        // Each pass ends with a voice-count sample.
        int passes = 0;
        int sends = 0;
        int releases = 0;
        for (const std::string& line : Lines(opened, live.end())) {
            if (starts_with(line, "fluid_sequencer_remove_events")) {
                ++releases;
            } else if (starts_with(line, "fluid_sequencer_send_at")) {
                EXPECT_NE(line.find(" noteon "), std::string::npos) << line;
                ++sends;
            } else if (starts_with(line, "fluid_synth_noteon")) {
                ADD_FAILURE() << "struck at once in the live phase: " << line;
            } else if (starts_with(line, "fluid_synth_get_active_voice_count")) {
                EXPECT_EQ(releases, held ? 0 : 1) << "pass " << passes;
                EXPECT_EQ(sends, held ? 0 : 8) << "pass " << passes;
                ++passes;
                sends = releases = 0;
            }
        }
        EXPECT_GE(passes, 1);
        EXPECT_TRUE(starts_with(live.back(), "delete_fluid_audio_driver")) << live.back();
        engine->stop();
    }
}

// A count of the headroom stage: offline only, each chord of 1024 notes struck once the
// silenced voices had untimed blocks to return in, every key at most once a channel, and
// nothing left sounding afterwards. A render failure is the trial's.
TEST_F(TrialOverFakeTest, AHeadroomCountRendersOfflineWithABlockBeforeEachChord) {
    start_for_trials();
    runner->offline_median_percent(64, 1024);
    const Lines journal = fake.journal();
    int chords = 0;
    std::vector<std::set<int>> keys(16);
    int notes = 0;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const std::string& line = journal[i];
        EXPECT_FALSE(starts_with(line, "new_fluid_audio_driver2")) << line;
        EXPECT_EQ(line.find(" audio.period-size "), std::string::npos) << line;
        if (!starts_with(line, "fluid_synth_noteon synth2 ")) {
            continue;
        }
        std::istringstream words(line.substr(26));
        int channel = 0;
        int key = 0;
        words >> channel >> key;
        if (!starts_with(journal[i - 1], "fluid_synth_noteon")) {
            SCOPED_TRACE("chord " + std::to_string(chords));
            // Untimed blocks, each followed by a look at the voices, back to the release.
            std::size_t at = i;
            int untimed = 0;
            while (at >= 2 && journal[at - 1] == "fluid_synth_get_active_voice_count synth2" &&
                   journal[at - 2] == "fluid_synth_process synth2 64 x1") {
                at -= 2;
                ++untimed;
            }
            EXPECT_GE(untimed, 1);
            ASSERT_GE(at, 1u);
            EXPECT_EQ(journal[at - 1], RELEASE.back());
            EXPECT_TRUE(chords == 0 || notes == 1024) << notes << " notes";
            ++chords;
            notes = 0;
            keys.assign(16, {});
        }
        ++notes;
        EXPECT_LE(key, 127) << line;
        EXPECT_TRUE(channel == 9 || keys[channel].insert(key).second) << "struck again: " << line;
    }
    EXPECT_GE(chords, 2);
    const Lines tail(journal.end() - static_cast<long>(RELEASE.size()), journal.end());
    EXPECT_EQ(tail, RELEASE);

    start_for_trials("fail_process:1");
    EXPECT_THROW(runner->offline_median_percent(64, 360), std::runtime_error);
}

TEST_F(TrialOverFakeTest, ARenderFailureEndsTheTrialBeforeAnyDriver) {
    start_for_trials("fail_process:60");
    try {
        runner->run(64, 8, diagnostic::Stage::buffer, 0.05);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SoundFont audio rendering failed.");
    }
    for (const std::string& line : fake.journal()) {
        EXPECT_FALSE(starts_with(line, "new_fluid_audio_driver2")) << line;
    }
}

// The live driver's last callback may still run inside its deletion (the stand-in makes one
// there): the driver must go before the trial's recorder does, and the engine's message is
// what ends the run.
TEST_F(TrialOverFakeTest, ARefusedSendWithTheDriverOpenDeletesItFirst) {
    start_for_trials("refuse_send:3");
    try {
        runner->run(64, 8, diagnostic::Stage::buffer, 0.05);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FluidSynth schedule failed: noteon 2 36 96");
    }
    EXPECT_EQ(engine->audio_driver(), nullptr);
    Lines offline, live;
    split(offline, live);
    const auto refused = std::find_if(live.begin(), live.end(), [](const std::string& line) {
        return line.find(" REFUSED") != std::string::npos;
    });
    ASSERT_NE(refused, live.end());
    // The refused event is deleted, the driver's last callback renders, the driver goes.
    ASSERT_EQ(live.end() - refused, 4);
    EXPECT_TRUE(starts_with(refused[1], "delete_fluid_event")) << refused[1];
    EXPECT_EQ(refused[2], "fluid_synth_process synth2 64 x1");
    EXPECT_EQ(refused[3], "delete_fluid_audio_driver driver1");
}

TEST_F(TrialOverFakeTest, ADriverThatDoesNotOpenFailsOnlyItsTrial) {
    start_for_trials("null:driver");
    const diagnostic::TrialRecord record = runner->run(64, 8, diagnostic::Stage::buffer, 0.05);
    EXPECT_FALSE(record.driver_open);
    EXPECT_FALSE(record.passed);
    EXPECT_EQ(record.callbacks, 0);
}

// The headroom stage measures on synthesizers of its own, with no output named; what plays
// after it (the delay) plays on the check's output. So the stage ends with the chain loaded for
// the output again, the trials' size and the workload set up, and no driver.
TEST_F(TrialOverFakeTest, TheHeadroomStageLeavesTheEngineLoadedForTheOutput) {
    start_for_trials();
    runner.reset();
    // A few blocks a count: the stand-in renders at no load, so every count is measured.
    constexpr TrialTimings BRIEF{0.002, 0.001, 0.0, 0.001};
    fake.configure("");
    ASSERT_TRUE(diagnostic::run_headroom_stage(*engine, BRIEF, 256).has_value());
    const Lines journal = fake.journal();
    const auto last_settings = std::find_if(journal.rbegin(), journal.rend(), [](const auto& l) {
        return starts_with(l, "new_fluid_settings");
    });
    ASSERT_NE(last_settings, journal.rend());
    const Lines last_load(last_settings.base() - 1, journal.end());
    const auto has = [&](const std::string& prefix) {
        return std::any_of(last_load.begin(), last_load.end(),
                           [&](const std::string& l) { return starts_with(l, prefix); });
    };
    const auto mentions = [&](const std::string& words) {
        return std::any_of(last_load.begin(), last_load.end(), [&](const std::string& l) {
            return l.find(words) != std::string::npos;
        });
    };
    EXPECT_TRUE(mentions(std::string(audio_driver_choice().device_setting) + " No Such Output"));
    EXPECT_FALSE(mentions("synth.midi-channels"));
    EXPECT_FALSE(mentions("audio.realtime-prio"));
    EXPECT_TRUE(mentions("synth.polyphony 4096"));
    EXPECT_TRUE(has("fluid_synth_set_gain"));
    EXPECT_FALSE(has("new_fluid_audio_driver"));
    EXPECT_EQ(engine->audio_driver(), nullptr);
}

} // namespace
} // namespace fluid_engine::testing
