/*
 * Turns the text of kernel files, mostly from /proc, into numbers, names and flags. The functions
 * work on text the caller has already read; they open no file and keep no state, so they can be
 * called in any order. Line-oriented formats go through for_each_field or line_after,
 * blank-separated ones through take_word, and the words then through counter or decimal_number.
 * Text that is missing or malformed mostly gives an empty optional, so that a caller can tell
 * "unknown" from zero.
 */
#include "platform/linux/proc_text.h"

#include "base/integer_text.h"
#include "base/trim.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

namespace platform::proc {
namespace {

// Calls `line_fn(key, value)` for every "key<blanks>: value" line; an empty line is passed as
// an empty key (it ends a processor block in /proc/cpuinfo).
template <typename Fn> void for_each_field(std::string_view text, Fn line_fn) {
    // A final newline ends the last line without adding an empty one. A caller that gathers blocks
    // therefore has to close the last block itself.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Only the first colon splits, so a value may hold more of them: "model name : A: B" gives
        // the value "A: B".
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            line_fn(base::trim_white(line), std::string_view{});
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1); // the kernel's separator, not part of the value
        }
        line_fn(base::trim_white(line.substr(0, colon)), value);
    }
}

// A fixed set, independent of the locale. The newline is in it, so take_word runs on across line
// ends unless the caller has cut out one line first.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The next blank-separated word of `text`, which loses it; empty at the end.
std::string_view take_word(std::string_view& text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_blank(text[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < text.size() && !is_blank(text[end])) {
        ++end;
    }
    // The word is a view into the caller's text, not a copy. From "  12 34" it takes "12" and
    // leaves " 34".
    const std::string_view word = text.substr(begin, end - begin);
    text.remove_prefix(end);
    return word;
}

// For values that cannot be negative: a minus sign makes the result absent, while a number that is
// too large is passed on as the parser's saturated value.
std::optional<std::uint64_t> counter(std::string_view word) {
    const auto number = base::parse_decimal_integer(word);
    if (!number || number->negative) {
        return std::nullopt;
    }
    return number->saturated;
}

// The line of `text` that starts with `prefix`, without it; absent when none does.
std::optional<std::string_view> line_after(std::string_view text, std::string_view prefix) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.starts_with(prefix)) {
            return line.substr(prefix.size());
        }
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return std::nullopt;
}

} // namespace

// The file repeats the name for each processor; the first one counts. Without such a line the
// result is an empty string.
std::string cpuinfo_model_name(std::string_view cpuinfo) {
    std::optional<std::string> model;
    for_each_field(cpuinfo, [&](const std::string& key, std::string_view value) {
        if (!model && key == "model name") {
            model = std::string(value);
        }
    });
    return model.value_or(std::string{});
}

std::optional<int> cpuinfo_physical_cores(std::string_view cpuinfo) {
    // Threads of one core share a pair and count once, while equal core ids in two packages stay
    // apart. Two packages with cores 0 and 1 and two threads per core make eight blocks but four
    // pairs, so the answer is 4.
    std::set<std::pair<long long, long long>> cores;
    long long package = 0;
    std::optional<long long> core;
    // A block without a core id adds nothing. The package falls back to 0, so a block that names a
    // core but no package does not inherit the previous block's package.
    const auto close_block = [&] {
        if (core) {
            cores.emplace(package, *core);
        }
        package = 0;
        core.reset();
    };
    for_each_field(cpuinfo, [&](const std::string& key, std::string_view value) {
        if (key.empty()) {
            close_block();
        } else if (key == "physical id") {
            package = first_number(value).value_or(0);
        } else if (key == "core id") {
            core = first_number(value);
        }
    });
    // The last block may have no empty line after it. If it had one, this second call finds no
    // core and changes nothing.
    close_block();
    // No core ids at all means the count is unknown, not zero.
    if (cores.empty()) {
        return std::nullopt;
    }
    return static_cast<int>(cores.size());
}

