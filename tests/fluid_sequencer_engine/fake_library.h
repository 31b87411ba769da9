#pragma once
// Drives the stand-in synthesizer library (fake_fluidsynth.cpp) from a test: the engine loads
// it through load_api like the real one, and the test reaches its control entry points
// through a binding of its own over the same loaded image.

#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fluid_engine::testing {

class FakeLibrary {
public:
    explicit FakeLibrary(const std::filesystem::path& path = FAKE_FLUIDSYNTH)
        : api_(load_api(path)),
          configure_(bind_entry_point<void(const char*)>(*api_, "fake_fluid_configure")),
          journal_(bind_entry_point<const char*()>(*api_, "fake_fluid_journal")),
          live_(bind_entry_point<int()>(*api_, "fake_fluid_live_objects")),
          holding_(bind_entry_point<int()>(*api_, "fake_fluid_holding")),
          let_go_(bind_entry_point<void()>(*api_, "fake_fluid_let_go")) {}

    // Replaces every failure switch and empties the journal.
    void configure(const std::string& switches) { configure_(switches.c_str()); }

    std::vector<std::string> journal() const {
        std::vector<std::string> lines;
        std::istringstream in(journal_());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    int live_objects() const { return live_(); }

    // Whether a call held by "hold_noteon" waits in the library, and its release; any thread.
    bool holding() const { return holding_() != 0; }
    void let_go() const { let_go_(); }

private:
    FluidApiPtr api_;
    void (*configure_)(const char*);
    const char* (*journal_)();
    int (*live_)();
    int (*holding_)();
    void (*let_go_)();
};

// An engine whose library is the stand-in and whose SoundFont is a file that exists.
class FakeEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundfont = dir / "test.sf2";
        std::ofstream(soundfont) << "not read by the stand-in";
        engine =
            std::make_unique<FluidSequencerEngine>(dir, dir / "none", dir / "none", dir / "none",
                                                   std::vector<int>{64, 128, 256, 512, 1024});
        engine->set_library(FAKE_FLUIDSYNTH);
        engine->set_soundfont(soundfont);
        engine->set_audio_device("No Such Output");
        baseline = fake.live_objects();
    }

    void TearDown() override {
        if (engine) {
            engine->stop();
        }
        EXPECT_EQ(fake.live_objects(), baseline) << "library objects left behind";
    }

    // Starts with the given failure switches; the journal then holds only what follows.
    void start_running(const std::string& switches = "") {
        fake.configure(switches);
        ASSERT_TRUE(engine->start());
        fake.configure(switches);
    }

    FakeLibrary fake;
    const test_support::TempFolder dir{"veltric-engine-fake"};
    std::filesystem::path soundfont;
    std::unique_ptr<FluidSequencerEngine> engine;
    int baseline = 0;
};

} // namespace fluid_engine::testing
