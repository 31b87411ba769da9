/*
 * Gathers what the system allows a realtime audio process, pairing the facts with the place they
 * came from. System calls run first and their results travel in CallFacts; the rest is read from
 * files below a given root, so a directory tree with prepared files can stand in for the real one.
 * Both meet in audio_system_facts_under, which prefers a file and falls back on the call result
 * for limits and preemption. A source that cannot be read leaves its fact at the default instead
 * of failing.
 */
#include "platform/audio_system_facts.h"

#include "base/integer_text.h"
#include "base/text_file.h"
#include "base/trim.h"
#include "platform/linux/kernel_tree.h"
#include "platform/linux/proc_text.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// An absent value here means unlimited, while an absent ResourceLimit from rlimit_of means the
// call failed; the two must stay distinct.
std::optional<std::uint64_t> limit_value(rlim_t value) {
    if (value == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(value);
}

std::optional<ResourceLimit> rlimit_of(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) {
        return std::nullopt;
    }
    return ResourceLimit{limit_value(limit.rlim_cur), limit_value(limit.rlim_max)};
}

// The process's own limits file first: it is what the kernel applies, and it names the
// limits the way limits.conf does.
SourcedFact<ResourceLimit> limit_fact(const std::optional<std::string>& limits_file,
                                      std::string_view line_name,
                                      const std::optional<ResourceLimit>& from_call) {
    if (limits_file) {
        // A file that was read but lacks this line still falls through to the getrlimit result.
        if (const auto line = proc::limits_line(*limits_file, line_name)) {
            return {ResourceLimit{line->soft, line->hard}, "/proc/self/limits"};
        }
    }
    if (from_call) {
        return {*from_call, "getrlimit"};
    }
    return {};
}

// "cpu12" gives 12, while siblings such as "cpufreq" share the prefix but have no number after it
// and are skipped.
std::optional<int> cpu_number(std::string_view name) {
    if (!name.starts_with("cpu")) {
        return std::nullopt;
    }
    name.remove_prefix(3);
    const auto number = base::parse_decimal_integer(name, 1u << 20);
    // Signs are refused separately, so "cpu+1" or "cpu-1" never counts as a core whatever the
    // parser accepts.
    if (name.empty() || name.front() == '+' || name.front() == '-' || !number) {
        return std::nullopt;
    }
    return static_cast<int>(number->saturated);
}

SourcedFact<std::vector<CoreGovernor>> governors_under(const fs::path& root) {
    // The appended part has no leading slash: with an absolute right-hand path, operator/ would
    // drop root and read the live system.
    const fs::path cpus = root / "sys/devices/system/cpu";
    std::error_code error;
    fs::directory_iterator it(cpus, error);
    if (error) {
        return {};
    }
    std::vector<CoreGovernor> governors;
    for (; it != fs::directory_iterator{}; it.increment(error)) {
        if (error) {
            return {};
        }
        const auto cpu = cpu_number(it->path().filename().string());
        if (!cpu) {
            continue;
        }
        // A core without a readable governor file is left out. If that holds for all of them, the
        // result is an empty list that still names its source, unlike the default returned when
        // the directory cannot be opened.
        if (const auto text = base::read_file(it->path() / "cpufreq/scaling_governor")) {
            governors.push_back({*cpu, base::trim_white(*text)});
        }
    }
    // Directory order is unspecified, and sorting by number rather than by name puts cpu2 before
    // cpu10.
    std::sort(governors.begin(), governors.end(),
              [](const CoreGovernor& a, const CoreGovernor& b) { return a.cpu < b.cpu; });
    return {std::move(governors), "/sys/devices/system/cpu/cpu*/cpufreq/scaling_governor"};
}

SourcedFact<bool> rtkit_under(const fs::path& root) {
    std::error_code error;
    fs::directory_iterator it(root / "proc", error);
    if (error) {
        return {};
    }
    bool running = false;
    for (; !running && it != fs::directory_iterator{}; it.increment(error)) {
        if (error) {
            return {};
        }
        // Entries of /proc that are not processes have no comm file, and a process may exit before
        // it is read; either way there is simply no match. The kernel cuts comm to 15 characters,
        // which the 12 of "rtkit-daemon" fit.
        const auto comm = base::read_file(it->path() / "comm");
        running = comm && base::trim_white(*comm) == "rtkit-daemon";
    }
    return {running, "/proc/*/comm"};
}

// The effective capabilities of /proc/self/status ("CapEff:\t000001ffffffffff"), bit 23 being
// CAP_SYS_NICE.
SourcedFact<bool> nice_capability_under(const fs::path& root) {
    constexpr unsigned SYS_NICE_BIT = 23;
    const auto status = base::read_file(root / "proc/self/status");
    if (!status) {
        return {};
    }
    const std::string key = "CapEff:";
    const std::size_t at = status->find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = status->find_first_not_of(" \t", at + key.size());
    if (start == std::string::npos) {
        return {};
    }
    std::uint64_t mask = 0;
    const char* first = status->data() + start;
    // Parsing stops at the first character that is not a hex digit, here the line end. An empty
    // value or one wider than 64 bits sets error and leaves the fact at its default.
    const auto [end, error] = std::from_chars(first, status->data() + status->size(), mask, 16);
    if (error != std::errc() || end == first) {
        return {};
    }
    // Bit 23 alone is 0x800000, so a mask of 0000000000800000 shifts down to 1 and gives true,
    // while 0000000000000000 gives false.
    return {((mask >> SYS_NICE_BIT) & 1u) != 0, "/proc/self/status (CapEff)"};
}

