/*
 * Gathers what other programs used while the trials ran and turns it, with the system's settings,
 * into the record that explains the check. add_trial keeps the usage of each trial that had a live
 * phase, and a summary as well when that trial opened the driver but did not pass. finish then
 * combines the kept intervals, puts the settings into words and passes both to findings_for, so it
 * covers just the trials added before it. Processes are summed by program name first and rounded
 * to two places afterwards.
 */
#include "diagnostic_core/why_collector.h"

#include "diagnostic_core/realtime_grant.h"

#include "diagnostic_core/findings.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace diagnostic {
namespace {
// Named apart from the other files' helpers, which a unity build puts in the same unit.
namespace why_words {

double two_places(double value) {
    return round_to(value, 2);
}

std::string count_text(std::uint64_t value) {
    return std::to_string(value);
}

// Picks the largest unit that divides the number exactly, so nothing is rounded away: 8388608
// gives "8 MiB", 65536 gives "64 KiB" and 1536 stays "1536 bytes". Zero is tested apart because it
// divides by everything and would read "0 MiB".
std::string bytes_text(std::uint64_t bytes) {
    if (bytes != 0 && bytes % (1024 * 1024) == 0) {
        return count_text(bytes / (1024 * 1024)) + " MiB";
    }
    if (bytes != 0 && bytes % 1024 == 0) {
        return count_text(bytes / 1024) + " KiB";
    }
    return count_text(bytes) + " bytes";
}

// `number` supplies the wording of a value, so one function serves both counts and bytes. The hard
// limit is added when it differs: 95 and 95 give "95", while 0 with no hard limit gives "0 (hard
// limit unlimited)". Two absent limits compare equal and give a plain "unlimited".
std::string limit_text(const platform::ResourceLimit& limit,
                       const std::function<std::string(std::uint64_t)>& number) {
    const auto one = [&](const std::optional<std::uint64_t>& value) {
        return value ? number(*value) : std::string("unlimited");
    };
    std::string text = one(limit.soft);
    if (limit.hard != limit.soft) {
        text += " (hard limit " + one(limit.hard) + ")";
    }
    return text;
}

// Four processors on "performance" give "performance (all 4 processors)"; a mixture is listed one
// by one, as in "cpu0 performance, cpu1 powersave". The empty case must return first, since
// front() needs an element.
std::string governors_text(const std::vector<platform::CoreGovernor>& governors) {
    if (governors.empty()) {
        return "none exposed";
    }
    const bool same = std::all_of(governors.begin(), governors.end(), [&](const auto& core) {
        return core.governor == governors.front().governor;
    });
    if (same) {
        return governors.front().governor + " (all " + std::to_string(governors.size()) +
               (governors.size() == 1 ? " processor)" : " processors)");
    }
    std::string text;
    for (const platform::CoreGovernor& core : governors) {
        text += (text.empty() ? "cpu" : ", cpu") + std::to_string(core.cpu) + " " + core.governor;
    }
    return text;
}

std::string rate_text(int rate) {
    return std::to_string(rate) + " Hz";
}

// "256/44100" with its meaning; a text of another form as it came.
std::string quantum_text(const std::string& fraction) {
    const auto slash = fraction.find('/');
    if (slash == std::string::npos) {
        return fraction;
    }
    // For "256/44100" this gives "256/44100 (256 frames at 44100 Hz)".
    return fraction + " (" + fraction.substr(0, slash) + " frames at " +
           fraction.substr(slash + 1) + " Hz)";
}

} // namespace why_words
} // namespace

using namespace why_words;

// Sums processes of the same name into one program: two of one name at 30.2 and 12.5 percent
// become a single entry with 2 processes and 42.7. The total for all others is taken from the
// interval, not from this list, so cutting the list does not change it.
UsageRecord usage_record(const platform::UsageInterval& usage, std::size_t top_count) {
    std::map<std::string, ProgramUsageRecord> programs;
    for (const platform::ProcessShare& process : usage.others) {
        ProgramUsageRecord& program = programs[process.name];
        program.name = process.name;
        ++program.processes;
        program.core_percent += process.core_percent;
    }
    std::vector<ProgramUsageRecord> ranked;
    for (auto& [name, program] : programs) {
        // Rounding before the sort makes programs that print alike count as equal: 12.341 and
        // 12.339 both become 12.34 and stay in name order.
        program.core_percent = two_places(program.core_percent);
        ranked.push_back(std::move(program));
    }
    // Busiest first; the map gave them in name order, which stays among equals.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.core_percent > b.core_percent; });
    // The smaller size matters because resize would otherwise pad the list with blank programs
    // when fewer than `top_count` were found.
    ranked.resize(std::min(ranked.size(), top_count));

    UsageRecord record;
    record.seconds = two_places(usage.seconds);
    record.top = std::move(ranked);
    record.others_core_percent = two_places(usage.others_core_percent);
    // An unmeasured value stays empty, which keeps it distinct from a measured 0.
    if (usage.steal_percent) {
        record.steal_percent = two_places(*usage.steal_percent);
    }
    if (usage.cpu_pressure_percent) {
        record.cpu_pressure_percent = two_places(*usage.cpu_pressure_percent);
    }
    return record;
}

// Filters a copy and leaves the grouping to usage_record. The copied total is not recomputed, so
// the removed processes remain part of it.
UsageRecord blamable_usage_record(const platform::UsageInterval& usage, std::size_t top_count) {
    platform::UsageInterval programs = usage;
    std::erase_if(programs.others, [](const platform::ProcessShare& process) {
        return process.kernel_thread || platform::is_sound_system(process.name);
    });
    return usage_record(programs, top_count);
}

