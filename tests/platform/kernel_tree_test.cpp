// Other programs' processor use and the realtime audio settings, read from small recorded
// /proc and /sys trees, and the texts behind them with hostile contents.

#include "diagnostic_core/why_collector.h"
#include "platform/audio_system_facts.h"
#include "platform/linux/kernel_tree.h"
#include "platform/linux/proc_text.h"
#include "platform/process_usage.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Lays out the fixture files under a fresh root, creating the missing folders on the way. The text
// goes out by its full length and in binary, so the NUL bytes inside a command line reach the file
// unchanged.
void write_tree(const fs::path& root, const Files& files) {
    for (const auto& [name, text] : files) {
        const fs::path path = root / name;
        fs::create_directories(path.parent_path());
        // A key ending in a slash stands for an empty folder. The parent path of "proc/700/" is
        // "proc/700" itself, so the folder has already been made by now and there is no file name
        // left to open.
        if (name.ends_with("/")) {
            continue; // a folder alone
        }
        std::ofstream(path, std::ios::binary) << text;
    }
}

// Turns seconds into the clock ticks that the kernel counts in, at the rate of the machine running
// the test. The added 0.5 rounds to the nearest tick for times of zero or more. A product that
// lands just under a whole number would otherwise lose a tick, and at 100 ticks a second one tick
// over two seconds is already 0.5 percent, far outside the 1e-6 allowed below.
long ticks(double seconds) {
    return static_cast<long>(seconds * static_cast<double>(sysconf(_SC_CLK_TCK)) + 0.5);
}

// A whole /proc/[pid]/stat line as the kernel writes it, with the processor time in seconds.
std::string stat_line(int pid, const std::string& name, double user, double system) {
    // The two times land in fields 14 and 15, right after the four page fault counts. The name
    // goes in unescaped, as in the real file, so a name such as "a) b (c" puts its own parentheses
    // and spaces into the line.
    return std::to_string(pid) + " (" + name + ") S 1 1 1 0 -1 4194304 99 0 0 0 " +
           std::to_string(ticks(user)) + " " + std::to_string(ticks(system)) +
           " 0 0 20 0 1 0 98411 3133440 415 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 "
           "0 0 0 0 0\n";
}

// Builds a /proc/stat whose first eight counts add up to `total`: 100 are idle, `steal` are stolen
// and the rest is user time, so `total` must be at least `steal` + 100. For 10000 and 50 the user
// count is 9850. The per-processor line and the interrupt line below it are there to be passed
// over.
std::string proc_stat(long total, long steal) {
    // user nice system idle iowait irq softirq steal guest guest_nice; guest time is part of
    // user time and must not count twice.
    return "cpu  " + std::to_string(total - steal - 100) + " 0 0 100 0 0 0 " +
           std::to_string(steal) + " 777 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\n";
}

// Checks how the name is cut out of the line, and that a line with a missing or malformed time is
// refused as a whole instead of giving half a result.
TEST(PidStat, NameRunsFromTheFirstOpeningToTheLastClosingParenthesis) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
        std::uint64_t user;
        std::uint64_t system;
        bool kernel_thread = false;
    };
    // The fourth row is a process whose name imitates a stat line. Ending the name at the first
    // closing parenthesis would read 11 and 12 as its times; ending it at the last gives the real
    // 5 and 6. In the kernel worker's row the flags 69238880 contain bit 0x00200000, while 4194304
    // is 0x00400000, the next bit up, and must not mark a kernel thread.
    const Case cases[] = {
        // A kernel worker: PF_KTHREAD (0x00200000) among its flags.
        {"7 (kworker/u60:1-flush-254:0) I 2 0 0 0 -1 69238880 0 0 0 0 3 9",
         "kworker/u60:1-flush-254:0", 3, 9, true},
        {"12 (a) b (c) S 1 1 1 0 -1 4194304 99 0 0 0 7 3 0 0 20 0", "a) b (c", 7, 3},
        {"12 (Web Content) R 1 1 1 0 -1 0 0 0 0 0 70 30", "Web Content", 70, 30},
        {"12 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 (y) S 1 2 3 4 5 6 7 8 9 10 5 6",
         "x) S 1 2 3 4 5 6 7 8 9 10 11 12 (y", 5, 6},
        {"12 () S 1 1 1 0 -1 0 0 0 0 0 1 2", "", 1, 2},
        {"12 (sh) S 1 1 1 0 -1 0 0 0 0 0 1", std::nullopt, 0, 0},    // stime missing
        {"12 (sh) S 1 1 1 0 -1 0 0 0 0 0 -1 2", std::nullopt, 0, 0}, // a negative time
        {"12 (sh) S 1 1 1 0 -1 0 0 0 0 0 1x 2", std::nullopt, 0, 0}, // not a number
        {"12 sh S 1 1 1 0 -1 0 0 0 0 0 1 2", std::nullopt, 0, 0},    // no name
        {"12 )sh( S 1 1 1 0 -1 0 0 0 0 0 1 2", std::nullopt, 0, 0},  // closed before opened
        {"", std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto stat = platform::proc::pid_stat(c.text);
        // Both sides must agree on whether there is a result before either is dereferenced, so a
        // mismatch ends the test here. The zero times in the refused rows are fillers and are not
        // compared.
        ASSERT_EQ(stat.has_value(), c.name.has_value());
        if (stat) {
            EXPECT_EQ(stat->name, *c.name);
            EXPECT_EQ(stat->user_ticks, c.user);
            EXPECT_EQ(stat->system_ticks, c.system);
            EXPECT_EQ(stat->kernel_thread, c.kernel_thread);
        }
    }
}