std::optional<MemorySnapshot> meminfo_snapshot(std::string_view meminfo) {
    std::optional<long long> total_kib;
    std::optional<long long> available_kib;
    for_each_field(meminfo, [&](const std::string& key, std::string_view value) {
        if (key == "MemTotal") {
            total_kib = first_number(value);
        } else if (key == "MemAvailable") {
            available_kib = first_number(value);
        }
    });
    // Both lines are required. Negative values are refused because the casts below would turn them
    // into huge unsigned sizes.
    if (!total_kib || !available_kib || *total_kib < 0 || *available_kib < 0) {
        return std::nullopt;
    }
    // The kernel writes "kB" but means KiB.
    return MemorySnapshot{static_cast<std::uint64_t>(*total_kib) * 1024,
                          static_cast<std::uint64_t>(*available_kib) * 1024};
}

std::optional<PidStat> pid_stat(std::string_view stat) {
    // The name may itself hold blanks and parentheses, so it runs from the first "(" to the last
    // ")": "7 (a) b) S 1" gives the name "a) b". Splitting the whole line at blanks would shift
    // every later field.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    PidStat result;
    result.name = std::string(stat.substr(open + 1, close - open - 1));
    // After the name: the state (field 3), ..., utime (field 14), stime (field 15).
    std::string_view rest = stat.substr(close + 1);
    std::optional<std::uint64_t> user;
    std::optional<std::uint64_t> system;
    // The numbers are the kernel's own, counted from 1; the process id and the name are fields 1
    // and 2. Each turn must take exactly one word, also for fields that are not used, or the
    // numbering slips.
    for (int field = 3; field <= 41; ++field) {
        const std::string_view word = take_word(rest);
        if (word.empty()) {
            if (field <= 15) {
                return std::nullopt;
            }
            break; // an older kernel's shorter line: no processor or policy
        }
        if (field == 9) {
            // PF_KTHREAD of the kernel's include/linux/sched.h.
            constexpr std::uint64_t KERNEL_THREAD_FLAG = 0x00200000;
            // Flags that cannot be read count as 0, so the process is taken for an ordinary one.
            result.kernel_thread = (counter(word).value_or(0) & KERNEL_THREAD_FLAG) != 0;
        } else if (field == 14) {
            user = counter(word);
        } else if (field == 15) {
            system = counter(word);
        } else if (field == 39) {
            // The bound keeps the cast within int; a larger or unreadable number leaves the
            // processor as it was.
            if (const auto cpu = counter(word); cpu && *cpu < 1u << 20) {
                result.processor = static_cast<int>(*cpu);
            }
        } else if (field == 41) {
            result.policy = static_cast<int>(counter(word).value_or(0) & 0xff);
        }
    }
    // The fields were there, but one of them was not a non-negative number.
    if (!user || !system) {
        return std::nullopt;
    }
    result.user_ticks = *user;
    result.system_ticks = *system;
    return result;
}

std::optional<CpuTicks> stat_cpu_ticks(std::string_view stat) {
    // The blank in the prefix selects the line for all processors together and passes over "cpu0",
    // "cpu1" and so on.
    auto line = line_after(stat, "cpu ");
    if (!line) {
        return std::nullopt;
    }
    // user nice system idle iowait irq softirq steal guest guest_nice: the older the kernel,
    // the fewer; the guest times are already part of user and nice.
    std::uint64_t ticks[8] = {};
    // Ends as the number of columns read. Columns an older kernel lacks stay 0 and add nothing to
    // the total, but a column that is present and unreadable rejects the line.
    int count = 0;
    for (; count < 8; ++count) {
        const std::string_view word = take_word(*line);
        if (word.empty()) {
            break;
        }
        const auto value = counter(word);
        if (!value) {
            return std::nullopt;
        }
        ticks[count] = *value;
    }
    // Without the fourth column there is no idle time to report.
    if (count < 4) {
        return std::nullopt;
    }
    CpuTicks result;
    for (const std::uint64_t value : ticks) {
        result.total += value;
    }
    // Waiting for I/O counts as idle. "cpu  10 0 5 80 5 0 0 0" gives a total of 100 and an idle
    // time of 85.
    result.idle = ticks[3] + ticks[4];
    // Set only when the kernel wrote the column, so a missing one is not presented as a measured
    // value.
    if (count == 8) {
        result.steal = ticks[7];
    }
    return result;
}

