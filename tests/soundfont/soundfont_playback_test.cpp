// The generated SoundFont in the real FluidSynth, opened and bound the way the engine does:
// every preset sounds four voices per note on every key it covers, the workload's chords
// make 4 voices per note and stay below the 4096-voice limit, and damaged copies are
// refused without harm.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fluid_sequencer_engine/fluid_api.h"
#include "sf2_reader.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace fluid_engine;

constexpr const char* LIBRARY = VELTRIC_BUILD_ROOT "/runtime/fluidsynth/libfluidsynth.so.3";
constexpr int FRAMES = 64;
constexpr int VELOCITY = 96;
constexpr int VOICE_LIMIT = 4096;

// The workload's channels and their presets, in its channel order.
struct Part {
    int channel, bank, program;
};
constexpr std::array<Part, 8> PARTS{{{0, 0, 0},
                                     {1, 0, 48},
                                     {2, 0, 16},
                                     {3, 0, 89},
                                     {8, 0, 33},
                                     {9, 128, 0},
                                     {11, 0, 24},
                                     {12, 0, 61}}};
constexpr int DRUM_CHANNEL = 9;

template <class T> struct Destroy {
    void (*destroy)(T*);
    void operator()(T* object) const { destroy(object); }
};

class SoundFontPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        api_ = load_api(LIBRARY);
        process_ = bind_entry_point<fluid_synth_process_fn>(*api_, "fluid_synth_process");
        voices_ = bind_entry_point<fluid_synth_get_active_voice_count_fn>(
            *api_, "fluid_synth_get_active_voice_count");
        settings_ = {api_->new_fluid_settings(), {api_->delete_fluid_settings}};
        ASSERT_NE(settings_, nullptr);
        api_->fluid_settings_setint(settings_.get(), "synth.polyphony", VOICE_LIMIT);
        api_->fluid_settings_setnum(settings_.get(), "synth.sample-rate", 44100.0);
        synth_ = {api_->new_fluid_synth(settings_.get()), {api_->delete_fluid_synth}};
        ASSERT_NE(synth_, nullptr);
    }

    int load(const std::string& path) {
        return api_->fluid_synth_sfload(synth_.get(), path.c_str(), 1);
    }

    // Selects every workload preset on its channel, as the workload set-up does.
    void select_parts(int font) {
        for (const Part& part : PARTS) {
            ASSERT_EQ(api_->fluid_synth_program_select(synth_.get(), part.channel, font, part.bank,
                                                       part.program),
                      FLUID_OK)
                << "bank " << part.bank << " program " << part.program;
        }
    }

    // Renders `blocks` blocks of FRAMES stereo frames; returns the loudest sample.
    float render(int blocks = 1) {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            std::fill(left_.begin(), left_.end(), 0.0f);
            std::fill(right_.begin(), right_.end(), 0.0f);
            std::array<float*, 2> buffers{left_.data(), right_.data()};
            EXPECT_EQ(process_(synth_.get(), FRAMES, 2, buffers.data(), 2, buffers.data()), 0);
            for (int i = 0; i < FRAMES; ++i) {
                peak = std::max({peak, std::abs(left_[i]), std::abs(right_[i])});
            }
        }
        return peak;
    }

    int voices() { return voices_(synth_.get()); }

    void note(int channel, int key) {
        ASSERT_EQ(api_->fluid_synth_noteon(synth_.get(), channel, key, VELOCITY), FLUID_OK);
    }

    // All Sound Off on every workload channel.
    void silence() {
        for (const Part& part : PARTS) {
            api_->fluid_synth_cc(synth_.get(), part.channel, 120, 0);
        }
    }

    // The workload's chord: N div 8 notes per channel.
    void strike(int notes, int phase) {
        for (const Part& part : PARTS) {
            for (int i = 0; i < notes / 8; ++i) {
                note(part.channel, part.channel == DRUM_CHANNEL ? 36 + i % 44 : 36 + 2 * i + phase);
            }
        }
    }

    FluidApiPtr api_;
    fluid_synth_process_fn* process_ = nullptr;
    fluid_synth_get_active_voice_count_fn* voices_ = nullptr;
    std::unique_ptr<fluid_settings_t, Destroy<fluid_settings_t>> settings_{nullptr, {nullptr}};
    std::unique_ptr<fluid_synth_t, Destroy<fluid_synth_t>> synth_{nullptr, {nullptr}};
    std::array<float, FRAMES> left_{}, right_{};
};

