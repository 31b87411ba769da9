// The kernel texts behind the system facts and the CPU cap, from fixtures.

#include "platform/linux/cgroup_cap.h"
#include "platform/linux/proc_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using platform::proc::cpuinfo_model_name;
using platform::proc::cpuinfo_physical_cores;

// Two packages: the first with two cores of two threads each, the second with one core.
constexpr const char* X86_CPUINFO = "processor\t: 0\n"
                                    "vendor_id\t: GenuineIntel\n"
                                    "model name\t: Intel(R) Xeon(R) CPU E5-2680  \n"
                                    "physical id\t: 0\n"
                                    "core id\t\t: 0\n"
                                    "\n"
                                    "processor\t: 1\n"
                                    "model name\t: Intel(R) Xeon(R) CPU E5-2680  \n"
                                    "physical id\t: 0\n"
                                    "core id\t\t: 1\n"
                                    "\n"
                                    "processor\t: 2\n"
                                    "model name\t: Intel(R) Xeon(R) CPU E5-2680  \n"
                                    "physical id\t: 0\n"
                                    "core id\t\t: 0\n"
                                    "\n"
                                    "processor\t: 3\n"
                                    "model name\t: Intel(R) Xeon(R) CPU E5-2680  \n"
                                    "physical id\t: 0\n"
                                    "core id\t\t: 1\n"
                                    "\n"
                                    "processor\t: 4\n"
                                    "model name\t: Other\n"
                                    "physical id\t: 1\n"
                                    "core id\t\t: 0\n";

// Many ARM kernels name no model and give no core ids.
constexpr const char* ARM_CPUINFO = "processor\t: 0\n"
                                    "BogoMIPS\t: 108.00\n"
                                    "Features\t: fp asimd evtstrm crc32 cpuid\n"
                                    "CPU implementer\t: 0x41\n"
                                    "\n"
                                    "processor\t: 1\n"
                                    "BogoMIPS\t: 108.00\n";

// The fifth processor's "Other" must not replace the first name, and the two spaces at the end are
// kept, so a caller that shows the name has to trim it. A text without a model gives an empty
// string, not an absent value.
TEST(ProcText, CpuinfoModelNameIsTheFirstAndUntrimmed) {
    EXPECT_EQ(cpuinfo_model_name(X86_CPUINFO), "Intel(R) Xeon(R) CPU E5-2680  ");
    EXPECT_EQ(cpuinfo_model_name(ARM_CPUINFO), "");
    EXPECT_EQ(cpuinfo_model_name(""), "");
}

// The five processors give the pairs (0,0), (0,1), (0,0), (0,1) and (1,0), of which three differ.
// Counting core ids alone would give 2, because the second package numbers its cores from 0 again.
// Without core ids the answer is absent, so that it cannot be mistaken for a count.
TEST(ProcText, PhysicalCoresAreDistinctPackageCorePairs) {
    EXPECT_EQ(cpuinfo_physical_cores(X86_CPUINFO), 3);
    EXPECT_EQ(cpuinfo_physical_cores(ARM_CPUINFO), std::nullopt);
    // Without a trailing newline or blank line the last block still counts.
    EXPECT_EQ(cpuinfo_physical_cores("processor\t: 0\nphysical id\t: 3\ncore id\t\t: 7"), 1);
}

// The file's kB are units of 1024 bytes. The total here comes to about 16.7 billion bytes, which
// is more than 32 bits hold, hence the unsigned long long factors.
TEST(ProcText, MeminfoGivesTotalAndAvailableInBytes) {
    const auto snapshot = platform::proc::meminfo_snapshot("MemTotal:       16305832 kB\n"
                                                           "MemFree:         1234567 kB\n"
                                                           "MemAvailable:   12000000 kB\n"
                                                           "Buffers:          100000 kB\n");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->total_bytes, 16305832ull * 1024);
    EXPECT_EQ(snapshot->available_bytes, 12000000ull * 1024);

    // Without MemAvailable there is no snapshot at all: MemFree is not used in its place, since it
    // leaves out the cache that the kernel could give back.
    EXPECT_FALSE(platform::proc::meminfo_snapshot("MemTotal: 1000 kB\nMemFree: 10 kB\n"));
    EXPECT_FALSE(platform::proc::meminfo_snapshot(""));
}

// The flag picks the hierarchy: true asks for the unified one, the line that starts with "0::",
// and false for the older one that carries the cpu controller. Controllers are compared as whole
// names in the comma-separated list, so "cpuacct" alone must not lead to "/wrong".
TEST(CgroupText, GroupPathIsTakenFromTheMatchingHierarchy) {
    const std::string hybrid = "9:name=systemd:/user.slice\n"
                               "2:cpuacct:/wrong\n"
                               "1:cpu,cpuacct:/user.slice/session-2.scope\n"
                               "0::/user.slice/session-2.scope\n";
    EXPECT_EQ(platform::cgroup::group_path_in(hybrid, false), "/user.slice/session-2.scope");
    EXPECT_EQ(platform::cgroup::group_path_in(hybrid, true), "/user.slice/session-2.scope");
    // Only the first two colons separate fields; a later one belongs to the path.
    EXPECT_EQ(platform::cgroup::group_path_in("0::/a:b/c\n", true), "/a:b/c");
    EXPECT_EQ(platform::cgroup::group_path_in("0::/only-v2\n", false), std::nullopt);
    EXPECT_EQ(platform::cgroup::group_path_in("4:memory:/x\n", true), std::nullopt);
    // No field may be missing, and the last text names two controllers that begin with "cpu"
    // without being it. Each text is tried against both hierarchies.
    for (const char* broken : {"", "\n", "0:/no-second-colon\n", "1:cpuacct,cpuset:/x\n"}) {
        EXPECT_EQ(platform::cgroup::group_path_in(broken, false), std::nullopt) << broken;
        EXPECT_EQ(platform::cgroup::group_path_in(broken, true), std::nullopt) << broken;
    }
}