std::optional<PressureLine> pressure_some(std::string_view pressure) {
    auto line = line_after(pressure, "some ");
    if (!line) {
        return std::nullopt;
    }
    std::optional<double> avg10;
    std::optional<std::uint64_t> total;
    // Words are recognised by their key, not by their place, and other keys are skipped: "some
    // avg10=1.50 avg60=0.80 total=12345" gives 1.5 and 12345.
    for (std::string_view word = take_word(*line); !word.empty(); word = take_word(*line)) {
        if (word.starts_with("avg10=")) {
            word.remove_prefix(6);
            double value = 0.0;
            const auto [end, error] =
                std::from_chars(word.data(), word.data() + word.size(), value);
            // The number must fill the whole word: "1.5x" leaves avg10 absent, and with it the
            // result.
            if (error == std::errc{} && end == word.data() + word.size()) {
                avg10 = value;
            }
        } else if (word.starts_with("total=")) {
            total = counter(word.substr(6));
        }
    }
    if (!avg10 || !total) {
        return std::nullopt;
    }
    return PressureLine{*avg10, *total};
}

std::optional<LimitLine> limits_line(std::string_view limits, std::string_view name) {
    // Two levels of optional: the outer one is empty when the word cannot be read, the inner one
    // when the limit is "unlimited".
    const auto value = [](std::string_view word) -> std::optional<std::optional<std::uint64_t>> {
        if (word == "unlimited") {
            return std::optional<std::uint64_t>{};
        }
        if (const auto number = counter(word)) {
            return std::optional<std::uint64_t>{*number};
        }
        return std::nullopt;
    };
    while (!limits.empty()) {
        const auto end = limits.find('\n');
        std::string_view line = limits.substr(0, end);
        limits = end == std::string_view::npos ? std::string_view{} : limits.substr(end + 1);
        // The name is padded with blanks; a longer name that begins with this one is another.
        if (!line.starts_with(name) || line.size() == name.size() || !is_blank(line[name.size()])) {
            continue;
        }
        line.remove_prefix(name.size());
        // The soft limit stands before the hard one, and each take_word consumes its word, so
        // these two lines must keep their order.
        const auto soft = value(take_word(line));
        const auto hard = value(take_word(line));
        // A line with the right name but unreadable limits ends the search.
        if (!soft || !hard) {
            return std::nullopt;
        }
        return LimitLine{*soft, *hard};
    }
    return std::nullopt;
}

std::optional<std::string> whole_program_name(std::string_view cmdline, std::string_view comm) {
    // Arguments are separated by NUL characters; only the first, the program, matters.
    std::string_view first = cmdline.substr(0, cmdline.find('\0'));
    // A process may replace its command line with a title such as "name: details". Cutting there
    // before looking for the slash keeps a path in the details from being taken for the program's
    // folder.
    first = first.substr(0, first.find_first_of(" \t\n:"));
    if (const auto slash = first.rfind('/'); slash != std::string_view::npos) {
        first.remove_prefix(slash + 1);
    }
    // A comm shorter than COMM_LENGTH was not cut, so there is nothing to restore. Otherwise the
    // longer name must begin with it; if not, the command line names something else.
    if (comm.size() < COMM_LENGTH || first.size() <= comm.size() || !first.starts_with(comm)) {
        return std::nullopt;
    }
    return std::string(first);
}

