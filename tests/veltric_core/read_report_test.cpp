// Reading a report file back, as --show-report, --compare and the window's previews do: the
// report with its members in order, and for anything else the one message each caller prints.

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "veltric_core/read_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using test_support::TempFolder;
using test_support::write_file;

TEST(ReadReport, AReportIsReadWithItsMembersInOrderUnderAnyUtf8Name) {
    const TempFolder dir;
    const std::string file = (dir / "r\u00e9sum\u00e9.json").string();
    write_file(file, R"({"tested_note_capacity": 96, "buffer": 256, "a": [1]})");
    EXPECT_EQ(veltric::read_report_file(file).dump(),
              R"({"tested_note_capacity":96,"buffer":256,"a":[1]})");
}

TEST(ReadReport, WhatIsNoReportIsSaidWithItsReason) {
    const TempFolder dir;
    const std::string folder = dir.folder("folder").string();
    const std::string name = (dir / "").string();
    write_file(dir / "not_json.json", R"({"tested_note_capacity": )");
    write_file(dir / "array.json", "[1, 2]");
    // A name that is not UTF-8 reads as U+FFFD: it names no file, not the one of those bytes.
    write_file(dir / "r\xe9.json", "{}");
    const struct {
        std::string path;
        std::string message;
        bool not_a_report; // NotAReportError: the window's usage error
    } cases[] = {
        {name + "missing.json",
         "cannot read the report file " + name + "missing.json: No such file or directory", false},
        {folder, "cannot read the report file " + folder + ": file to open is a directory", false},
        {"", "cannot read the report file : No file name specified", false},
        {name + "r\xe9.json",
         "cannot read the report file " + name + "r\ufffd.json: No such file or directory", false},
        // Opens, then fails on its first read.
        {"/proc/self/mem", "cannot read the report file /proc/self/mem: Input/output error", false},
        {name + "not_json.json",
         "the report file " + name + "not_json.json does not hold valid JSON", false},
        {name + "array.json",
         "the report file " + name + "array.json does not hold a report (a JSON object)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<std::string> message;
        bool not_a_report = false;
        try {
            veltric::read_report_file(c.path);
        } catch (const veltric::NotAReportError& error) {
            message = error.what();
            not_a_report = true;
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(not_a_report, c.not_a_report);
    }
}

} // namespace
