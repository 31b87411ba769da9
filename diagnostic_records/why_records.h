#pragma once
// The records of why a check went as it did: which other programs used the processor, the
// system's settings for realtime audio, and the findings drawn from them. They follow the
// conventions of records.h: members listed once in a fixed order, tolerant reading.

#include "diagnostic_records/json_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// The kinds of finding.
inline constexpr const char* FINDING_BUSY_PROGRAM = "busy_program";
inline constexpr const char* FINDING_NO_REALTIME = "no_realtime";
inline constexpr const char* FINDING_POWER_SAVING = "power_saving";
inline constexpr const char* FINDING_HOST_STEAL = "host_steal";

// Another program counts as busy during a trial from this share of one core.
inline constexpr double BUSY_PROGRAM_CORE_PERCENT = 25.0;

// One program: every process of that name together (a browser runs dozens).
struct ProgramUsageRecord {
    std::string name;
    int processes = 0;
    double core_percent = 0.0; // 100: one logical processor busy all the time

    Json to_json() const;
    static ProgramUsageRecord from_json(const Json& json);
};

// The other programs over a span of the check (the live phases).
struct UsageRecord {
    double seconds = 0.0;
    std::vector<ProgramUsageRecord> top; // the busiest first
    double others_core_percent = 0.0;    // every other program together
    std::optional<double> steal_percent; // none where the system does not count it
    std::optional<double> cpu_pressure_percent;

    Json to_json() const;
    static UsageRecord from_json(const Json& json);
};

// The busiest other program during one trial, the sound system apart: its server works for
// the check's own sound.
struct TrialUsageRecord {
    int trial = 0; // its index among the report's trials
    std::optional<ProgramUsageRecord> top;
    double sound_system_core_percent = 0.0;
    double others_core_percent = 0.0; // every other program, the sound system included
    std::optional<double> steal_percent;
    // The audio thread's processor when `top` was busy on it too (a thread without realtime
    // only); none otherwise, and in reports written before it was kept.
    std::optional<int> top_on_audio_processor = std::nullopt;

    Json to_json() const;
    static TrialUsageRecord from_json(const Json& json);
};

// A system setting in words, and where it was read.
struct SystemFactRecord {
    std::string name;
    std::string value;
    std::string source;

    Json to_json() const;
    static SystemFactRecord from_json(const Json& json);
};

struct FindingRecord {
    std::string kind; // one of the FINDING_ names above
    std::string what;
    std::string evidence;
    std::string change;
    double explained_share = 0.0; // of the failed trials, 0..1

    Json to_json() const;
    static FindingRecord from_json(const Json& json);
};

// All of it, as one member of a report.
struct WhyRecord {
    UsageRecord other_programs;
    std::vector<TrialUsageRecord> trial_usage;
    std::vector<SystemFactRecord> audio_system;
    std::optional<bool> audio_thread_realtime; // none: the system names no policy
    std::vector<FindingRecord> findings;

    Json to_json() const;
    static WhyRecord from_json(const Json& json);
};

} // namespace diagnostic
