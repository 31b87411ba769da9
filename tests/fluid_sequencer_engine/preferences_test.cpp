// The three preference files the engine's constructor reads, the defaults they leave, and
// where the library and the driver the engine opens come from on each platform.

#include "fluid_sequencer_engine/engine_platform.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fluid_engine {
namespace {

namespace fs = std::filesystem;

// Passed to each engine in these tests as the period sizes a buffer preference may name. The
// buffer cases depend on its contents: 64, 512 and 1024 are accepted because they are listed, and
// 100 is refused because it is not.
const std::vector<int> SIZES = {64, 128, 256, 512, 1024};

class PreferenceFiles : public ::testing::Test {
protected:
    // Binary mode keeps the bytes as given on every platform, so line endings, a byte order mark
    // and broken UTF-8 reach the engine unchanged. The temporary stream closes at the end of its
    // statement, so the content is on disk before the path is returned. Writing the same name
    // again replaces the old content, which lets the loops below reuse one file name.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Preferences are read during construction, so their files must be written before this call;
    // the tests do that by calling write inside the argument list.
    FluidSequencerEngine engine_with(const fs::path& soundfont, const fs::path& output,
                                     const fs::path& buffer) {
        return FluidSequencerEngine(dir / "root", soundfont, output, buffer, SIZES);
    }