TEST(PidStat, TheLastProcessorAndThePolicyComeFromFields39And41WhereTheLineHasThem) {
    // A whole line of a thread of jackd refused realtime (policy 0), and of one granted it
    // (SCHED_RR, 2), the processor 3 either way; an older kernel's shorter line has neither.
    const std::string head = "4242 (jackd) S 1 4242 4242 0 -1 4194368 100 0 0 0 7 3 0 0 20 0 6 0 "
                             "1000 100000 300 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 "
                             "17 3 ";
    // The head ends with field 39, so the first number appended is field 40, the realtime
    // priority, and the second is the policy. In the realtime line below, "10 2" therefore means
    // priority 10 and policy 2; reading one field too early would give 10 as the policy.
    const auto other = platform::proc::pid_stat(head + "0 0 0 0 0\n");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->processor, 3);
    EXPECT_EQ(other->policy, 0);
    const auto rr = platform::proc::pid_stat(head + "10 2 0 0 0\n");
    ASSERT_TRUE(rr);
    EXPECT_EQ(rr->policy, 2);
    const auto short_line = platform::proc::pid_stat("12 (sh) S 1 1 1 0 -1 0 0 0 0 0 1 2");
    ASSERT_TRUE(short_line);
    // A missing processor is reported as absent, since 0 is a real processor number. A missing
    // policy reads as 0, the same as an ordinary thread, so a caller cannot tell those two apart.
    EXPECT_EQ(short_line->processor, std::nullopt);
    EXPECT_EQ(short_line->policy, 0);
}

TEST(KernelTexts, PreemptionIsReadFromEitherSource) {
    using platform::proc::preempt_mode;
    using platform::proc::version_preemption;
    // The scheduler's file lists the modes and puts the active one in parentheses. Without a
    // marked entry there is no answer, not a guess at the first word.
    EXPECT_EQ(preempt_mode("none voluntary (full)\n"), "full");
    EXPECT_EQ(preempt_mode("(none) voluntary full\n"), "none");
    EXPECT_EQ(preempt_mode("none voluntary full\n"), std::nullopt);
    EXPECT_EQ(version_preemption("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"), "PREEMPT_DYNAMIC");
    EXPECT_EQ(version_preemption("#1 SMP PREEMPT_RT Debian 6.1.76-1"), "PREEMPT_RT");
    // The realtime kernel is recognised in both spellings, with an underscore or a space, and
    // comes back as one. The space form has to be tried before plain PREEMPT, which it also
    // contains, and NOPREEMPT must not match by its ending.
    EXPECT_EQ(version_preemption("#1 SMP PREEMPT RT Tue Jan 1"), "PREEMPT_RT");
    EXPECT_EQ(version_preemption("#1 SMP PREEMPT Tue Jan 1"), "PREEMPT");
    EXPECT_EQ(version_preemption("#1 SMP NOPREEMPT Tue Jan 1"), std::nullopt);
}