TrialUsageRecord trial_usage_record(int trial, const platform::UsageInterval& usage,
                                    std::optional<int> audio_processor) {
    // The candidates for the busiest program: neither the sound system, busy with the check's
    // own sound, nor the kernel's threads. Both still count among all the others.
    platform::UsageInterval programs;
    // The total of all others is not copied here; it is read from `usage` further down, because
    // this interval holds the candidates alone.
    programs.seconds = usage.seconds;
    programs.steal_percent = usage.steal_percent;
    TrialUsageRecord record;
    record.trial = trial;
    for (const platform::ProcessShare& process : usage.others) {
        // The name is tested first, so whatever counts as the sound system is added to its own sum
        // and can't become the busiest program. Kernel threads that fall through both branches are
        // dropped from the candidates.
        if (platform::is_sound_system(process.name)) {
            record.sound_system_core_percent += process.core_percent;
        } else if (!process.kernel_thread) {
            programs.others.push_back(process);
        }
    }
    UsageRecord over = usage_record(programs, 1);
    if (!over.top.empty()) {
        record.top = std::move(over.top.front());
        // One process must meet all three tests by itself: the top program's name, the audio
        // thread's processor and the busy threshold. Two processes just under the threshold don't
        // mark the processor as shared, even if their program's sum is above it.
        const bool shared =
            audio_processor &&
            std::any_of(programs.others.begin(), programs.others.end(), [&](const auto& process) {
                return process.name == record.top->name && process.processor == audio_processor &&
                       process.core_percent >= BUSY_PROGRAM_CORE_PERCENT;
            });
        if (shared) {
            record.top_on_audio_processor = audio_processor;
        }
    }
    // Rounded once after the loop, so the rounding errors of single processes don't add up.
    record.sound_system_core_percent = two_places(record.sound_system_core_percent);
    record.others_core_percent = two_places(usage.others_core_percent);
    record.steal_percent = over.steal_percent;
    return record;
}

std::vector<SystemFactRecord> system_fact_records(const platform::AudioSystemFacts& facts) {
    std::vector<SystemFactRecord> records;
    // The lambda is generic because the facts hold different types; each needs just an optional
    // value and a source. A fact without a value adds no record, so the list's length varies by
    // system while its order stays that of the calls below.
    const auto add = [&](const char* name, const auto& fact, const auto& words) {
        if (fact.value) {
            records.push_back({name, words(*fact.value), fact.source});
        }
    };
    const auto yes_no = [](bool value) { return std::string(value ? "yes" : "no"); };
    const auto as_is = [](const std::string& value) { return value; };

    add("Sound server", facts.sound_server.server, as_is);
    add("Sound server's default sample rate", facts.sound_server.default_sample_rate, rate_text);
    add("PipeWire quantum", facts.sound_server.quantum, quantum_text);
    add("Realtime priority limit", facts.realtime_priority_limit,
        [](const platform::ResourceLimit& limit) { return limit_text(limit, count_text); });
    add("Locked memory limit", facts.locked_memory_limit,
        [](const platform::ResourceLimit& limit) { return limit_text(limit, bytes_text); });
    add("In the \"audio\" group", facts.in_audio_group, yes_no);
    add("rtkit running", facts.rtkit_running, yes_no);
    add("Processor governor", facts.governors, governors_text);
    add("Two threads per core (SMT)", facts.smt_active,
        [](bool active) { return std::string(active ? "active" : "inactive"); });
    add("Kernel preemption", facts.preemption, as_is);
    add("Threaded interrupts (threadirqs)", facts.threadirqs, yes_no);
    add("Virtual machine", facts.virtual_machine, yes_no);
    add("Power plan", facts.power_plan, as_is);
    add("High priority class", facts.high_priority_class, yes_no);
    return records;
}

void WhyCollector::add_trial(int index, const TrialRecord& record,
                             const std::optional<platform::UsageInterval>& live,
                             std::optional<int> audio_processor) {
    // Without a live phase nothing is stored, even for a failed trial. The lists can therefore be
    // shorter than the report's trials, which is why each summary carries its trial's index.
    if (!live) {
        return;
    }
    // Kept for passed trials too, since the combined usage in finish describes the check as a
    // whole.
    live_.push_back(*live);
    // Only a trial that reached the output can have been held up by another program.
    if (!record.passed && record.driver_open) {
        failed_.push_back(trial_usage_record(index, *live, audio_processor));
    }
}

WhyRecord WhyCollector::finish(const std::vector<TrialRecord>& trials,
                               const platform::AudioSystemFacts& facts,
                               std::optional<bool> audio_thread_realtime) const {
    WhyRecord why;
    why.other_programs = usage_record(platform::combined_usage(live_));
    why.trial_usage = failed_;
    why.audio_system = system_fact_records(facts);
    // A realtime thread under a limit of 0 had it from somewhere else: say from where.
    if (const auto by = realtime_granted_by(audio_thread_realtime == true, facts)) {
        why.audio_system.push_back(
            {"Realtime granted by", *by, "the capability, the limit and rtkit, in that order"});
    }
    why.audio_thread_realtime = audio_thread_realtime;
    // Reads why.other_programs, so that member has to be filled before this call.
    why.findings =
        findings_for({trials, failed_, why.other_programs, facts, audio_thread_realtime});
    return why;
}

} // namespace diagnostic