// Compares whole words, so "PREEMPT" is not found in "PREEMPT_RT". An empty word is never found.
bool has_word(std::string_view text, std::string_view word) {
    for (std::string_view next = take_word(text); !next.empty(); next = take_word(text)) {
        if (next == word) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> preempt_mode(std::string_view preempt) {
    const auto open = preempt.find('(');
    const auto close = preempt.find(')', open);
    // The mode in force stands in parentheses: "none voluntary (full)" gives "full". Without a
    // pair, or with nothing between them, the result is absent.
    if (open == std::string_view::npos || close == std::string_view::npos || close == open + 1) {
        return std::nullopt;
    }
    return std::string(preempt.substr(open + 1, close - open - 1));
}

std::optional<std::string> version_preemption(std::string_view version) {
    // Older real-time kernels wrote "PREEMPT RT" as two words.
    if (has_word(version, "PREEMPT_RT") ||
        (has_word(version, "PREEMPT") && has_word(version, "RT"))) {
        return "PREEMPT_RT";
    }
    // Reached only after the real-time test, which has to come first because "PREEMPT RT" also
    // contains the bare word "PREEMPT".
    for (const char* model : {"PREEMPT_DYNAMIC", "PREEMPT"}) {
        if (has_word(version, model)) {
            return model;
        }
    }
    return std::nullopt;
}

// Three answers: absent when there is no "flags" line to judge by, otherwise whether the first
// such line lists the word.
std::optional<bool> cpuinfo_hypervisor(std::string_view cpuinfo) {
    std::optional<bool> hypervisor;
    for_each_field(cpuinfo, [&](const std::string& key, std::string_view value) {
        if (!hypervisor && key == "flags") {
            hypervisor = has_word(value, "hypervisor");
        }
    });
    return hypervisor;
}

std::optional<long long> decimal_number(std::string_view word) {
    // One more than the largest magnitude, so that a saturated value always reads as too large.
    constexpr std::uint64_t largest = std::uint64_t(std::numeric_limits<long long>::max());
    const auto number = base::parse_decimal_integer(word, largest + 2);
    // Negative numbers reach one further: 9223372036854775807 and -9223372036854775808 are
    // accepted, 9223372036854775808 is not.
    if (!number || number->saturated > largest + (number->negative ? 1 : 0)) {
        return std::nullopt;
    }
    if (number->negative) {
        return static_cast<long long>(0 - number->saturated); // modulo 2^64, so LLONG_MIN fits
    }
    return static_cast<long long>(number->saturated);
}

// Whatever follows the first word is ignored, so "16384 kB" reads as 16384.
std::optional<long long> first_number(std::string_view text) {
    return decimal_number(take_word(text));
}

std::optional<std::uint64_t> statm_resident_pages(std::string_view statm) {
    // The first word is the total size. It has to be taken to reach the resident pages behind it,
    // and serves only as a check of the format.
    const auto size = counter(take_word(statm));
    const auto resident = counter(take_word(statm));
    if (!size || !resident) {
        return std::nullopt;
    }
    return resident;
}

std::optional<CpuBandwidth> cpu_max(std::string_view text) {
    const std::string_view quota = take_word(text);
    const auto period = decimal_number(take_word(text));
    if (quota.empty() || !period) {
        return std::nullopt;
    }
    // No quota is expressed as -1, with the period kept: "max 100000" gives -1 and 100000, "50000
    // 100000" gives 50000 and 100000, half a processor.
    if (quota == "max") {
        return CpuBandwidth{-1, *period};
    }
    const auto limit = decimal_number(quota);
    if (!limit) {
        return std::nullopt;
    }
    return CpuBandwidth{*limit, *period};
}

// Compares whole items: "cpu,cpuacct" holds "cpu", "cpuset,cpuacct" does not.
bool lists_item(std::string_view list, std::string_view item) {
    for (;;) {
        const auto comma = list.find(',');
        if (list.substr(0, comma) == item) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        list.remove_prefix(comma + 1);
    }
}

std::optional<std::string> self_cgroup_path(std::string_view self_cgroup, bool unified) {
    while (!self_cgroup.empty()) {
        const auto end = self_cgroup.find('\n');
        const std::string_view line = self_cgroup.substr(0, end);
        self_cgroup =
            end == std::string_view::npos ? std::string_view{} : self_cgroup.substr(end + 1);
        // The path itself may hold ':'.
        const auto first = line.find(':');
        const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        // Lines read "id:controllers:path". The unified hierarchy is the one with id 0 and no
        // controllers, so "0::/a" gives "/a"; otherwise the line whose controllers include cpu is
        // wanted, as in "4:cpu,cpuacct:/b".
        const bool match =
            unified ? (id == "0" && controllers.empty()) : lists_item(controllers, "cpu");
        if (match) {
            return std::string(line.substr(second + 1));
        }
    }
    return std::nullopt;
}

} // namespace platform::proc
