// The process's own restrictions, scheduling requests and figures, and the facts about the
// computer, through the real system calls.

#include "platform/affinity.h"
#include "platform/audio_system_facts.h"
#include "platform/clock.h"
#include "platform/cpu_cap.h"
#include "platform/executable_path.h"
#include "platform/process_control.h"
#include "platform/process_usage.h"
#include "platform/sound_server_facts.h"
#include "platform/system_facts.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <stdexcept>

namespace {

using windows_test::contains;

TEST(Affinity, ConfinesTheProcessToOneProcessorAndBack) {
    const std::vector<int> initial = platform::process_affinity();
    ASSERT_FALSE(initial.empty());
    EXPECT_TRUE(std::is_sorted(initial.begin(), initial.end()));

    platform::set_process_affinity({initial.back()});
    EXPECT_EQ(platform::process_affinity(), std::vector<int>{initial.back()});
    platform::set_process_affinity(initial);
    EXPECT_EQ(platform::process_affinity(), initial);

    EXPECT_THROW(platform::set_process_affinity({}), std::runtime_error);
    EXPECT_THROW(platform::set_process_affinity({64}), std::runtime_error);
    EXPECT_EQ(platform::process_affinity(), initial) << "a refused request changes nothing";
}

TEST(CpuCap, PutsTheProcessInACappedJobAndReadsTheCapBack) {
    EXPECT_THROW(platform::apply_cpu_cap(0, 4), std::runtime_error);
    EXPECT_THROW(platform::apply_cpu_cap(platform::CPU_RATE_SCALE + 1, 4), std::runtime_error);

    // The whole computer's time: the job holds this test process without slowing it.
    const int rate = platform::CPU_RATE_SCALE;
    try {
        const auto cap = platform::apply_cpu_cap(rate, 1);
        EXPECT_EQ(cap->read_back().control_flags, platform::CPU_RATE_HARD_CAP_FLAGS);
        EXPECT_EQ(cap->read_back().cpu_rate, static_cast<std::uint32_t>(rate));
        BOOL in_job = FALSE;
        ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), nullptr, &in_job));
        EXPECT_TRUE(in_job);
    } catch (const std::runtime_error& e) {
        // Wine has no CPU rate control: the failing call and its code must reach the text.
        ASSERT_TRUE(windows_test::running_under_wine()) << e.what();
        EXPECT_TRUE(contains(e.what(), "SetInformationJobObject failed: [WinError 87] "))
            << e.what();
    }
}

TEST(ProcessControl, TimerPriorityAndConsumption) {
    ASSERT_TRUE(platform::request_timer_resolution());
    platform::release_timer_resolution();

    ASSERT_TRUE(platform::raise_process_priority());
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);

    // Spin until a tenth of a second of processor time is used, not for a fixed wall time: a
    // busy machine gave this process 0.03 s of a 0.2 s spin. Ticks mistaken for seconds end
    // the spin at once with a huge figure; a figure too small spins to the limit.
    const double before = platform::process_cpu_seconds();
    const double limit = platform::monotonic_seconds() + 30.0;
    volatile double sink = 0;
    while (platform::process_cpu_seconds() - before < 0.1 &&
           platform::monotonic_seconds() < limit) {
        for (int i = 0; i < 100000; ++i) {
            sink = sink + 1;
        }
    }
    const double used = platform::process_cpu_seconds() - before;
    EXPECT_GE(used, 0.1);
    EXPECT_LT(used, 5.0) << "seconds, not 100 ns ticks";

    EXPECT_GT(platform::process_resident_bytes(), 1u << 20);
}

