// Affinity, the CPU cap and the priority against the real system, each in a forked child.

#include "base/text_file.h"
#include "child_process.h"
#include "diagnostic_core/test_profile.h"
#include "platform/affinity.h"
#include "platform/linux/cgroup_cap.h"
#include "platform/process_control.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A thread that exists before a process-wide change and waits until told to end.
class WaitingThread {
public:
    // The constructor returns only once the new thread has published its kernel id, so a caller
    // can use tid() at once and knows the thread predates whatever change it makes next.
    WaitingThread()
        : thread_([this] {
              tid_ = gettid();
              std::unique_lock lock(mutex_);
              // The predicate covers a stop set before this wait begins, as well as spurious
              // wake-ups.
              wake_.wait(lock, [this] { return stop_; });
          }) {
        // No Linux thread has id 0, so 0 can stand for "not running yet".
        while (tid_ == 0) {
            std::this_thread::yield();
        }
    }
    ~WaitingThread() {
        {
            // Setting the flag under the mutex closes the gap between the waiter's check and its
            // sleep; without the lock the notification could fall into that gap and join() would
            // hang.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    pid_t tid() const { return tid_; }

private:
    std::atomic<pid_t> tid_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // Declared last because members are built in declaration order: the thread uses the id, mutex,
    // condition variable and flag as soon as it starts, so they must exist before it.
    std::thread thread_;
};

// Asks the kernel for the mask of one thread, not of the process, and lists its processors in
// ascending order. The mask is cleared first, so a failed query yields an empty list, which
// matches no expected set here.
std::vector<int> thread_affinity(pid_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(tid, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

std::string text(const std::vector<int>& list) {
    std::string out = "[";
    for (const int each : list) {
        // The opening bracket alone has size 1, so only the first number goes without a comma: {0,
        // 3} becomes "[0, 3]" and an empty list "[]".
        out += (out.size() > 1 ? ", " : "") + std::to_string(each);
    }
    return out + "]";
}

// Takes the /proc cgroup file of a process or of a single thread, so both can be compared. The
// hierarchy found on the real system decides whether the v2 or the v1 form of the entry is looked
// up; "?" stands for no group found.
std::string cpu_group_of(const std::string& self_cgroup_file) {
    const auto content = base::read_file(self_cgroup_file).value_or("");
    const auto hierarchy = platform::cgroup::find_cpu_hierarchy({});
    return platform::cgroup::group_path_in(content, hierarchy.unified).value_or("?");
}

bool running_as_root() {
    return geteuid() == 0;
}

// Whether the machine mounts a cgroup hierarchy that can cap the processor: a v2 one offering
// the cpu controller, or a v1 one holding it with its quota file. Read from /proc/self/mounts,
// not through the lookup under test, so that a lookup that fails on such a machine fails the
// test instead of skipping it.
bool machine_has_cpu_hierarchy() {
    // Compares whole items, so "cpuset" or "cpuacct" does not pass for "cpu".
    const auto has_item = [](const std::string& list, char separator) {
        std::istringstream items(list);
        std::string item;
        while (std::getline(items, item, separator)) {
            if (item == "cpu") {
                return true;
            }
        }
        return false;
    };
    std::istringstream mounts(base::read_file("/proc/self/mounts").value_or(""));
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, dir, type, options;
        // The first four fields of a mounts line are the device, the mount point, the filesystem
        // type and the comma-separated options; a v1 mount names its controllers among the
        // options.
        fields >> device >> dir >> type >> options;
        if (type == "cgroup2") {
            std::string controllers =
                base::read_file(fs::path(dir) / "cgroup.controllers").value_or("");
            // The list ends in a newline, which would otherwise stay glued to the last name and
            // hide a "cpu" standing there.
            std::replace(controllers.begin(), controllers.end(), '\n', ' ');
            // A v2 mount without cpu does not end the search: on a hybrid machine a v1 mount on
            // another line may hold the controller.
            if (has_item(controllers, ' ')) {
                return true;
            }
        } else if (type == "cgroup" && has_item(options, ',') &&
                   fs::exists(fs::path(dir) / "cpu.cfs_quota_us")) {
            return true;
        }
    }
    return false;
}

TEST(Affinity, SingleCoreConfinesEveryThreadToTheLastProcessor) {
    // The child returns its problems as text and an empty text means success; the narrowed
    // affinity ends with the child and does not reach later tests.
    const std::string report = test_child::run([]() -> std::string {
        const std::vector<int> initial = platform::process_affinity();
        if (initial.empty()) {
            return "empty initial affinity";
        }
        const WaitingThread earlier; // started before the profile, like the engine's threads
        const auto applied = diagnostic::apply_test_profile("single_core");
        // With an initial affinity of {0, 1, 2, 3} the profile must leave {3}: the last processor
        // this process was allowed, not the last of the machine.
        const std::vector<int> expected{initial.back()};
        std::string problems;
        if (applied.profile.to_json()["original_affinity"] != diagnostic::Json(initial) ||
            applied.profile.to_json()["affinity"] != diagnostic::Json(expected)) {
            problems += "profile " + applied.profile.to_json().dump() + "; ";
        }
        // Linux keeps affinity per thread, so a change made to the calling thread alone would miss
        // this one.
        if (thread_affinity(earlier.tid()) != expected) {
            problems += "earlier thread on " + text(thread_affinity(earlier.tid())) + "; ";
        }
        std::vector<int> later;
        // A new thread inherits the mask of its creator, so this one must be confined without any
        // further call.
        std::thread([&] { later = thread_affinity(gettid()); }).join();
        if (later != expected) {
            problems += "later thread on " + text(later) + "; ";
        }
        return problems;
    });
    EXPECT_EQ(report, "");
}

TEST(Affinity, ImpossibleSetsFailWithTheSystemReason) {
    const std::string report = test_child::run([]() -> std::string {
        const auto before = platform::process_affinity();
        std::string problems;
        // An empty set leaves nothing to run on, and 4000 lies beyond the 1024 processors that a
        // cpu_set_t can name.
        for (const std::vector<int>& wanted : {std::vector<int>{}, std::vector<int>{4000}}) {
            try {
                platform::set_process_affinity(wanted);
                problems += "no failure for " + text(wanted) + "; ";
            } catch (const std::runtime_error& e) {
                if (std::string(e.what()).find("processor affinity") == std::string::npos) {
                    problems += std::string("unclear message: ") + e.what() + "; ";
                }
            }
        }
        // A refused request must leave the earlier affinity whole, not partly applied.
        if (platform::process_affinity() != before) {
            problems += "affinity changed by a failed set; ";
        }
        return problems;
    });
    EXPECT_EQ(report, "");
}

TEST(CpuCap, QuarterCoreThrottlesTheWholeWorkerAndLeavesNoGroup) {
    if (!running_as_root()) {
        GTEST_SKIP() << "creating a cgroup needs root here";
    }
    if (!machine_has_cpu_hierarchy()) {
        GTEST_SKIP() << "no cgroup hierarchy with the cpu controller is mounted";
    }
    // Throws, failing the test, when it cannot find the hierarchy the machine has.
    const platform::cgroup::Hierarchy hierarchy = platform::cgroup::find_cpu_hierarchy({});
    // Read before the fork: the child starts in this same group, so it is also where the child
    // must be once the cap is released.
    const std::string own_group = cpu_group_of("/proc/self/cgroup");
    const std::string report = test_child::run([&]() -> std::string {
        const WaitingThread earlier;
        auto applied = diagnostic::apply_test_profile("quarter_core");
        const auto& p = applied.profile.to_json();
        const int logical = p["logical_processors"];
        std::string problems;
        // The rate is a share of all logical processors together, so the expected number depends
        // on their count: a quarter of one processor is 1250 where there are two.
        if (p["cpu_rate"] != diagnostic::cpu_rate_for(0.25, logical) || p["cpu_rate_flags"] != 5 ||
            p["target_core_fraction"] != 0.25) {
            problems += "profile " + p.dump() + "; ";
        }
        const std::string group = cpu_group_of("/proc/self/cgroup");
        // getpid() runs inside the child here, so the name carries the id of the capped process
        // and not that of the test runner.
        const std::string name = "veltric-cpu-cap-" + std::to_string(getpid());
        if (group.find(name) == std::string::npos) {
            problems += "process in " + group + "; ";
        }
        // Under v1 each thread has a group of its own, so the process's entry alone would not show
        // that a thread started earlier was left outside the cap.
        const std::string thread_file =
            "/proc/self/task/" + std::to_string(earlier.tid()) + "/cgroup";
        if (cpu_group_of(thread_file) != group) {
            problems += "earlier thread in " + cpu_group_of(thread_file) + "; ";
        }

        // Burn 0.3 s of processor time: at a quarter of a processor per 100 ms period that
        // cannot happen without the kernel throttling the group. The group must first be able
        // to reach its quota: beside a busy test run its default share of two processors can
        // fall below a quarter, so the burn would pass unthrottled. The largest share keeps
        // the cap the only limit.
        const fs::path dir = hierarchy.mount / fs::path(group).relative_path();
        std::ofstream(dir / (hierarchy.unified ? "cpu.weight" : "cpu.shares"))
            << (hierarchy.unified ? "10000" : "262144");
        const double start = platform::process_cpu_seconds();
        // Volatile keeps the compiler from dropping the loop, whose result nothing uses.
        volatile double sink = 0;
        // Measured in processor time, which stands still while the group is throttled. At 25 ms
        // per 100 ms period, 0.3 s needs about 12 periods, or some 1.2 s on the clock.
        while (platform::process_cpu_seconds() - start < 0.3) {
            for (int i = 0; i < 100000; ++i) {
                sink = sink + 1.0;
            }
        }
        const auto stat = base::read_file(dir / "cpu.stat").value_or("");
        const auto at = stat.find("nr_throttled ");
        // 13 is the length of "nr_throttled " with its space, so the number starts right there. A
        // missing file or entry is caught first and counts as a problem.
        if (at == std::string::npos || std::stol(stat.substr(at + 13)) == 0) {
            problems += "never throttled: " + stat + "; ";
        }

        // Releases the cap while the child still runs, so the checks below can see the process
        // moved back. The kernel removes only a group without processes, so the move has to come
        // before the removal.
        applied.cap.reset();
        if (cpu_group_of("/proc/self/cgroup") != own_group) {
            problems += "not back in " + own_group + "; ";
        }
        if (fs::exists(dir)) {
            problems += dir.string() + " still exists; ";
        }
        return problems;
    });
    EXPECT_EQ(report, "");
    // The runner itself must not have moved: only the child was capped.
    EXPECT_EQ(cpu_group_of("/proc/self/cgroup"), own_group);
}

// FluidSynth's audio thread runs SCHED_FIFO whenever the process may: the kernel moves such a
// thread only into a group with a realtime budget, and only that budget caps it.
TEST(CpuCap, CappedProfilesTakeARealtimeThreadAlong) {
    if (!running_as_root()) {
        GTEST_SKIP() << "creating a cgroup needs root here";
    }
    for (const char* mode : {"quarter_core", "tenth_core"}) {
        SCOPED_TRACE(mode);
        const std::string report = test_child::run([mode]() -> std::string {
            const WaitingThread audio;
            const sched_param priority{10};
            // The thread becomes realtime before the profile is applied, because moving a thread
            // that is already realtime is the case under test.
            if (sched_setscheduler(audio.tid(), SCHED_FIFO, &priority) != 0) {
                return ""; // no realtime scheduling here: nothing to take along
            }
            auto applied = diagnostic::apply_test_profile(mode);
            const std::string group = cpu_group_of("/proc/self/cgroup");
            const std::string thread_file =
                "/proc/self/task/" + std::to_string(audio.tid()) + "/cgroup";
            std::string problems;
            if (cpu_group_of(thread_file) != group) {
                problems += "audio thread in " + cpu_group_of(thread_file) + "; ";
            }
            const auto hierarchy = platform::cgroup::find_cpu_hierarchy({});
            // The group path starts with a slash, and joining an absolute path would replace the
            // mount point; relative_path() strips it.
            const fs::path dir = hierarchy.mount / fs::path(group).relative_path();
            // The file exists only in a v1 hierarchy on a kernel with realtime group scheduling;
            // elsewhere there is no budget to check.
            if (fs::exists(dir / "cpu.rt_runtime_us")) {
                // Never more than the processor share of the quota; some of it unless other
                // groups hold every bit of the parent's budget.
                const double share = double(applied.profile.cpu_rate.value_or(0)) *
                                     applied.profile.logical_processors.value_or(0) /
                                     platform::CPU_RATE_SCALE;
                const auto runtime =
                    std::stoll(base::read_file(dir / "cpu.rt_runtime_us").value_or("-1"));
                const auto period =
                    std::stoll(base::read_file(dir / "cpu.rt_period_us").value_or("0"));
                // For a quarter of a processor and a period of 100000 the limit is 25000, with 1
                // more for rounding. Unreadable files fall back to -1 and 0 and so fail here too.
                if (runtime <= 0 || double(runtime) > share * double(period) + 1) {
                    problems += "realtime budget " + std::to_string(runtime) + " / " +
                                std::to_string(period) + "; ";
                }
            }
            applied.cap.reset();
            if (fs::exists(dir)) {
                problems += dir.string() + " still exists; ";
            }
            return problems;
        });
        EXPECT_EQ(report, "");
    }
}

TEST(OrdinaryUser, NoCgroupAccessFailsClearlyAndPriorityStaysNormal) {
    if (!running_as_root()) {
        GTEST_SKIP() << "needs root to become an ordinary user in the child";
    }
    const std::string report = test_child::run([]() -> std::string {
        // The group goes first: after setuid() the process no longer has the right to change it.
        // Neither step can be undone, hence the child.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            return "could not become nobody";
        }
        std::string problems;
        if (platform::raise_process_priority()) {
            problems += "priority raised without permission; ";
        }
        // 0 is the normal nice value, so this expects the test run itself to have been started
        // with it.
        if (getpriority(PRIO_PROCESS, 0) != 0) {
            problems += "nice changed; ";
        }
        try {
            platform::apply_cpu_cap(1250, 2);
            problems += "cap applied without permission; ";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            // The message must name what was being accessed, the system's reason and the remedy.
            if (message.find("cgroup") == std::string::npos ||
                message.find("Permission denied") == std::string::npos ||
                message.find("run the worker as root") == std::string::npos) {
                problems += "unclear message: " + message + "; ";
            }
        }
        return problems;
    });
    EXPECT_EQ(report, "");
}

TEST(Priority, RaisedForEveryThread) {
    if (!running_as_root()) {
        GTEST_SKIP() << "raising the priority needs root here";
    }
    const std::string report = test_child::run([]() -> std::string {
        const WaitingThread earlier;
        if (!platform::raise_process_priority()) {
            return "not raised";
        }
        const int main_nice = getpriority(PRIO_PROCESS, 0);
        // On Linux nice belongs to a thread, and PRIO_PROCESS accepts a thread id, so this reads
        // the earlier thread's own value. It must equal the main thread's, and a raised priority
        // is a negative one.
        const int thread_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(earlier.tid()));
        if (main_nice >= 0 || thread_nice != main_nice) {
            return "nice " + std::to_string(main_nice) + " / thread " + std::to_string(thread_nice);
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

// Cgroup layouts built from plain files: the v2 path that this machine cannot run, and the
// failures that name what is missing.
class FakeCgroups : public ::testing::Test {
protected:
    void SetUp() override {
        places_.root = root_ / "sys";
        places_.self_cgroup = root_ / "self-cgroup";
        fs::create_directories(places_.root);
    }

    // Creates missing parent folders, so a test can name a deep file directly. The temporary
    // stream closes at the end of the statement, so the content is on disk before the next step
    // reads it.
    void write(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << content;
    }
    // "(missing)" keeps an absent file apart from an empty one in the comparisons.
    std::string read(const fs::path& file) { return base::read_file(file).value_or("(missing)"); }
    // Tries a quarter-processor cap on the layout as it stands now and returns the error text, so
    // a test can add files between calls and watch the message change.
    std::string failure() {
        try {
            platform::cgroup::apply_cap(1250, 2, places_);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no failure)";
    }

    const test_support::TempFolder root_{"veltric-cgroups"};
    platform::cgroup::Places places_;
};

TEST_F(FakeCgroups, UnifiedCapIsASiblingGroupThatReturnsTheProcess) {
    const fs::path sys = places_.root;
    write(sys / "cgroup.controllers", "cpuset cpu io memory pids\n");
    // In v2 a group gets its cpu files only if its parent enables the controller for its children,
    // so both levels above the new group list cpu here.
    write(sys / "cgroup.subtree_control", "cpu memory\n");
    write(sys / "work" / "cgroup.subtree_control", "cpu\n");
    write(sys / "work" / "session" / "cgroup.procs", "");
    // The process sits in /work/session, and the new group belongs beside it under /work: v2 does
    // not let a group other than the root hold processes and also hand controllers to its
    // children.
    write(places_.self_cgroup, "0::/work/session\n");
    // The number is above the largest process id Linux can give out, so its owner cannot be
    // running.
    fs::create_directory(sys / "work" / "veltric-cpu-cap-999999999"); // left by a killed worker

    const std::string pid = std::to_string(getpid());
    const fs::path group = sys / "work" / ("veltric-cpu-cap-" + pid);
    {
        const auto cap = platform::cgroup::apply_cap(1250, 2, places_);
        EXPECT_EQ(cap->read_back().control_flags, 5u);
        EXPECT_EQ(cap->read_back().cpu_rate, 1250u);
        // 1250 of 10000 over 2 processors is a quarter of one processor: 25000 us in each period
        // of 100000 us.
        EXPECT_EQ(read(group / "cpu.max"), "25000 100000");
        EXPECT_EQ(read(group / "cgroup.procs"), pid);
        EXPECT_FALSE(fs::exists(sys / "work" / "veltric-cpu-cap-999999999"));
    }
    // The cap ended with the block above. These are plain files, so the process's return shows as
    // its id written to the old group's cgroup.procs.
    EXPECT_EQ(read(sys / "work" / "session" / "cgroup.procs"), pid);
}

// A v1 hierarchy with realtime group scheduling: the new group's realtime budget is the share
// of its quota, bounded by what the parent's other children leave.
TEST_F(FakeCgroups, RealtimeBudgetFollowsTheQuotaWithinWhatTheParentCanGive) {
    struct Case {
        const char* parent_runtime;
        std::vector<std::string> siblings; // their cpu.rt_runtime_us, per 1000000 us
        int cpu_rate;                      // of 2 processors
        const char* expected_runtime;      // per 100000 us
    };
    // The quota sets the wish and the parent's remainder the ceiling. With 950000 and a sibling
    // holding 900000, 50000 per 1000000 us is left, or 5000 per 100000, below the 25000 wished
    // for. Siblings holding more than the parent has leave 0, not a negative budget.
    const std::vector<Case> cases = {
        {"950000", {}, 1250, "25000"},               // a quarter of a processor
        {"950000", {}, 500, "10000"},                // a tenth
        {"-1", {"0"}, 1250, "25000"},                // unlimited parent
        {"950000", {"900000"}, 1250, "5000"},        // only 5 % left
        {"950000", {"500000", "450000"}, 500, "0"},  // nothing left
        {"100000", {"100000", "500000"}, 1250, "0"}, // overcommitted siblings
    };
    const fs::path cpu = places_.root / "cpu";
    const std::string pid = std::to_string(getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parent_runtime) + " with " + std::to_string(c.siblings.size()) +
                     " siblings, rate " + std::to_string(c.cpu_rate));
        // Siblings and the group of the previous case would otherwise count against this one's
        // budget.
        fs::remove_all(cpu);
        // A v1 entry gives hierarchy number, controllers and path; "/" puts the process in the
        // root group, so the new group appears directly under the cpu folder.
        write(places_.self_cgroup, "4:cpu:/\n");
        write(cpu / "cpu.cfs_quota_us", "-1\n");
        write(cpu / "cpu.rt_runtime_us", std::string(c.parent_runtime) + "\n");
        write(cpu / "cpu.rt_period_us", "1000000\n");
        write(cpu / "cgroup.procs", "");
        for (std::size_t i = 0; i < c.siblings.size(); ++i) {
            write(cpu / ("other" + std::to_string(i)) / "cpu.rt_runtime_us", c.siblings[i]);
            write(cpu / ("other" + std::to_string(i)) / "cpu.rt_period_us", "1000000");
        }
        const fs::path group = cpu / ("veltric-cpu-cap-" + pid);
        // Held in a variable because the cap lasts only as long as this object, and the files are
        // read below.
        const auto cap = platform::cgroup::apply_cap(c.cpu_rate, 2, places_);
        EXPECT_EQ(cap->read_back().cpu_rate, unsigned(c.cpu_rate));
        EXPECT_EQ(read(group / "cpu.rt_runtime_us"), c.expected_runtime);
        EXPECT_EQ(read(group / "cpu.rt_period_us"), "100000");
    }
}

// Each step supplies what the previous message asked for, so the failure moves on to the next
// missing piece; the order of the writes matters.
TEST_F(FakeCgroups, MissingPiecesAreNamed) {
    const fs::path sys = places_.root;
    EXPECT_NE(failure().find("no cgroup hierarchy with the cpu controller under " + sys.string()),
              std::string::npos)
        << failure();

    write(sys / "unified" / "cgroup.controllers", "hugetlb\n");
    EXPECT_NE(failure().find("does not offer the cpu controller"), std::string::npos) << failure();

    // The root now offers cpu but does not enable it for its children, so the message must name
    // the root's own subtree_control file.
    write(sys / "cgroup.controllers", "cpu memory\n");
    write(sys / "cgroup.subtree_control", "memory\n");
    write(places_.self_cgroup, "0::/\n");
    EXPECT_NE(failure().find("cpu controller is not enabled in " +
                             (sys / "cgroup.subtree_control").string()),
              std::string::npos)
        << failure();
}

} // namespace
