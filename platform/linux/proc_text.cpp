#include "platform/linux/proc_text.h"

#include "base/trim.h"

#include <charconv>
#include <set>
#include <utility>

namespace platform::proc {
namespace {

// Calls `line_fn(key, value)` for every "key<blanks>: value" line; an empty line is passed as
// an empty key (it ends a processor block in /proc/cpuinfo).
template <typename Fn> void for_each_field(std::string_view text, Fn line_fn) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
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

std::optional<long long> leading_number(std::string_view value) {
    const std::string text = base::trim_white(value);
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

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
    std::set<std::pair<long long, long long>> cores;
    long long package = 0;
    std::optional<long long> core;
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
            package = leading_number(value).value_or(0);
        } else if (key == "core id") {
            core = leading_number(value);
        }
    });
    close_block();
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
            total_kib = leading_number(value);
        } else if (key == "MemAvailable") {
            available_kib = leading_number(value);
        }
    });
    if (!total_kib || !available_kib || *total_kib < 0 || *available_kib < 0) {
        return std::nullopt;
    }
    // The kernel writes "kB" but means KiB.
    return MemorySnapshot{static_cast<std::uint64_t>(*total_kib) * 1024,
                          static_cast<std::uint64_t>(*available_kib) * 1024};
}

} // namespace platform::proc
