#pragma once
// Why the failed trials of a check failed, in plain words: at most three findings, each
// backed by what this check measured, the one that explains the most failed trials first. A
// check without failed trials, or without measurements that point anywhere, gives none.

#include "diagnostic_records/records.h"
#include "diagnostic_records/why_records.h"
#include "platform/audio_system_facts.h"

#include <optional>
#include <vector>

namespace diagnostic {

// Render times vary widely when the slowest buffer trial's 99th percentile is more than this
// many times the fastest one's, over at least BUFFER_TRIALS_FOR_SPREAD of them.
inline constexpr double RENDER_SPREAD_RATIO = 2.0;
inline constexpr int BUFFER_TRIALS_FOR_SPREAD = 3;
// The host of a virtual machine counts from this share of all processor time.
inline constexpr double HOST_STEAL_PERCENT = 5.0;
inline constexpr std::size_t MAX_FINDINGS = 3;

struct FindingInputs {
    std::vector<TrialRecord> trials;
    // For failed trials: the busiest other program during each (matched by index).
    std::vector<TrialUsageRecord> trial_usage;
    UsageRecord live_usage; // over the live phases
    platform::AudioSystemFacts facts;
    std::optional<bool> audio_thread_realtime; // none: unknown
};

std::vector<FindingRecord> findings_for(const FindingInputs& inputs);

} // namespace diagnostic
