// The kernel texts behind the system facts and the CPU cap, from fixtures.

#include "platform/linux/cgroup_cap.h"
#include "platform/linux/proc_text.h"

#include <gtest/gtest.h>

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

TEST(ProcText, CpuinfoModelNameIsTheFirstAndUntrimmed) {
    EXPECT_EQ(cpuinfo_model_name(X86_CPUINFO), "Intel(R) Xeon(R) CPU E5-2680  ");
    EXPECT_EQ(cpuinfo_model_name(ARM_CPUINFO), "");
    EXPECT_EQ(cpuinfo_model_name(""), "");
}

TEST(ProcText, PhysicalCoresAreDistinctPackageCorePairs) {
    EXPECT_EQ(cpuinfo_physical_cores(X86_CPUINFO), 3);
    EXPECT_EQ(cpuinfo_physical_cores(ARM_CPUINFO), std::nullopt);
    // Without a trailing newline or blank line the last block still counts.
    EXPECT_EQ(cpuinfo_physical_cores("processor\t: 0\nphysical id\t: 3\ncore id\t\t: 7"), 1);
}

TEST(ProcText, MeminfoGivesTotalAndAvailableInBytes) {
    const auto snapshot = platform::proc::meminfo_snapshot("MemTotal:       16305832 kB\n"
                                                           "MemFree:         1234567 kB\n"
                                                           "MemAvailable:   12000000 kB\n"
                                                           "Buffers:          100000 kB\n");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->total_bytes, 16305832ull * 1024);
    EXPECT_EQ(snapshot->available_bytes, 12000000ull * 1024);

    EXPECT_FALSE(platform::proc::meminfo_snapshot("MemTotal: 1000 kB\nMemFree: 10 kB\n"));
    EXPECT_FALSE(platform::proc::meminfo_snapshot(""));
}

TEST(CgroupText, GroupPathIsTakenFromTheMatchingHierarchy) {
    const std::string hybrid = "9:name=systemd:/user.slice\n"
                               "2:cpuacct:/wrong\n"
                               "1:cpu,cpuacct:/user.slice/session-2.scope\n"
                               "0::/user.slice/session-2.scope\n";
    EXPECT_EQ(platform::cgroup::group_path_in(hybrid, false), "/user.slice/session-2.scope");
    EXPECT_EQ(platform::cgroup::group_path_in(hybrid, true), "/user.slice/session-2.scope");
    EXPECT_EQ(platform::cgroup::group_path_in("0::/a:b/c\n", true), "/a:b/c");
    EXPECT_EQ(platform::cgroup::group_path_in("0::/only-v2\n", false), std::nullopt);
    EXPECT_EQ(platform::cgroup::group_path_in("4:memory:/x\n", true), std::nullopt);
}

TEST(CgroupText, QuotaReadsBackAsTheRateThatWasSet) {
    // A quarter of one processor of two.
    const auto quarter_of_two = platform::cgroup::bandwidth_for(1250, 2);
    EXPECT_EQ(quarter_of_two.quota_us, 25000);
    EXPECT_EQ(quarter_of_two.period_us, 100000);

    for (const int logical : {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 2000}) {
        for (const int rate : {1, 15, 16, 31, 39, 42, 62, 78, 125, 167, 312, 417, 833, 2500}) {
            const auto read = platform::cgroup::rate_from(
                platform::cgroup::bandwidth_for(rate, logical), logical);
            EXPECT_EQ(read.control_flags, platform::CPU_RATE_HARD_CAP_FLAGS);
            EXPECT_EQ(read.cpu_rate, std::uint32_t(rate)) << rate << " of " << logical;
        }
    }
    // No limit ("max") is no cap at all.
    EXPECT_EQ(platform::cgroup::rate_from(platform::cgroup::Bandwidth{-1, 100000}, 2).control_flags,
              0u);
}

} // namespace