// An expected entry in the list of other programs. The percentage is of one processor, not of the
// whole machine: one second of processor time within two seconds is 50.
struct Share {
    std::string name;
    double percent;
};

// Two recorded trees and what must come out between them. `others` is in the order expected of the
// result, with the largest share first; an empty `steal` or `pressure` means that the trees do not
// give enough to work it out.
struct UsageCase {
    const char* name;
    Files before;
    Files after;
    std::vector<Share> others;
    double others_total;
    std::optional<double> steal;
    std::optional<double> pressure;
};

// In the first row firefox gains 0.6 s of user and 0.4 s of system time, 1 s in 2 s, hence 50
// percent. In the second row id 100 changes its name, so its new holder is charged the full 0.5 s
// (25 percent) and not the difference of 0.4 s. Id 101 keeps its name but its time falls from 5 s
// to 0.2 s, which also shows a new process and gives 10 percent. A process seen only in the second
// reading counts in full, and one that has ended counts for nothing.
TEST(ProcessUsage, OtherProgramsAreMeasuredBetweenTwoReadings) {
    // Two seconds apart; pid 400 is the program itself.
    const UsageCase cases[] = {
        {"busy, idle and own processes",
         {{"proc/100/stat", stat_line(100, "firefox", 10, 5)},
          {"proc/200/stat", stat_line(200, "a) b (c", 1, 1)},
          {"proc/300/stat", stat_line(300, "idle one", 3, 3)},
          {"proc/400/stat", stat_line(400, "veltric", 0, 0)},
          {"proc/stat", proc_stat(10000, 50)},
          {"proc/pressure/cpu", "some avg10=1.50 avg60=2.00 avg300=3.00 total=1000000\n"
                                "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"}},
         {{"proc/100/stat", stat_line(100, "firefox", 10.6, 5.4)},
          {"proc/200/stat", stat_line(200, "a) b (c", 1.5, 1)},
          {"proc/300/stat", stat_line(300, "idle one", 3, 3)},
          {"proc/400/stat", stat_line(400, "veltric", 1.9, 0)},
          {"proc/stat", proc_stat(10400, 90)},
          {"proc/pressure/cpu", "some avg10=9.50 avg60=2.00 avg300=3.00 total=1200000\n"}},
         {{"firefox", 50.0}, {"a) b (c", 25.0}},
         75.0,
         10.0,
         10.0},
        {"reused ids, a new process and one that ended",
         {{"proc/100/stat", stat_line(100, "old", 0.1, 0)},
          {"proc/101/stat", stat_line(101, "sh", 5, 0)},
          {"proc/600/stat", stat_line(600, "gone", 1, 0)}},
         {{"proc/100/stat", stat_line(100, "new", 0.5, 0)},
          {"proc/101/stat", stat_line(101, "sh", 0.2, 0)},
          {"proc/500/stat", stat_line(500, "started", 0.1, 0.1)}},
         {{"new", 25.0}, {"sh", 10.0}, {"started", 10.0}},
         45.0,
         std::nullopt,
         std::nullopt},
        {"names the kernel cut, read whole from the command line where it starts with them",
         {{"proc/100/stat", stat_line(100, "worker_benchmar", 1, 0)},
          {"proc/100/cmdline", std::string("./worker_benchmark\0--burst\0", 27)},
          {"proc/101/stat", stat_line(101, "renamed_itself_", 1, 0)},
          {"proc/101/cmdline", std::string("/usr/bin/python3\0renamed_itself_x.py\0", 37)}},
         {{"proc/100/stat", stat_line(100, "worker_benchmar", 1.4, 0)},
          {"proc/100/cmdline", std::string("./worker_benchmark\0--burst\0", 27)},
          {"proc/101/stat", stat_line(101, "renamed_itself_", 1.2, 0)},
          {"proc/101/cmdline", std::string("/usr/bin/python3\0renamed_itself_x.py\0", 37)}},
         {{"worker_benchmark", 20.0}, {"renamed_itself_", 10.0}},
         30.0,
         std::nullopt,
         std::nullopt},
        {"unreadable and foreign entries, an old kernel's counts",
         {{"proc/100/stat", stat_line(100, "sh", 1, 0)}, {"proc/stat", "cpu  100 0 0 100\n"}},
         {{"proc/100/stat", stat_line(100, "sh", 1.2, 0)},
          {"proc/700/", ""},
          {"proc/701/stat", "garbage\n"},
          {"proc/+702/stat", stat_line(702, "signed", 9, 9)},
          {"proc/self/stat", stat_line(100, "sh", 9, 9)},
          {"proc/99999999999/stat", stat_line(1, "huge", 9, 9)},
          {"proc/stat", "cpu  300 0 0 200\n"}},
         {{"sh", 10.0}},
         10.0,
         std::nullopt,
         std::nullopt},
    };
    // The last row mixes in entries that must be skipped: a folder without a stat file, a garbled
    // line, and folder names that are not plain process ids, being signed, a word or too large.
    // Taking "+702" for an id would add a new process with 18 s in 2 s, or 900 percent.
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempFolder before("veltric-before");
        const test_support::TempFolder after("veltric-after");
        write_tree(before, c.before);
        write_tree(after, c.after);
        // The times 100 and 102 stand in for the clock, so the interval is exactly two seconds
        // however long the reading takes. The set {400} names the program's own processes; without
        // it the first row would list 1.9 s of its own work as another program's.
        const auto usage =
            platform::usage_between(platform::tree::usage_snapshot_under(before, 100.0),
                                    platform::tree::usage_snapshot_under(after, 102.0), {400});
        EXPECT_DOUBLE_EQ(usage.seconds, 2.0);
        // The sizes must match before the loop indexes both lists. This also proves that a process
        // which used no time, like "idle one", is left out and not listed with 0.
        ASSERT_EQ(usage.others.size(), c.others.size());
        for (std::size_t i = 0; i < c.others.size(); ++i) {
            EXPECT_EQ(usage.others[i].name, c.others[i].name);
            EXPECT_NEAR(usage.others[i].core_percent, c.others[i].percent, 1e-6);
        }
        EXPECT_NEAR(usage.others_core_percent, c.others_total, 1e-6);
        ASSERT_EQ(usage.steal_percent.has_value(), c.steal.has_value());
        // Steal is its share of all ticks that passed: the first row goes from 50 to 90 stolen
        // while the total grows by 400, so 40 / 400 is 10 percent. The last row's four counts have
        // no steal column, which must give no value instead of 0.
        if (c.steal) {
            EXPECT_NEAR(*usage.steal_percent, *c.steal, 1e-6);
        }
        ASSERT_EQ(usage.cpu_pressure_percent.has_value(), c.pressure.has_value());
        // Pressure comes from the running total in microseconds, not from the kernel's averages.
        // In the first row it grows by 200000, which is 0.2 s of 2 s or 10 percent, although avg10
        // says 9.50.
        if (c.pressure) {
            EXPECT_NEAR(*usage.cpu_pressure_percent, *c.pressure, 1e-6);
        }
    }
    // Time that does not run forward gives nothing.
    platform::UsageSnapshot later;
    // The same snapshot is used for both readings, so the interval is 5.0 - 5.0 = 0 and a share of
    // it would mean dividing by zero.
    later.taken_at = 5.0;
    later.processes = {{1, "a", 1.0}};
    EXPECT_TRUE(platform::usage_between(later, later, {}).others.empty());
}