// Checks two readers on the same texts: one takes the first number, the other needs a quota and a
// period.
TEST(CgroupText, SettingFilesReadOnlyAsWholeNumbers) {
    using platform::proc::CpuBandwidth;
    using Number = std::optional<long long>;
    struct Case {
        const char* text;
        Number first_number;                 // cpu.cfs_quota_us, cpu.rt_runtime_us, ...
        std::optional<CpuBandwidth> cpu_max; // the same text as a v2 cpu.max
    };
    // A word must be a number to its last character, so "25000us" is refused and not read as
    // 25000. In "25000 100000us" the first number is still good, but the pair is not. "max"
    // becomes a quota of -1 in the pair and is no number by itself. The smallest 64-bit value is
    // accepted, while 9223372036854775808, one above the largest, is refused instead of wrapping
    // round.
    const Case cases[] = {
        {"25000 100000\n", 25000, CpuBandwidth{25000, 100000}},
        {"max 100000\n", std::nullopt, CpuBandwidth{-1, 100000}},
        {"-1\n", -1, std::nullopt},
        {"-9223372036854775808", std::numeric_limits<long long>::min(), std::nullopt},
        {"9223372036854775808 100000", std::nullopt, std::nullopt}, // does not fit
        {"", std::nullopt, std::nullopt},
        {"\n", std::nullopt, std::nullopt},
        {"25000", 25000, std::nullopt},                 // period missing
        {"25000us 100000", std::nullopt, std::nullopt}, // not a number
        {"25000 100000us", 25000, std::nullopt},
        {"- 100000", std::nullopt, std::nullopt},
        {"max max", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::proc::first_number(c.text), c.first_number) << c.text;
        const auto bandwidth = platform::proc::cpu_max(c.text);
        EXPECT_EQ(bandwidth.has_value(), c.cpu_max.has_value()) << c.text;
        // The check above lets the loop go on after a mismatch, so both sides are tested again
        // before they are dereferenced.
        if (bandwidth && c.cpu_max) {
            EXPECT_EQ(bandwidth->quota_us, c.cpu_max->quota_us) << c.text;
            EXPECT_EQ(bandwidth->period_us, c.cpu_max->period_us) << c.text;
        }
    }
    // /proc/[pid]/statm: size, then resident.
    EXPECT_EQ(platform::proc::statm_resident_pages("1000 250 30 1 0 400 0\n"), 250u);
    // A missing or negative resident size gives no value; converted to an unsigned count, -250
    // would look like an enormous amount of memory.
    EXPECT_EQ(platform::proc::statm_resident_pages("1000\n"), std::nullopt);
    EXPECT_EQ(platform::proc::statm_resident_pages("1000 -250\n"), std::nullopt);
    EXPECT_EQ(platform::proc::statm_resident_pages(""), std::nullopt);
}

// Rates are in hundredths of a percent of the whole machine, while a cgroup quota is time on
// single processors. So 1250 is 12.5 percent of two processors, a quarter of one, or 25000 of
// every 100000 microseconds.
TEST(CgroupText, QuotaReadsBackAsTheRateThatWasSet) {
    // A quarter of one processor of two.
    const auto quarter_of_two = platform::cgroup::bandwidth_for(1250, 2);
    EXPECT_EQ(quarter_of_two.quota_us, 25000);
    EXPECT_EQ(quarter_of_two.period_us, 100000);

    // Goes through every pairing of these processor counts and rates, from the smallest rate on
    // one processor up to 2500 on 2000. On 64 processors 2500 means 16 processors' worth of time,
    // so the quota may well exceed its period.
    for (const int logical : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 2000}) {
        for (const int rate : {1, 15, 16, 31, 39, 42, 62, 78, 125, 167, 312, 417, 833, 2500}) {
            const auto read = platform::cgroup::rate_from(
                platform::cgroup::bandwidth_for(rate, logical), logical);
            EXPECT_EQ(read.control_flags, platform::CPU_RATE_HARD_CAP_FLAGS);
            // The rate must come back exactly, with no tolerance: whatever rounding the quota
            // needs has to vanish again on the way back.
            EXPECT_EQ(read.cpu_rate, std::uint32_t(rate)) << rate << " of " << logical;
        }
    }
    // No limit ("max") is no cap at all.
    EXPECT_EQ(platform::cgroup::rate_from(platform::cgroup::Bandwidth{-1, 100000}, 2).control_flags,
              0u);
}

} // namespace
