// The clean-up of run folders left by killed supervisors: only folders of ours, owned by the
// user, whose owner is gone.

#include "tests/support/temp_folder.h"
#include "veltric/abandoned_runs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using veltric::run_folder_owner;

// The id of a process that has just ended.
pid_t ended_pid() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(AbandonedRuns, OnlyExactRunFolderNamesTellTheirOwner) {
    struct Case {
        std::string name;
        std::int64_t owner;
    };
    const std::vector<Case> cases = {
        {"Orvalis-Diagnostic-4242-aZ09xy", 4242},
        {"Orvalis-Diagnostic-1-AAAAAA", 1},
        {"Orvalis-Diagnostic-4242-aZ09x", 0},                 // random part too short
        {"Orvalis-Diagnostic-4242-aZ09xyz", 0},               // too long
        {"Orvalis-Diagnostic-4242-aZ0.xy", 0},                // not a letter or digit
        {"Orvalis-Diagnostic-aZ09xy", 0},                     // no owner (an older form)
        {"Orvalis-Diagnostic--aZ09xy", 0},                    // empty owner
        {"Orvalis-Diagnostic-04242-aZ09xy", 0},               // never written with a leading zero
        {"Orvalis-Diagnostic-42x42-aZ09xy", 0},               // not a number
        {"Orvalis-Diagnostic-+4242-aZ09xy", 0},               // signs are not digits
        {"orvalis-diagnostic-4242-aZ09xy", 0},                // another prefix
        {"xOrvalis-Diagnostic-4242-aZ09xy", 0},               // the prefix not at the start
        {"Orvalis-Diagnostic-1234567890123456789-aZ09xy", 0}, // beyond any process id
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_folder_owner(c.name), c.owner) << c.name;
    }
    const std::string name = veltric::run_folder_template(4242);
    EXPECT_EQ(name, "Orvalis-Diagnostic-4242-XXXXXX");
    EXPECT_EQ(run_folder_owner(name), 4242);
}

TEST(AbandonedRuns, RemovesOnlyOurOwnFoldersOfEndedOwners) {
    const test_support::TempFolder temp("abandoned-runs");
    const std::string dead = std::to_string(ended_pid());
    const std::string alive = std::to_string(getppid());
    const std::string self = std::to_string(getpid());

    const fs::path abandoned = temp / ("Orvalis-Diagnostic-" + dead + "-abc123");
    fs::create_directories(abandoned / "nested");
    std::ofstream(abandoned / "progress.jsonl") << "{}\n";
    std::ofstream(abandoned / "nested" / "file") << "x";
    const fs::path second = temp / ("Orvalis-Diagnostic-" + dead + "-zzzzzz");
    fs::create_directories(second);

    std::vector<fs::path> kept = {
        temp / ("Orvalis-Diagnostic-" + alive + "-abc123"), // its owner still runs
        temp / ("Orvalis-Diagnostic-" + self + "-abc123"),  // this very process
        temp / ("Orvalis-Diagnostic-" + dead + "-abc12"),   // not our name
        temp / "Orvalis-Diagnostic-abc123",                 // no owner recorded
    };
    for (const fs::path& folder : kept) {
        fs::create_directories(folder);
    }
    // Our name on what is not a folder of ours: a plain file and a link to a folder.
    const fs::path file = temp / ("Orvalis-Diagnostic-" + dead + "-file00");
    std::ofstream(file) << "x";
    const fs::path target = temp / "target";
    fs::create_directories(target);
    std::ofstream(target / "keep") << "x";
    const fs::path link = temp / ("Orvalis-Diagnostic-" + dead + "-link00");
    fs::create_directory_symlink(target, link);
    kept.insert(kept.end(), {file, link, target / "keep"});
    // Another user's folder, where this test may make one.
    if (geteuid() == 0) {
        const fs::path foreign = temp / ("Orvalis-Diagnostic-" + dead + "-other0");
        fs::create_directories(foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        kept.push_back(foreign);
    }

    EXPECT_EQ(veltric::remove_abandoned_run_folders(temp.path()), 2);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(second));
    for (const fs::path& path : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path << " was removed";
    }
    // A place that does not exist has nothing to remove and is no error.
    EXPECT_EQ(veltric::remove_abandoned_run_folders(temp / "missing"), 0);
}

} // namespace
