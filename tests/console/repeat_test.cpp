// Series of checks (`--console --repeat N`) through the real executable, with a SoundFont that
// cannot be loaded so that each run ends within a second: a line per run, the summary, the
// exit status, every run in the history under one series, and Ctrl-C in the middle ending the
// whole series with the finished runs kept and nothing left running or on disk.

#include "console_program.h"
#include "tests/support/program_root.h"
#include "veltric/console/history.h"
#include "veltric_core/series_summary.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace console_test;
using test_support::worker_in;
using Clock = std::chrono::steady_clock;

// The program's own folder, and the run's state folder inside it.
class PrivateRoot : public test_support::ProgramRoot {
public:
    PrivateRoot() : ProgramRoot("veltric-console-root") { spoil_soundfont(); }
    fs::path history() const { return *this / "state/veltric/history"; }
    std::map<std::string, std::string> env() const {
        return {{"TMPDIR", tmp().string()}, {"XDG_STATE_HOME", (*this / "state").string()}};
    }
};

std::vector<veltric::HistoryEntry> history_of(const PrivateRoot& root) {
    std::vector<std::string> warnings;
    auto entries = veltric::read_history(warnings, root.history());
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    return entries;
}

// The runs of one series, newest first: one id, numbered down from `finished`.
void expect_one_series(const std::vector<veltric::HistoryEntry>& entries, int finished, int runs) {
    ASSERT_EQ(static_cast<int>(entries.size()), finished);
    for (int i = 0; i < finished; ++i) {
        ASSERT_TRUE(entries[i].series) << entries[i].file;
        EXPECT_EQ(entries[i].series->id, entries[0].series->id);
        EXPECT_EQ(entries[i].series->run, finished - i);
        EXPECT_EQ(entries[i].series->runs, runs);
        EXPECT_FALSE(entries[i].report);
    }
}

// The lines of the finished runs, oldest first, from what the history kept of them.
std::string run_lines(const std::vector<veltric::HistoryEntry>& entries, int runs) {
    std::string lines;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        lines +=
            veltric::run_result_line(entry->series->run, runs, std::nullopt, entry->error) + "\n";
    }
    return lines;
}

TEST(Repeat, EveryRunIsALineAndTheSeriesIsSummedUp) {
    const PrivateRoot root;
    const Finished run =
        test_support::run_program({root.program(), "--console", "--repeat", "3"}, root.env());

    EXPECT_EQ(run.status, 1) << run.err;
    const auto entries = history_of(root);
    expect_one_series(entries, 3, 3);
    ASSERT_TRUE(entries[0].error && !entries[0].error->empty());
    EXPECT_EQ(run.out, run_lines(entries, 3) + "\n" +
                           veltric::series_summary_text(veltric::summarize_series(
                               {std::nullopt, std::nullopt, std::nullopt})));
    // The last run is also the last report, as after a single check.
    EXPECT_EQ(read_file(root.history().parent_path() / "last-report.json"),
              read_file(entries[0].file));
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(Repeat, CtrlCEndsTheWholeSeriesAndKeepsTheFinishedRuns) {
    const PrivateRoot root;
    ChildProgram series({root.program(), "--console", "--repeat", "10"}, root.env());
    // Once a run has been kept, at the next worker: a run under way.
    const auto give_up = Clock::now() + std::chrono::minutes(2);
    bool kept = false;
    std::optional<pid_t> worker;
    while (!worker && Clock::now() < give_up) {
        kept = kept || (fs::exists(root.history()) && !fs::is_empty(root.history()));
        worker = kept ? worker_in(root.tmp()) : std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(worker) << series.output() << series.errors();

    kill(-series.pid(), SIGINT);
    const std::optional<Finished> ended = series.wait_for(std::chrono::minutes(2));
    ASSERT_TRUE(ended) << "the series did not end";
    EXPECT_EQ(ended->status, 130) << ended->out << ended->err;
    const auto entries = history_of(root);
    ASSERT_FALSE(entries.empty());
    ASSERT_LT(entries.size(), 10u) << ended->out;
    expect_one_series(entries, static_cast<int>(entries.size()), 10);
    EXPECT_EQ(ended->out, run_lines(entries, 10) +
                              "Test cancelled. No settings were changed.\n"
                              "The finished runs are kept in the history: " +
                              root.program() + " --history\n");
    EXPECT_TRUE(processes_mentioning(root.tmp().string()).empty());
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

} // namespace
