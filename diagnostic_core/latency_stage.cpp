#include "diagnostic_core/latency_stage.h"

#include "diagnostic_core/latency.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/trial.h"

#include <stdexcept>

namespace diagnostic {

void run_latency_stage(CalibrationReport& report, fluid_engine::FluidSequencerEngine& engine,
                       const std::string& device) {
    report.latency.emplace();
    if (!passed_check(report) || !report.recommendation) {
        return;
    }
    emit_progress({LATENCY_PROGRESS, {}, {}});
    try {
        LatencyOutcome outcome =
            measure_latency(engine, device, {report.recommendation->period_size, false});
        *report.latency = std::move(outcome.figure);
        if (!*report.latency) {
            report.latency_not_measured = std::move(outcome.reason);
        }
    } catch (const std::exception& failure) {
        // The check's verdict stands; only its delay is missing.
        report.latency_not_measured = failure.what() == std::string(OUTPUT_WENT_AWAY)
                                          ? LATENCY_OUTPUT_WENT_AWAY
                                          : failure.what();
    }
}

} // namespace diagnostic
