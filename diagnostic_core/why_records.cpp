/*
 * Converts the records that explain a check to and from JSON, and builds usage and system fact
 * records from measured data. For each record type one members_of template pairs the JSON keys
 * with the members; to_json hands it to record_codec::write and from_json hands it to
 * record_codec::read, so the two directions can't drift apart. The builders further down group
 * processes by program name, round to two places and word the settings as text. None of these
 * functions keeps state between calls.
 */
#include "diagnostic_core/why_records.h"

#include "diagnostic_core/record_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace diagnostic {
namespace {

// The member lists: key names and their order, written once for both directions.

template <class R, class V> void members_of_program_usage(R& r, V& v) {
    // R is deduced as const when writing and as non-const when reading, so the same lines serve
    // both. Renaming a key changes both directions at once, and JSON written earlier then no
    // longer has the name that reading asks for.
    v("name", r.name);
    v("processes", r.processes);
    v("core_percent", r.core_percent);
}
template <class R, class V> void members_of_usage(R& r, V& v) {
    v("seconds", r.seconds);
    v("top", r.top);
    v("others_core_percent", r.others_core_percent);
    v("steal_percent", r.steal_percent);
    v("cpu_pressure_percent", r.cpu_pressure_percent);
}
template <class R, class V> void members_of_trial_usage(R& r, V& v) {
    v("trial", r.trial);
    v("top", r.top);
    v("others_core_percent", r.others_core_percent);
    v("steal_percent", r.steal_percent);
}
template <class R, class V> void members_of_system_fact(R& r, V& v) {
    v("name", r.name);
    v("value", r.value);
    v("source", r.source);
}
template <class R, class V> void members_of_finding(R& r, V& v) {
    v("kind", r.kind);
    v("what", r.what);
    v("evidence", r.evidence);
    v("change", r.change);
    v("explained_share", r.explained_share);
}
template <class R, class V> void members_of_why(R& r, V& v) {
    // Apart from audio_thread_realtime, these members are records or lists of records that have a
    // member list of their own above.
    v("other_programs", r.other_programs);
    v("trial_usage", r.trial_usage);
    v("audio_system", r.audio_system);
    v("audio_thread_realtime", r.audio_thread_realtime);
    v("findings", r.findings);
}

double two_places(double value) {
    return round_to(value, 2);
}

std::string count_text(std::uint64_t value) {
    return std::to_string(value);
}

// The units are tried from large to small, and one is used only when it divides evenly: 67108864
// gives "64 MiB", 8192 gives "8 KiB", 1000 gives "1000 bytes". Without the zero tests, 0 would
// come out as "0 MiB".
std::string bytes_text(std::uint64_t bytes) {
    if (bytes != 0 && bytes % (1024 * 1024) == 0) {
        return count_text(bytes / (1024 * 1024)) + " MiB";
    }
    if (bytes != 0 && bytes % 1024 == 0) {
        return count_text(bytes / 1024) + " KiB";
    }
    return count_text(bytes) + " bytes";
}

std::string limit_text(const platform::ResourceLimit& limit,
                       const std::function<std::string(std::uint64_t)>& number) {
    // An absent value means no limit. Both branches must yield a std::string, hence the explicit
    // construction.
    const auto one = [&](const std::optional<std::uint64_t>& value) {
        return value ? number(*value) : std::string("unlimited");
    };
    std::string text = one(limit.soft);
    // Compares the optionals themselves, so two absent limits count as equal and "unlimited" isn't
    // repeated. A soft 1024 under a hard 4096 gives, with count_text, "1024 (hard limit 4096)".
    if (limit.hard != limit.soft) {
        text += " (hard limit " + one(limit.hard) + ")";
    }
    return text;
}

std::string governors_text(const std::vector<platform::CoreGovernor>& governors) {
    if (governors.empty()) {
        return "none exposed";
    }
    // Comparing each processor with the first is enough to show that all agree. A single processor
    // always passes and gets the singular wording, "(all 1 processor)".
    const bool same = std::all_of(governors.begin(), governors.end(), [&](const auto& core) {
        return core.governor == governors.front().governor;
    });
    if (same) {
        return governors.front().governor + " (all " + std::to_string(governors.size()) +
               (governors.size() == 1 ? " processor)" : " processors)");
    }
    std::string text;
    for (const platform::CoreGovernor& core : governors) {
        // The text is still empty for the first processor alone, so the comma goes between entries
        // and never in front.
        text += (text.empty() ? "cpu" : ", cpu") + std::to_string(core.cpu) + " " + core.governor;
    }
    return text;
}

} // namespace