// Only an exact "1" or "0" after trimming counts; other text is treated like an unreadable file,
// not as false.
std::optional<bool> switch_file(const fs::path& path) {
    const auto text = base::read_file(path);
    if (!text) {
        return std::nullopt;
    }
    const std::string value = base::trim_white(*text);
    if (value == "1") {
        return true;
    }
    if (value == "0") {
        return false;
    }
    return std::nullopt;
}

} // namespace

namespace tree {

CallFacts call_facts() {
    CallFacts calls;
    calls.realtime_priority_limit = rlimit_of(RLIMIT_RTPRIO);
    calls.locked_memory_limit = rlimit_of(RLIMIT_MEMLOCK);
    calls.realtime_time_limit = rlimit_of(RLIMIT_RTTIME);
    // A size of zero asks only for the number of groups, which sizes the buffer for the second
    // call.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = getgroups(count, groups.data());
        // The second call can return -1, for instance if the set has grown meanwhile; that becomes
        // an empty list instead of a huge size.
        groups.resize(static_cast<std::size_t>(std::max(got, 0)));
        calls.group_ids.assign(groups.begin(), groups.end());
    }
    // POSIX leaves open whether getgroups includes the effective group, so it is added here. A
    // duplicate does no harm, as the list is only searched.
    calls.group_ids.push_back(getegid());
    // getgrnam asks every group database the system has, not only /etc/group.
    if (const group* audio = getgrnam("audio")) {
        // The id is copied at once, since getgrnam returns static storage that a later lookup may
        // overwrite.
        calls.audio_group_id = audio->gr_gid;
    }
    utsname names{};
    if (uname(&names) == 0) {
        calls.kernel_version = names.version;
    }
    return calls;
}

AudioSystemFacts audio_system_facts_under(const fs::path& root, const CallFacts& calls) {
    AudioSystemFacts facts;
    const auto limits = base::read_file(root / "proc/self/limits");
    facts.realtime_priority_limit =
        limit_fact(limits, "Max realtime priority", calls.realtime_priority_limit);
    facts.locked_memory_limit = limit_fact(limits, "Max locked memory", calls.locked_memory_limit);
    facts.realtime_time_limit =
        limit_fact(limits, "Max realtime timeout", calls.realtime_time_limit);
    facts.nice_capability = nice_capability_under(root);

    // Membership counts only when this process holds the group: one added to it since the
    // session began has no effect until the next log-in.
    facts.in_audio_group = {calls.audio_group_id &&
                                std::ranges::find(calls.group_ids, *calls.audio_group_id) !=
                                    calls.group_ids.end(),
                            "getgroups, getgrnam"};

    facts.rtkit_running = rtkit_under(root);
    facts.governors = governors_under(root);
    if (const auto smt = switch_file(root / "sys/devices/system/cpu/smt/active")) {
        facts.smt_active = {*smt, "/sys/devices/system/cpu/smt/active"};
    }

    // The debug file names the model of a PREEMPT_DYNAMIC kernel as it runs, but only root
    // can read it; the version text names the model the kernel was built with.
    const auto preempt = base::read_file(root / "sys/kernel/debug/sched/preempt");
    // A debug file that is readable but yields no mode also falls back to the version text.
    // Without either, preemption keeps its default.
    if (const auto mode = preempt ? proc::preempt_mode(*preempt) : std::nullopt) {
        facts.preemption = {*mode, "/sys/kernel/debug/sched/preempt"};
    } else if (!calls.kernel_version.empty()) {
        facts.preemption = {
            proc::version_preemption(calls.kernel_version).value_or("voluntary or none"), "uname"};
    }

    if (const auto cmdline = base::read_file(root / "proc/cmdline")) {
        facts.threadirqs = {proc::has_word(*cmdline, "threadirqs"), "/proc/cmdline"};
    }
    const auto cpuinfo = base::read_file(root / "proc/cpuinfo");
    if (const auto hypervisor = cpuinfo ? proc::cpuinfo_hypervisor(*cpuinfo) : std::nullopt) {
        facts.virtual_machine = {*hypervisor, "/proc/cpuinfo flags"};
    }
    return facts;
}

} // namespace tree

AudioSystemFacts audio_system_facts() {
    try {
        // An exception discards facts already gathered too, so callers get either the full result
        // or an entirely default one.
        return tree::audio_system_facts_under("/", tree::call_facts());
    } catch (const std::exception&) {
        // Only an allocation can fail here; the facts are a help, never a reason to stop.
        return {};
    }
}

} // namespace platform
