#pragma once
// Why a soak's glitches happened, by the rules of the check's findings: at most MAX_FINDINGS,
// each backed by what this run measured and ranked by the share of the glitches it explains;
// a run without glitches gets none but the refused realtime, which is a fault of its own.

#include "diagnostic_core/realtime_grant.h"
#include "diagnostic_records/soak_records.h"
#include "platform/audio_system_facts.h"
#include "platform/thread_scheduling.h"

#include <optional>
#include <vector>

namespace diagnostic {

std::vector<FindingRecord>
soak_findings(const SoakReport& report, const std::optional<platform::ThreadScheduling>& thread,
              const platform::AudioSystemFacts& facts,
              const std::optional<JackServerRealtime>& jack_server = std::nullopt);

} // namespace diagnostic