TEST(PidStat, ACutNameIsTakenWholeFromTheCommandLineOnlyWhereItContinuesIt) {
    using namespace std::string_literals;
    struct Case {
        // A std::string and not a C string, because the arguments are separated by NUL bytes and
        // everything after the first would be lost.
        std::string cmdline;
        const char* comm;
        std::optional<std::string> whole;
    };
    // The kernel keeps 15 characters of a name, so only a name of that length may have been cut.
    // The first argument, without its folders and without anything from a colon on, replaces it if
    // it begins with the cut name and is longer. The script run by python3 stays cut, because the
    // match sits in the second argument. A slash alone leaves an empty base name, which continues
    // nothing.
    const Case cases[] = {
        {"/opt/bench/worker_benchmark\0-n\0"s, "worker_benchmar", "worker_benchmark"},
        {"worker_benchmark: burst 3\0"s, "worker_benchmar", "worker_benchmark"},
        {"worker_benchmark"s, "worker_benchmar", "worker_benchmark"}, // no final NUL
        {"/usr/bin/python3\0worker_benchmark.py\0"s, "worker_benchmar", std::nullopt},
        {"worker_benchmar\0"s, "worker_benchmar", std::nullopt}, // not cut at all
        {"firefox-esr-longer\0"s, "firefox", std::nullopt},      // a short comm is whole
        {""s, "worker_benchmar", std::nullopt},                  // a zombie's empty file
        {"/\0"s, "worker_benchmar", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmdline);
        EXPECT_EQ(platform::proc::whole_program_name(c.cmdline, c.comm), c.whole);
    }
}