    const test_support::TempFolder dir{"veltric-engine-prefs"};
};

TEST_F(PreferenceFiles, DefaultsWithoutAnyFile) {
    // None of the three preference paths is ever created, nor is anything below the root, so the
    // SoundFont and library paths checked here are reported without those files existing.
    FluidSequencerEngine engine(dir / "root", dir / "none1", dir / "none2", dir / "none3", SIZES);
    EXPECT_EQ(engine.period_size(), 256);
    EXPECT_EQ(engine.periods(), 4);
    EXPECT_EQ(engine.audio_device(), "Speakers (Realtek(R) Audio)");
    EXPECT_EQ(engine.soundfont(), dir / "root" / "runtime" / "GeneralUser-GS.sf2");
    // Built from the platform's own functions so that the check holds on each platform; their
    // literal values are checked in the EnginePlatform test.
    EXPECT_EQ(engine.library_path(), library_directory(dir / "root") / library_file_name());
    EXPECT_EQ(engine.sfid(), -1);
    EXPECT_FALSE(engine.api());
    EXPECT_FALSE(engine.running());
    EXPECT_FALSE(engine.synthesis_cores().has_value());
    // A stopped engine answers without touching any library.
    EXPECT_TRUE(engine.diagnostics().empty());
    EXPECT_EQ(engine.now_ms(), 0);
}

// Numbers are truncated, so 512.7 gives 512 and 2.99 gives 2, which is still an accepted period
// count. Text must hold a whole number, with outer spaces and a plus sign allowed: "+64" passes
// and "128.0" does not. One bad half discards both: 128 with 9 periods leaves 256 and 4, not 128
// and 4.
TEST_F(PreferenceFiles, BufferPreferenceIsTakenOnlyAsAWholeValidPair) {
    const struct {
        const char* text;
        int period_size;
        int periods;
    } cases[] = {
        {R"({"period_size": 512, "periods": 3})", 512, 3},
        {R"({"period_size": 512.7, "periods": "3"})", 512, 3},
        {R"({"periods": " 8 ", "period_size": "+64", "other": [1]})", 64, 8},
        {R"({"period_size": 1024, "periods": 2.99})", 1024, 2},
        {R"({"period_size": 128, "periods": 9})", 256, 4},
        {R"({"period_size": 100, "periods": 4})", 256, 4},
        {R"({"period_size": 128, "periods": 1})", 256, 4},
        {R"({"period_size": 128})", 256, 4},
        {R"({"period_size": "128.0", "periods": 4})", 256, 4},
        {R"({"period_size": true, "periods": 4})", 256, 4},
        {R"({"period_size": null, "periods": 4})", 256, 4},
        {R"({"period_size": 1e400, "periods": 4})", 256, 4},
        {R"({"period_size": "99999999999999999999999", "periods": 4})", 256, 4},
        {R"([128, 4])", 256, 4},
        {R"({"period_size": 128, "periods": 4)", 256, 4},
        {"\xEF\xBB\xBF{\"period_size\": 128, \"periods\": 4}", 256, 4},
        {"{\"period_size\": 128, \"periods\": 4, \"x\": \"\xff\"}", 256, 4},
        {"", 256, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto engine = engine_with(dir / "none", dir / "none", write("buffer.json", c.text));
        EXPECT_EQ(engine.period_size(), c.period_size);
        EXPECT_EQ(engine.periods(), c.periods);
    }
}

TEST_F(PreferenceFiles, SoundFontPreferenceNeedsAnExistingSf2Name) {
    // The files with refused names exist too, so their cases fail on the name and not on absence.
    // A name that is only ".sf2" has no extension for std::filesystem, while "..hidden.sf2" has
    // one. The upper-case suffix shows that case is ignored.
    write("Piano.SF2", "x");
    write("Piano.sf3", "x");
    write(".sf2", "x");
    write("..hidden.sf2", "x");
    // The preference is UTF-8 text; the file's name is not ASCII.
    const fs::path accented = dir.path() / fs::path(u8"Fl\u00fcgel.sf2");
    // Opened through the path itself, because write takes a narrow name, whose encoding depends on
    // the platform.
    std::ofstream(accented, std::ios::binary) << "x";
    // Gives UTF-8 whatever encoding the platform uses for paths. Its char8_t characters do not
    // convert to std::string, hence the copy by iterators in the table.
    const std::u8string accented_text = accented.u8string();
    // Built by length, since appending a "\0" literal would stop at its terminator and add
    // nothing.
    const std::string nul(1, '\0');
    const struct {
        std::string text;
        fs::path taken; // empty: the default stays
    } cases[] = {
        {(dir / "Piano.SF2").string(), dir / "Piano.SF2"},
        {"  \t" + (dir / "Piano.SF2").string() + "\r\n", dir / "Piano.SF2"},
        {(dir / "..hidden.sf2").string(), dir / "..hidden.sf2"},
        {std::string(accented_text.begin(), accented_text.end()), accented},
        {(dir / "Piano.sf3").string(), {}},
        {(dir / ".sf2").string(), {}},
        {(dir / "Absent.sf2").string(), {}},
        {"   ", {}},
        // Up to the NUL the text names something that exists, and the whole a SoundFont.
        {dir.path().string() + nul + "/Absent.sf2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto engine = engine_with(write("soundfont.txt", c.text), dir / "none", dir / "none");
        EXPECT_EQ(engine.soundfont(),
                  c.taken.empty() ? dir / "root" / "runtime" / "GeneralUser-GS.sf2" : c.taken);
    }
}

TEST_F(PreferenceFiles, RelativeSoundFontPathStaysRelative) {
    write("Rel.sf2", "x");
    const fs::path before = fs::current_path();
    // The existence check resolves a relative name against the process's current directory, so the
    // engine has to be built while this folder is current. The old directory is restored before
    // the expectation, which shows that the name was stored as written and not made absolute.
    fs::current_path(dir.path());
    const auto engine = engine_with(write("soundfont.txt", "Rel.sf2\n"), "none", "none");
    fs::current_path(before);
    EXPECT_EQ(engine.soundfont(), fs::path("Rel.sf2"));
}

TEST_F(PreferenceFiles, OutputPreferenceIsTheTrimmedTextWhenAnyIsLeft) {
    const struct {
        // A std::string keeps the embedded NUL. The explicit length of 13 counts "Desk", the NUL
        // and "Speakers": 4 + 1 + 8.
        std::string text;
        const char* device;
    } cases[] = {
        {"  Headphones (USB Audio)\n", "Headphones (USB Audio)"},
        {"\u00a0Caf\u00e9 Speakers\u3000", "Caf\u00e9 Speakers"},
        {" \t\r\n ", "Speakers (Realtek(R) Audio)"},
        {"bad \xc3\x28 utf8", "Speakers (Realtek(R) Audio)"},
        // The library would open "Desk", a device the file does not name.
        {std::string("Desk\0Speakers", 13), "Speakers (Realtek(R) Audio)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto engine = engine_with(dir / "none", write("output.txt", c.text), dir / "none");
        EXPECT_EQ(engine.audio_device(), c.device);
    }
}

TEST_F(PreferenceFiles, EachFileIsIndependentOfABadNeighbour) {
    write("Piano.sf2", "x");
    const auto engine = engine_with(write("soundfont.txt", (dir / "Piano.sf2").string()),
                                    write("output.txt", "Desk"), write("buffer.json", "not json"));
    EXPECT_EQ(engine.soundfont(), dir / "Piano.sf2");
    EXPECT_EQ(engine.audio_device(), "Desk");
    EXPECT_EQ(engine.period_size(), 256);
    // A directory where a file is expected is unreadable content, not a crash.
    const auto from_dirs = engine_with(dir, dir, dir);
    EXPECT_EQ(from_dirs.audio_device(), "Speakers (Realtek(R) Audio)");
}

// Where each platform's library lives and which driver it opens, word for word; the row of
// the platform this test was built for is checked (the Windows row by the cross-built test
// under wine).
TEST(EnginePlatform, LibraryAndDriverAreThePlatformsOwn) {
    const struct {
        std::string_view platform;
        fs::path directory; // below the resource root
        const char* library;
        const char* driver;
        const char* device_setting;
        const char* failure;
    } rows[] = {
        {"windows",
         fs::path("runtime") / "fluidsynth" / "fluidsynth-v2.6.0-win10-x64-cpp11" / "bin",
         "libfluidsynth-3.dll", "wasapi", "audio.wasapi.device",
         "FluidSynth WASAPI driver creation failed"},
        {"linux", fs::path("runtime") / "fluidsynth", "libfluidsynth.so.3", "pulseaudio",
         "audio.pulseaudio.device", "FluidSynth PulseAudio driver creation failed"},
    };
    const auto row = std::find_if(std::begin(rows), std::end(rows), [](const auto& r) {
        return r.platform == VELTRIC_TARGET_PLATFORM;
    });
    // Must be an assertion that ends the test, because the lines below dereference row.
    ASSERT_NE(row, std::end(rows)) << "no row for " << VELTRIC_TARGET_PLATFORM;
    EXPECT_EQ(library_directory("root"), fs::path("root") / row->directory);
    // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(library_file_name(), row->library);
    EXPECT_STREQ(audio_driver_choice().driver, row->driver);
    EXPECT_STREQ(audio_driver_choice().device_setting, row->device_setting);
    EXPECT_STREQ(audio_driver_choice().failure, row->failure);
}

} // namespace
} // namespace fluid_engine