Json ProgramUsageRecord::to_json() const {
    // The generic lambda is needed because a function template can't be passed as an argument by
    // its bare name. It takes the record as const, so writing can't alter it.
    return record_codec::write(*this,
                               [](const auto& r, auto& v) { members_of_program_usage(r, v); });
}
ProgramUsageRecord ProgramUsageRecord::from_json(const Json& json) {
    // The record type is named explicitly because there is no object yet to deduce it from; the
    // lambda takes a mutable reference so that the members can be filled in.
    return record_codec::read<ProgramUsageRecord>(
        json, [](auto& r, auto& v) { members_of_program_usage(r, v); });
}
Json UsageRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_usage(r, v); });
}
UsageRecord UsageRecord::from_json(const Json& json) {
    return record_codec::read<UsageRecord>(json, [](auto& r, auto& v) { members_of_usage(r, v); });
}
Json TrialUsageRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_trial_usage(r, v); });
}
TrialUsageRecord TrialUsageRecord::from_json(const Json& json) {
    return record_codec::read<TrialUsageRecord>(
        json, [](auto& r, auto& v) { members_of_trial_usage(r, v); });
}
Json SystemFactRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_system_fact(r, v); });
}
SystemFactRecord SystemFactRecord::from_json(const Json& json) {
    return record_codec::read<SystemFactRecord>(
        json, [](auto& r, auto& v) { members_of_system_fact(r, v); });
}
Json FindingRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_finding(r, v); });
}
FindingRecord FindingRecord::from_json(const Json& json) {
    return record_codec::read<FindingRecord>(json,
                                             [](auto& r, auto& v) { members_of_finding(r, v); });
}
Json WhyRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_why(r, v); });
}
WhyRecord WhyRecord::from_json(const Json& json) {
    return record_codec::read<WhyRecord>(json, [](auto& r, auto& v) { members_of_why(r, v); });
}

// Works in three steps: add up the processes of each name, round and rank the programs, then cut
// the list to `top_count`. Seconds, the total of the others and the optional figures come straight
// from the interval and don't depend on that cut.
UsageRecord usage_record(const platform::UsageInterval& usage, std::size_t top_count) {
    std::map<std::string, ProgramUsageRecord> programs;
    for (const platform::ProcessShare& process : usage.others) {
        // The first process of a name creates its entry here and later ones find it again, so the
        // count and the sum build up in one place.
        ProgramUsageRecord& program = programs[process.name];
        program.name = process.name;
        ++program.processes;
        program.core_percent += process.core_percent;
    }
    std::vector<ProgramUsageRecord> ranked;
    for (auto& [name, program] : programs) {
        // Done after the summing and before the ranking: three processes at 0.004 percent add up
        // to 0.012 and show as 0.01, whereas rounding each one first would give 0.
        program.core_percent = two_places(program.core_percent);
        ranked.push_back(std::move(program));
    }
    // Busiest first; the map gave them in name order, which stays among equals.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.core_percent > b.core_percent; });
    // With 2 programs and a `top_count` of 3 the list keeps its 2 entries; a bare resize to 3
    // would add an empty one.
    ranked.resize(std::min(ranked.size(), top_count));

    UsageRecord record;
    record.seconds = two_places(usage.seconds);
    record.top = std::move(ranked);
    record.others_core_percent = two_places(usage.others_core_percent);
    if (usage.steal_percent) {
        record.steal_percent = two_places(*usage.steal_percent);
    }
    if (usage.cpu_pressure_percent) {
        record.cpu_pressure_percent = two_places(*usage.cpu_pressure_percent);
    }
    return record;
}

TrialUsageRecord trial_usage_record(int trial, const platform::UsageInterval& usage) {
    // Asks for a single program, the busiest by summed share. The figures copied from `over` are
    // already rounded, so they need no second rounding.
    UsageRecord over = usage_record(usage, 1);
    TrialUsageRecord record;
    record.trial = trial;
    // An interval without other processes gives an empty list, on which front() must not be
    // called; `top` then keeps its default.
    if (!over.top.empty()) {
        record.top = std::move(over.top.front());
    }
    record.others_core_percent = over.others_core_percent;
    record.steal_percent = over.steal_percent;
    return record;
}

std::vector<SystemFactRecord> system_fact_records(const platform::AudioSystemFacts& facts) {
    std::vector<SystemFactRecord> records;
    // Takes any fact that has an optional value and a source, whatever the value's type, and
    // `words` turns that value into text. An absent value is skipped, so "no" in the result means
    // the system did answer.
    const auto add = [&](const char* name, const auto& fact, const auto& words) {
        if (fact.value) {
            records.push_back({name, words(*fact.value), fact.source});
        }
    };
    const auto yes_no = [](bool value) { return std::string(value ? "yes" : "no"); };
    const auto as_is = [](const std::string& value) { return value; };

    // The order of these calls is the order of the records returned. Both limits share limit_text
    // and differ in the number wording: a count for the priority, bytes for the memory.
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

} // namespace diagnostic
