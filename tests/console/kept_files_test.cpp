// Every file the program writes goes through one writer, whole or not at all. A table over the
// writers (the writer itself, the --json and saved texts, the last report, a history entry,
// the charts) and the disks that make a write fail (a full one, a read-only one, a folder that
// is missing): the old file stays byte for byte, no part or temporary file is left, and the
// system's reason comes back. Then the runs themselves on a full disk: the check, the series
// and the soak say "The report could not be kept: No space left on device" and end with 1.
// The disks are real tmpfs mounts in the test's own mount namespace.

#include "console_program.h"
#include "diagnostic_records/json_text.h"
#include "platform/whole_file.h"
#include "tests/support/program_root.h"
#include "tests/support/small_disk.h"
#include "veltric/console/history.h"
#include "veltric/last_report.h"
#include "veltric_core/report_files.h"
#include "veltric_visual/chart_file.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRectF>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace console_test;
using test_support::SmallDisk;

// Every file below `folder` with its bytes: what a failed write must leave as it found.
std::map<fs::path, std::string> files_below(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().filename() != ".filler") {
            files[fs::relative(it->path(), folder)] = read_file(it->path());
        }
    }
    return files;
}

void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    write_file(file, bytes);
}

const std::string OLD = R"({"kind": "soak", "seconds_played": 12.0, "old": true})";
const std::string NEW(64 * 1024, 'x'); // more than a full disk's last page

// One of the program's writers: writes NEW as the file it keeps in `place` (the folder the
// user names, or the state folder), and says the system's reason when it cannot.
struct Writer {
    const char* name;
    // Whether it makes a missing folder itself: the state folder's writers do.
    bool makes_its_folder;
    // The file it replaces in `place`, where the table puts the old one.
    std::function<fs::path(const fs::path& place)> file;
    std::function<std::optional<std::string>(const fs::path& place)> write;
};

std::optional<std::string> reason_of(const std::function<void()>& write) {
    try {
        write();
        return std::nullopt;
    } catch (const platform::WriteError& failure) {
        return failure.reason();
    }
}

// The state folder is read from XDG_STATE_HOME at each call.
void state_in(const fs::path& place) {
    setenv("XDG_STATE_HOME", place.c_str(), 1);
}

std::optional<std::string> chart_to(const fs::path& path) {
    std::string error;
    const auto paint = [](QPainter& painter, const QRectF& area, double) {
        painter.fillRect(area, Qt::white);
    };
    if (veltric::write_chart_file(path.string(), QSize(320, 200), "chart", paint, error)) {
        return std::nullopt;
    }
    // "Could not write the chart to PATH: REASON"
    return error.substr(error.rfind(": ") + 2);
}

const Writer WRITERS[] = {
    {"the writer itself", false, [](const fs::path& place) { return place / "file.json"; },
     [](const fs::path& place) {
         return reason_of([&] { platform::write_whole_file(place / "file.json", NEW); });
     }},
    {"--json and saved texts", false, [](const fs::path& place) { return place / "report.json"; },
     [](const fs::path& place) -> std::optional<std::string> {
         std::string reason;
         if (veltric::write_text_file(place / "report.json", NEW, &reason)) {
             return std::nullopt;
         }
         return reason;
     }},
    {"last report", true, [](const fs::path& place) { return place / "veltric/last-report.json"; },
     [](const fs::path& place) {
         state_in(place);
         return veltric::keep_as_last_report(NEW);
     }},
    {"history entry", true,
     [](const fs::path& place) {
         return place / "veltric/history/20261215T064500.123456Z-4711-0a1b2c3d.json";
     },
     [](const fs::path& place) {
         state_in(place);
         return veltric::keep_check(NEW);
     }},
    {"chart (PNG)", false, [](const fs::path& place) { return place / "chart.png"; },
     [](const fs::path& place) { return chart_to(place / "chart.png"); }},
    {"chart (SVG)", false, [](const fs::path& place) { return place / "chart.svg"; },
     [](const fs::path& place) { return chart_to(place / "chart.svg"); }},
};

