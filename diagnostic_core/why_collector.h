#pragma once
// What a check gathers to say why it went as it did: what the other programs used during each
// live phase, and at the end the system's settings and the findings drawn from them.

#include "diagnostic_records/records.h"
#include "diagnostic_records/why_records.h"
#include "platform/audio_system_facts.h"
#include "platform/process_usage.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace diagnostic {

// The interval's processes grouped into programs by name, the busiest `top_count` kept.
UsageRecord usage_record(const platform::UsageInterval& usage, std::size_t top_count = 3);
// `audio_processor`: where the trial's audio thread ran, when it ran without realtime.
TrialUsageRecord trial_usage_record(int trial, const platform::UsageInterval& usage,
                                    std::optional<int> audio_processor = std::nullopt);
// As usage_record, but only programs that can be blamed make the top: neither the sound system,
// busy with our own sound, nor the kernel's threads. Both still count among all the others.
UsageRecord blamable_usage_record(const platform::UsageInterval& usage, std::size_t top_count);

// The facts the system gave, in words; those it could not tell are left out.
std::vector<SystemFactRecord> system_fact_records(const platform::AudioSystemFacts& facts);

// Main thread of the worker, one trial after the other.
class WhyCollector {
public:
    // The trial at `index` of the report's trials has ended; `live` is what the other
    // programs used during its live phase (none when the trial had no live phase).
    void add_trial(int index, const TrialRecord& record,
                   const std::optional<platform::UsageInterval>& live,
                   std::optional<int> audio_processor = std::nullopt);

    WhyRecord finish(const std::vector<TrialRecord>& trials,
                     const platform::AudioSystemFacts& facts,
                     std::optional<bool> audio_thread_realtime) const;

private:
    std::vector<platform::UsageInterval> live_;
    std::vector<TrialUsageRecord> failed_;
};

} // namespace diagnostic
