#pragma once
// The delay from key to sound after a passed check, at its recommended buffer: the report's
// latency member and, when it is null, why. Like the headroom it cannot change the verdict.

#include "diagnostic_records/records.h"

#include <string>

namespace fluid_engine {
class FluidSequencerEngine;
}

namespace diagnostic {

inline constexpr const char* LATENCY_OUTPUT_WENT_AWAY =
    "the audio output went away during the measurement";

// `engine` is the check's, started with its workload set up and no driver open; `device` the
// check's output. A check that did not pass gets null without a reason.
void run_latency_stage(CalibrationReport& report, fluid_engine::FluidSequencerEngine& engine,
                       const std::string& device);

} // namespace diagnostic