// Reads the real /proc. A snapshot still contains the calling process; its own ids are taken out
// later, when usage_between compares two snapshots.
TEST(ProcessUsage, TheRunningSystemListsThisProcess) {
    const auto snapshot = platform::usage_snapshot();
    EXPECT_TRUE(snapshot.machine);
    bool found = false;
    for (const auto& process : snapshot.processes) {
        found = found || process.pid == static_cast<platform::ProcessId>(getpid());
    }
    EXPECT_TRUE(found);
}

struct FactsCase {
    const char* name;
    Files files;
    // What the system calls would have answered, handed in so that the result does not depend on
    // the machine or the user running the test.
    platform::tree::CallFacts calls;
    // name, value, source: as the report words them.
    std::vector<std::vector<std::string>> facts;
};

TEST(AudioSystemFacts, EachFactIsReadWithItsSource) {
    // The line "Max realtime priority2" is a decoy: a reader that matches only the beginning of a
    // label would take its 7 in place of 95. The locked memory limit of 8388608 bytes must appear
    // as 8 MiB, with its unlimited hard limit named beside it.
    const std::string limits =
        "Limit                     Soft Limit           Hard Limit           Units     \n"
        "Max nice priority         0                    0                    \n"
        "Max realtime priority2    7                    7                    \n"
        "Max realtime priority     95                   95                   \n"
        "Max realtime timeout      unlimited            unlimited            us        \n"
        "Max locked memory         8388608              unlimited            bytes     \n";
    const std::string governors = "/sys/devices/system/cpu/cpu*/cpufreq/scaling_governor";
    // The desktop's calls give a realtime limit of 1, yet 95 is expected, because
    // /proc/self/limits comes before getrlimit; the virtual machine has no such file and falls
    // back to the call, where 65536 bytes become 64 KiB. Processors are sorted by number, so cpu2
    // precedes cpu10. "threadirqs=0" does not count as the plain word. With an empty tree, facts
    // that need files are left out instead of being reported as "no".
    const FactsCase cases[] = {
        {"a tuned desktop",
         {{"proc/self/limits", limits},
          {"proc/1/comm", "systemd\n"},
          {"proc/812/comm", "rtkit-daemon\n"},
          {"sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "powersave\n"},
          {"sys/devices/system/cpu/cpu10/cpufreq/scaling_governor", "performance\n"},
          {"sys/devices/system/cpu/cpu2/cpufreq/scaling_governor", "powersave\n"},
          {"sys/devices/system/cpu/cpufreq/policy0/scaling_governor", "powersave\n"},
          {"sys/devices/system/cpu/smt/active", "1\n"},
          {"sys/kernel/debug/sched/preempt", "none voluntary (full)\n"},
          {"proc/cmdline", "BOOT_IMAGE=/vmlinuz ro quiet threadirqs\n"},
          {"proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu vme de pse\n"}},
         {platform::ResourceLimit{1, 1},
          std::nullopt,
          {1000, 29},
          29u,
          "#1 SMP PREEMPT_DYNAMIC Debian",
          std::nullopt},
         {{"Realtime priority limit", "95", "/proc/self/limits"},
          {"Locked memory limit", "8 MiB (hard limit unlimited)", "/proc/self/limits"},
          {"In the \"audio\" group", "yes", "getgroups, getgrnam"},
          {"rtkit running", "yes", "/proc/*/comm"},
          {"Processor governor", "cpu0 powersave, cpu2 powersave, cpu10 performance", governors},
          {"Two threads per core (SMT)", "active", "/sys/devices/system/cpu/smt/active"},
          {"Kernel preemption", "full", "/sys/kernel/debug/sched/preempt"},
          {"Threaded interrupts (threadirqs)", "yes", "/proc/cmdline"},
          {"Virtual machine", "no", "/proc/cpuinfo flags"}}},
        {"a virtual machine",
         {{"proc/1/comm", "bash\n"},
          {"sys/devices/system/cpu/cpu0/topology/core_id", "0\n"},
          {"sys/devices/system/cpu/smt/active", "0\n"},
          {"proc/cmdline", "quiet threadirqs=0\n"},
          {"proc/cpuinfo", "processor\t: 0\nflags\t\t: fpu hypervisor lahf_lm\n"}},
         {platform::ResourceLimit{0, 0},
          platform::ResourceLimit{65536, 65536},
          {0},
          29u,
          "#1 SMP PREEMPT_RT Debian",
          std::nullopt},
         {{"Realtime priority limit", "0", "getrlimit"},
          {"Locked memory limit", "64 KiB", "getrlimit"},
          {"In the \"audio\" group", "no", "getgroups, getgrnam"},
          {"rtkit running", "no", "/proc/*/comm"},
          {"Processor governor", "none exposed", governors},
          {"Two threads per core (SMT)", "inactive", "/sys/devices/system/cpu/smt/active"},
          {"Kernel preemption", "PREEMPT_RT", "uname"},
          {"Threaded interrupts (threadirqs)", "no", "/proc/cmdline"},
          {"Virtual machine", "yes", "/proc/cpuinfo flags"}}},
        {"nothing readable",
         {},
         {std::nullopt, std::nullopt, {0}, std::nullopt, "#1 SMP Debian", std::nullopt},
         {{"In the \"audio\" group", "no", "getgroups, getgrnam"},
          {"Kernel preemption", "voluntary or none", "uname"}}},
    };
    for (const FactsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempFolder root("veltric-tree");
        write_tree(root, c.files);
        std::vector<std::vector<std::string>> facts;
        for (const auto& fact : diagnostic::system_fact_records(
                 platform::tree::audio_system_facts_under(root, c.calls))) {
            facts.push_back({fact.name, fact.value, fact.source});
        }
        // Comparing the whole list makes a missing fact, an extra one or a changed order fail as
        // well as a wrong value or source.
        EXPECT_EQ(facts, c.facts);
    }
}

// The capability is one bit of the hexadecimal CapEff mask: CAP_SYS_NICE is number 23, and 1 << 23
// is 0x800000. A missing or unreadable line gives no value, which is kept apart from a readable
// mask without the bit.
TEST(AudioSystemFacts, TheRealtimeTimeLimitAndTheNiceCapabilityAreRead) {
    const struct {
        const char* name;
        std::string status;
        std::optional<bool> capability;
    } rows[] = {
        {"root", "Name:\tveltric\nCapInh:\t0000000000000000\nCapEff:\t000001ffffffffff\n", true},
        {"a user", "CapEff:\t0000000000000000\n", false},
        {"only CAP_SYS_NICE", "CapEff:\t0000000000800000\n", true},
        {"no such line", "Name:\tveltric\n", std::nullopt},
        {"damaged", "CapEff:\tzz\n", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const test_support::TempFolder root("veltric-tree");
        write_tree(root, {{"proc/self/status", row.status},
                          {"proc/self/limits", "Max realtime timeout      200000               "
                                               "unlimited            us        \n"}});
        const auto facts = platform::tree::audio_system_facts_under(root, {});
        EXPECT_EQ(facts.nice_capability.value, row.capability);
        // The limit has to be there before its two halves are read. An "unlimited" half is held as
        // an empty value, so the hard limit is expected to be absent, not some very large number.
        ASSERT_TRUE(facts.realtime_time_limit.value);
        EXPECT_EQ(facts.realtime_time_limit.value->soft, 200000u);
        EXPECT_EQ(facts.realtime_time_limit.value->hard, std::nullopt);
    }
}

TEST(AudioSystemFacts, TheRunningSystemGivesItsOwnLimits) {
    const auto facts = platform::audio_system_facts();
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
    ASSERT_TRUE(facts.realtime_priority_limit.value);
    const auto soft = facts.realtime_priority_limit.value->soft;
    // getrlimit writes "no limit" as RLIM_INFINITY while the facts leave the value empty, so the
    // empty one is translated before the two are compared. This keeps the test valid for any limit
    // the runner has.
    EXPECT_EQ(soft.value_or(RLIM_INFINITY), limit.rlim_cur);
    EXPECT_EQ(facts.realtime_priority_limit.source, "/proc/self/limits");
    EXPECT_TRUE(facts.preemption.value);
}

} // namespace