TEST(SystemFacts, DescribeThisComputer) {
    const auto logical = platform::logical_processor_count();
    const auto physical = platform::physical_core_count();
    ASSERT_TRUE(logical && physical);
    EXPECT_GE(*physical, 1);
    EXPECT_LE(*physical, *logical);

    const platform::MemorySnapshot memory = platform::memory_snapshot();
    EXPECT_GT(memory.available_bytes, 0u);
    EXPECT_LE(memory.available_bytes, memory.total_bytes);

    const platform::OsIdentity os = platform::os_identity();
    EXPECT_EQ(os.system, "Windows");
    EXPECT_FALSE(os.release.empty());
    EXPECT_TRUE(std::regex_match(os.version, std::regex(R"(\d+\.\d+\.\d+)"))) << os.version;
    EXPECT_TRUE(os.machine == "AMD64" || os.machine == "ARM64") << os.machine;
    EXPECT_TRUE(
        std::regex_match(platform::platform_line(),
                         std::regex("Windows-" + os.release + "-" + os.version + R"(-SP\d+)")))
        << platform::platform_line();

    EXPECT_FALSE(platform::host_name().empty());
    EXPECT_FALSE(platform::processor_identification().empty());
}

// What else ran: every process with its name and times, the machine's times, and this
// process found in the list under its own file name; the settings of the system with sources.
TEST(WhyCollection, ProcessesMachineTimesAndSettings) {
    const platform::UsageSnapshot before = platform::usage_snapshot();
    ASSERT_TRUE(before.machine);
    EXPECT_GT(before.machine->total_seconds, 0.0);
    EXPECT_EQ(before.machine->steal_seconds, std::nullopt);
    EXPECT_EQ(before.cpu_pressure, std::nullopt);
    const std::set<platform::ProcessId> own = platform::own_processes();
    const auto self = static_cast<platform::ProcessId>(GetCurrentProcessId());
    EXPECT_TRUE(own.contains(self));
    EXPECT_LE(own.size(), 2u) << "this process and the one that started it, if listed";
    bool listed = false;
    for (const platform::ProcessTimes& process : before.processes) {
        if (process.pid == self) {
            listed = true;
            EXPECT_TRUE(contains(process.name, "windows_platform_test")) << process.name;
        }
    }
    EXPECT_TRUE(listed);

    // Burn a tenth of a second of processor time (not a fixed wall time, which a busy machine
    // may hardly let this process use); the interval leaves this process out as its own.
    const double cpu_before = platform::process_cpu_seconds();
    const double limit = platform::monotonic_seconds() + 30.0;
    volatile unsigned long spin = 0;
    while (platform::process_cpu_seconds() - cpu_before < 0.1 &&
           platform::monotonic_seconds() < limit) {
        for (int i = 0; i < 100000; ++i) {
            spin = spin + 1;
        }
    }
    const platform::UsageSnapshot after = platform::usage_snapshot();
    const platform::UsageInterval usage = platform::usage_between(before, after, own);
    EXPECT_GT(usage.seconds, 0.0);
    for (const platform::ProcessShare& process : usage.others) {
        EXPECT_FALSE(own.contains(process.pid)) << process.name;
    }
    // Counted as anyone else, its share is the processor time it used over the interval's
    // length, whatever that length was.
    const platform::UsageInterval counted = platform::usage_between(before, after, {});
    ASSERT_GT(counted.seconds, 0.0);
    const double share = 100.0 * 0.1 / counted.seconds;
    EXPECT_TRUE(
        std::any_of(counted.others.begin(), counted.others.end(),
                    [&](const auto& p) { return p.pid == self && p.core_percent > share / 2; }))
        << "expected at least " << share / 2 << " %";

    const platform::AudioSystemFacts facts = platform::audio_system_facts();
    ASSERT_TRUE(facts.high_priority_class.value);
    EXPECT_EQ(facts.high_priority_class.source, "GetPriorityClass");
    if (facts.power_plan.value) {
        EXPECT_EQ(facts.power_plan.source, "PowerGetActiveScheme");
        EXPECT_FALSE(facts.power_plan.value->empty());
    }
    EXPECT_FALSE(facts.realtime_priority_limit.value);
    EXPECT_FALSE(platform::sound_server_facts().server.value);
}

TEST(ExecutablePath, IsThisTestProgram) {
    const std::filesystem::path path = platform::executable_path();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "windows_platform_test.exe");
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