// Each preset on its workload channel: every key it covers starts exactly four voices
// (no key range gap or overlap in any layer), keys outside the drum kit start none, and a
// note is audible.
TEST_F(SoundFontPlayback, EveryPresetStartsFourVoicesPerNoteOnEveryKey) {
    const int font = load(VELTRIC_TEST_SOUNDFONT);
    ASSERT_GE(font, 0);
    select_parts(font);
    for (const Part& part : PARTS) {
        const bool drums = part.channel == DRUM_CHANNEL;
        for (int key = 0; key < 128; ++key) {
            note(part.channel, key);
            render();
            const int expected = !drums || (key >= 35 && key <= 81) ? 4 : 0;
            EXPECT_EQ(voices(), expected) << "program " << part.program << " key " << key;
            api_->fluid_synth_cc(synth_.get(), part.channel, 120, 0);
            render();
            ASSERT_EQ(voices(), 0);
        }
        note(part.channel, drums ? 38 : 60);
        EXPECT_GT(render(64), 0.01f) << "program " << part.program << " is silent";
        api_->fluid_synth_cc(synth_.get(), part.channel, 120, 0);
        render();
    }
}

TEST_F(SoundFontPlayback, WorkloadChordOf32NotesStarts128Voices) {
    const int font = load(VELTRIC_TEST_SOUNDFONT);
    ASSERT_GE(font, 0);
    select_parts(font);
    strike(32, 0);
    render();
    EXPECT_EQ(voices(), 128);
}

// The offline phase at 64 frames with 256 notes: release and re-strike every 200 blocks
// with phases 1, 2, 0, ... The voices stopped by All Sound Off linger for their release,
// so the peak is above 1024 but must stay well below the limit, or a polyphony trial
// would fail because of the SoundFont rather than the computer.
TEST_F(SoundFontPlayback, OfflineWorkloadOf256NotesPeaksBelowVoiceLimit) {
    const int font = load(VELTRIC_TEST_SOUNDFONT);
    ASSERT_GE(font, 0);
    select_parts(font);
    silence();
    strike(256, 0);
    int peak = voices();
    for (int block = 1; block <= 1200; ++block) {
        render();
        peak = std::max(peak, voices());
        if (block % 200 == 0) {
            silence();
            strike(256, (block / 200) % 3);
            peak = std::max(peak, voices());
        }
    }
    EXPECT_GE(peak, 1024);
    EXPECT_LT(peak, VOICE_LIMIT);
}

// Damaged copies of the file: the loader refuses each with a negative id, and the
// synthesizer still loads the intact file afterwards.
TEST_F(SoundFontPlayback, TruncatedOrCorruptedCopiesAreRefused) {
    const std::string good = test_support::read_file(VELTRIC_TEST_SOUNDFONT);
    const sf2_test::SoundFont parsed = sf2_test::parse(VELTRIC_TEST_SOUNDFONT);
    const std::size_t pdta = parsed.chunks.at("pdta").first;
    const std::size_t shdr = parsed.chunks.at("shdr").first;
    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::vector<Damage> damages{
        {"cut in the sample data", good.substr(0, good.size() / 2)},
        {"cut in the sample headers", good.substr(0, shdr + 100)},
        {"form type overwritten", good},
        {"preset data overwritten", good},
    };
    damages[2].bytes.replace(8, 4, "XXXX");
    damages[3].bytes.replace(pdta, 256, std::string(256, '\xff'));

    test_support::TempFolder folder("veltric-sf-damage");
    for (const Damage& damage : damages) {
        const auto path = folder / "damaged.sf2";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.bytes;
        EXPECT_LT(load(path.string()), 0) << damage.what;
    }
    EXPECT_GE(load(VELTRIC_TEST_SOUNDFONT), 0);
}

} // namespace
