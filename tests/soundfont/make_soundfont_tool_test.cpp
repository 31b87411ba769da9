// The command line of make_soundfont: refusals with exit status 2 (nothing written), a
// failing write with 1, and --ensure keeping a current file but regenerating any other.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "command_line.h"
#include "sf2_reader.h"
#include "soundfont_chunks.h"
#include "soundfont_file.h"
#include "soundfont_plan.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// The tests drive the command-line entry point in process and judge it by its exit status, its two
// captured text streams and the files it leaves in a temporary folder. One helper runs the tool
// and packs the results into this struct; the other overwrites a file, so that a test can damage
// it between two runs.
struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = soundfont::run_make_soundfont(args, out, err);
    return {status, out.str(), err.str()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before a
// following run opens the file. Truncation keeps no tail of a longer earlier version.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(MakeSoundFontTool, RefusesBadArgumentsAndImpossibleSizes) {
    TempFolder folder("veltric-sf-args");
    const std::string out = (folder / "out.sf2").string();
    // One below the limit that the generator itself reports, so the case stays on the boundary if
    // that limit moves.
    const std::string below_minimum = std::to_string(soundfont::minimum_size_mib() - 1);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--size-mib", below_minimum, "--output", out}, 2, "too small"},
        {{"--size-mib", "0", "--output", out}, 2, "too small"},
        {{"--size-mib", "-3", "--output", out}, 2, "too small"},
        {{"--size-mib", "4001", "--output", out}, 2, "too large"},
        {{"--size-mib", "12x", "--output", out}, 2, "whole number"},
        {{"--size-mib"}, 2, "unexpected argument"},
        {{"--size-mib", "4"}, 2, "--output FILE is required"},
        {{"--output", out, "--fast"}, 2, "unexpected argument \"--fast\""},
        {{"--output", out, "--help"}, 2, "unexpected argument \"--help\""},
        // The target is a folder: the sample data is written, the rename fails.
        {{"--size-mib", "2", "--output", folder.path().string()}, 1, "cannot replace"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // Neither the refused runs nor the failed one leave a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 0);
}

// Help is accepted here as the sole argument; after --output the same word is refused with status
// 2, as the table above checks.
TEST(MakeSoundFontTool, HelpAloneExplainsAndWritesNothing) {
    const Outcome outcome = run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(
        outcome.out.starts_with("usage: make_soundfont [--size-mib N] --output FILE [--ensure]\n"))
        << outcome.out;
    EXPECT_NE(outcome.out.find("--ensure"), std::string::npos);
    EXPECT_EQ(outcome.err, "");
}

TEST(MakeSoundFontTool, SmallestAcceptedSizeHoldsEveryPreset) {
    TempFolder folder("veltric-sf-min");
    const int size = soundfont::minimum_size_mib();
    const auto path = folder / "min.sf2";
    const Outcome outcome = run({"--size-mib", std::to_string(size), "--output", path.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const sf2_test::SoundFont sf = sf2_test::parse(path.string());
    // The sample data alone fills the requested size, with the headers on top: 2 MiB would be 2 <<
    // 20 = 2097152 bytes. Widening before the shift avoids int overflow from 2048 MiB up.
    EXPECT_EQ(sf.body("smpl").size(), std::size_t(size) << 20);
    EXPECT_EQ(sf.presets.size(), 8u);
}

// --ensure looks only at the generator tag, the size and the file's completeness: a
// current file is left as it is (even with a changed sample point), anything else is
// written anew.
TEST(MakeSoundFontTool, EnsureRegeneratesOnlyWhatIsNotCurrent) {
    TempFolder folder("veltric-sf-ensure");
    const auto path = folder / "reference.sf2";
    ASSERT_EQ(run({"--size-mib", "2", "--output", path.string()}).status, 0);
    // The undamaged bytes serve as the source of the damaged copies and as the expected result of
    // regenerating at size 2.
    const std::string fresh = test_support::read_file(path);
    const std::size_t tag = fresh.find(soundfont::GENERATOR_TAG);
    ASSERT_NE(tag, std::string::npos);
    const std::size_t data = sf2_test::parse(path.string()).chunks.at("smpl").first;

    struct Case {
        const char* what;
        // The damage runs when the loop calls it, not when the table is built. Rewritten files
        // start from the fresh bytes, so no damage carries over from the case before.
        std::function<void()> damage;
        int ensure_size;
        bool kept;
    };
    const Case cases[] = {
        {"current, one sample point changed",
         [&] {
             std::string bytes = fresh;
             // XOR changes the byte whatever its value was, while the tag and the file size stay
             // as they were.
             bytes[data + 1001] ^= 0x40;
             write_file(path, bytes);
         },
         2, true},
        {"missing", [&] { fs::remove(path); }, 2, false},
        {"truncated", [&] { write_file(path, fresh.substr(0, fresh.size() - 2)); }, 2, false},
        {"made by an older generator",
         [&] {
             std::string bytes = fresh;
             // Replacing one character keeps the file size, leaving the tag as the only
             // difference. This relies on the real tag not ending in 0.
             bytes[tag + std::string(soundfont::GENERATOR_TAG).size() - 1] = '0';
             write_file(path, bytes);
         },
         2, false},
        {"made for another size", [&] { write_file(path, fresh); }, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        // A missing file counts as empty here; the value is compared only for cases that expect
        // the file to be kept.
        const std::string before = fs::exists(path) ? test_support::read_file(path) : "";
        const Outcome outcome = run(
            {"--ensure", "--size-mib", std::to_string(c.ensure_size), "--output", path.string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string after = test_support::read_file(path);
        if (c.kept) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of megabytes.
            EXPECT_TRUE(after == before);
            EXPECT_NE(outcome.out.find("up to date"), std::string::npos) << outcome.out;
        } else {
            EXPECT_EQ(after.size(),
                      soundfont::file_size_of(soundfont::plan_soundfont(c.ensure_size)));
            // The baseline was made at 2 MiB, so a byte comparison is possible only for that size;
            // the 3 MiB case is checked by its planned length.
            if (c.ensure_size == 2) {
                EXPECT_TRUE(after == fresh);
            }
        }
    }
}

} // namespace
