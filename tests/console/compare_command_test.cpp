// `veltric --compare` through the real executable, on a history in a private state folder:
// which checks each operand picks, the table and the conclusion it prints, usage errors that
// name what is wrong, and a damaged history file that only costs a warning.

#include "diagnostic_records/json_text.h"
#include "tests/console/console_program.h"
#include "tests/support/compare_fixtures.h"
#include "veltric/console/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace console_test;
using namespace compare_fixtures;

// Qt finds no display, so the comparison stays in the terminal even without --console.
std::map<std::string, std::string> state_in(const fs::path& dir) {
    return {{"XDG_STATE_HOME", dir.string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
}

void keep(const fs::path& dir, const Check& check,
          const std::optional<veltric::SeriesTag>& series = std::nullopt) {
    veltric::keep_in_history(diagnostic::to_log_json(report(check).to_json()), series,
                             dir / "veltric" / "history");
}

// The cells of the table line that starts with `measure` (cells stand two or more spaces
// apart); empty when there is none.
std::vector<std::string> row(const std::string& out, const std::string& measure) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(measure + "  ")) {
            std::vector<std::string> cells;
            const std::regex gap(" {2,}");
            for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end;
                 ++it) {
                cells.push_back(*it);
            }
            return cells;
        }
    }
    return {};
}

std::string conclusion(const std::string& out) {
    const auto at = out.find("Conclusion: ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(CompareCommand, PicksTheChecksAndPrintsTableAndConclusion) {
    const fs::path dir = fresh_dir("compare");
    keep(dir, GOOD);    // check 2
    keep(dir, NOTHING); // check 1, the newest
    write_file(dir / "veltric" / "history" / "20200101T000000.000000Z-1-00000000.json", "{\"tr");
    write_file(dir / "unfinished.json", R"({"error": "The audio output disappeared."})");
    const std::string worse = "Conclusion: Worse — The held capacity fell from 128 to 0 notes";
    const std::string better = "Conclusion: Better — The held capacity rose from 0 to 128 notes";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> held_row; // Held capacity: A, B
        std::string conclusion;            // the start of the line
    };
    const std::vector<Case> cases = {
        {{"--compare", "--console"}, {"128 notes", "0 notes"}, worse},
        {{"--compare"}, {"128 notes", "0 notes"}, worse},
        {{"--compare", "2", "--console"}, {"128 notes", "0 notes"}, worse},
        {{"--compare", "1", "2", "--console"}, {"0 notes", "128 notes"}, better},
        {{"--console", "--compare", "2", (dir / "unfinished.json").string()},
         {"128 notes", "—"},
         "Conclusion: No clear difference — Check B could not finish, so there is nothing to "
         "compare."},
    };
    for (const Case& c : cases) {
        const std::string name = c.args.size() > 1 ? c.args[1] : c.args[0];
        const Finished run = run_veltric(c.args, state_in(dir));
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        std::vector<std::string> held = c.held_row;
        held.insert(held.begin(), "Held capacity");
        EXPECT_EQ(row(run.out, "Held capacity"), held) << name << ":\n" << run.out;
        EXPECT_TRUE(conclusion(run.out).starts_with(c.conclusion)) << name << ":\n" << run.out;
        // The damaged file: one warning, and the compare goes on.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << ": " << run.err;
        EXPECT_NE(run.err.find("veltric: skipped "), std::string::npos) << name << ": " << run.err;
    }
}

TEST(CompareCommand, RefusesOperandsThatNameNoCheck) {
    const fs::path dir = fresh_dir("compare_usage");
    keep(dir, GOOD);
    keep(dir, NOTHING);
    const fs::path missing = dir / "missing.json";
    write_file(dir / "not-a-report.json", R"({"hello": 1})");
    // Operands that name nothing are usage errors; a file that cannot be read or holds no check
    // is not.
    const struct {
        std::vector<std::string> args;
        std::string message;
        int status;
    } cases[] = {
        {{"--compare", "7", "--console"},
         "veltric: there is no check 7 in the history; it holds 2",
         2},
        {{"--compare", "0", "1", "--console"}, "veltric: there is no check 0 in the history", 2},
        {{"--compare", missing.string(), "--console"},
         "veltric: cannot read the report file " + missing.string(),
         1},
        {{"--compare", (dir / "not-a-report.json").string(), "1", "--console"},
         "not-a-report.json does not hold a check report",
         1},
        {{"--compare", "1", "--console"}, "veltric: A and B are the same check", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Finished run = run_veltric(c.args, state_in(dir));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    const Finished empty = run_veltric({"--compare", "--console"}, state_in(fresh_dir("empty")));
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("veltric: no check has been kept yet to compare; run the check first"),
              std::string::npos)
        << empty.err;
}

TEST(CompareCommand, ASeriesIsOneSide) {
    const fs::path dir = fresh_dir("compare_series");
    keep(dir, GOOD);
    keep(dir, {.render = 70});
    const std::string id = veltric::new_series_id();
    for (int run = 1; run <= 3; ++run) {
        keep(dir, run == 2 ? GOOD : NOTHING, veltric::SeriesTag{id, run, 3});
    }
    // Checks 1 to 3 are the series, check 4 the slow single check before it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--compare", "--console"},
          std::vector<std::string>{"--compare", "4", "2", "--console"}}) {
        const Finished run = run_veltric(args, state_in(dir));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("B: Series of 3 · "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("(checks 1 to 3 of the history)"), std::string::npos) << run.out;
        EXPECT_EQ(row(run.out, "Verdict"),
                  (std::vector<std::string>{"Verdict", "Passed", "1 of 3 passed"}))
            << run.out;
    }
}

} // namespace