TEST(KeptFiles, AWriteThatFailsLeavesTheOldFileAndNothingElse) {
    for (const Writer& writer : WRITERS) {
        SCOPED_TRACE(writer.name);
        // A full disk and a read-only one, each holding the old file; a folder that is
        // missing, and one that cannot be because a file stands in its way.
        const SmallDisk full;
        const SmallDisk read_only;
        if (!full.mounted()) {
            GTEST_SKIP() << full.why();
        }
        put(writer.file(full.path()), OLD);
        full.fill();
        put(writer.file(read_only.path()), OLD);
        ASSERT_TRUE(read_only.make_read_only());
        const test_support::TempFolder other("veltric-kept-files");
        write_file(other / "a file", OLD);
        const struct {
            const char* disk;
            fs::path place;
            fs::path watched; // where nothing may change
            std::string reason;
        } cases[] = {
            {"full", full.path(), full.path(), "No space left on device"},
            {"read-only", read_only.path(), read_only.path(), "Read-only file system"},
            {"folder blocked", other / "a file" / "folder", other.path(), "Not a directory"},
            {"missing folder", other / "missing", other.path(), "No such file or directory"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.disk);
            const std::map<fs::path, std::string> before = files_below(c.watched);
            if (c.place == other / "missing" && writer.makes_its_folder) {
                EXPECT_EQ(writer.write(c.place), std::nullopt);
                EXPECT_EQ(files_below(c.watched).size(), before.size() + 1);
                continue;
            }
            EXPECT_EQ(writer.write(c.place), c.reason);
            EXPECT_EQ(files_below(c.watched), before);
        }
    }
}

TEST(KeptFiles, AWriteReplacesTheFileWholeKeepingItsPermissionsAndLinks) {
    const test_support::TempFolder folder("veltric-kept-files");
    const fs::path file = folder / "report.json";
    write_file(file, OLD);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    platform::write_whole_file(file, NEW);
    EXPECT_EQ(read_file(file), NEW);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A link stays a link; the file it names takes the new bytes.
    const fs::path link = folder / "link.json";
    fs::create_symlink(file, link);
    platform::write_whole_file(link, OLD);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(file), OLD);
    // What cannot be replaced is written as it is.
    EXPECT_NO_THROW(platform::write_whole_file("/dev/null", NEW));
    EXPECT_EQ(files_below(folder).size(), 1u);
}

// The runs of the real program on a full disk: the check and the series (whose worker fails at
// once on a SoundFont that cannot be loaded, and still leaves a report to keep) and a 10 s
// soak.
TEST(KeptFiles, ARunThatCannotKeepItsReportSaysSoAndEndsWithOne) {
    const SmallDisk full;
    if (!full.mounted()) {
        GTEST_SKIP() << full.why();
    }
    const fs::path last = full.path() / "veltric/last-report.json";
    const fs::path json = full.path() / "soak.json";
    put(last, OLD);
    put(json, OLD);
    full.fill();
    const std::map<fs::path, std::string> before = files_below(full.path());

    const test_support::ProgramRoot broken("veltric-kept-files");
    broken.spoil_soundfont();
    const test_support::ProgramRoot root("veltric-kept-files");
    const std::string not_kept = "The report could not be kept: No space left on device\n";
    // Written, while the history cannot keep it: the run says so and ends with 1 all the same,
    // also when it had no glitch.
    const test_support::TempFolder elsewhere("veltric-kept-files");
    const fs::path written = elsewhere / "soak.json";
    const struct {
        const char* name;
        const test_support::ProgramRoot& root;
        std::vector<std::string> args;
        std::string said; // on the error stream
    } runs[] = {
        {"check", broken, {"--console"}, not_kept},
        {"series", broken, {"--console", "--repeat", "2"}, not_kept},
        {"soak", root, {"--console", "--soak", "10s", "--notes", "8"}, not_kept},
        {"soak --json",
         root,
         {"--console", "--soak", "10s", "--notes", "8", "--json", json.string()},
         "veltric: could not write the JSON report to " + json.string() +
             ": No space left on device\n"},
        {"soak --json elsewhere",
         root,
         {"--console", "--soak", "10s", "--notes", "8", "--json", written.string()},
         not_kept},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> argv = {run.root.program()};
        argv.insert(argv.end(), run.args.begin(), run.args.end());
        const Finished done = test_support::run_program(
            argv, {{"TMPDIR", run.root.tmp().string()}, {"XDG_STATE_HOME", full.path().string()}});
        EXPECT_EQ(done.status, 1) << done.out << done.err;
        EXPECT_NE(done.err.find(run.said), std::string::npos) << done.err;
        // The history could not keep it either, and says so too.
        EXPECT_NE(done.err.find(not_kept), std::string::npos) << done.err;
        EXPECT_EQ(done.out.find("is kept"), std::string::npos) << done.out;
        EXPECT_EQ(files_below(full.path()), before);
        EXPECT_TRUE(leftover_run_dirs(run.root.tmp()).empty());
    }
    const diagnostic::Json report = diagnostic::Json::parse(read_file(written), nullptr, false);
    EXPECT_EQ(report.value("kind", ""), "soak") << read_file(written);
}

} // namespace
