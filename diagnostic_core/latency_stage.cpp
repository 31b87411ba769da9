#include "diagnostic_core/latency_stage.h"

#include "diagnostic_core/latency.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/trial.h"
#include "platform/clock.h"

#include <cstdlib>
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
        LatencyRequest request{report.recommendation->period_size, false, {}};
        // A stalled output ends the worker with the check's own result, its delay missing:
        // the main thread waits inside the watched driver call meanwhile, away from `report`.
        request.on_stall = [&report] {
            try {
                report.latency_not_measured = LATENCY_OUTPUT_WENT_AWAY;
                report.finished_at = platform::wall_seconds();
                emit_result(report);
            } catch (...) {
                std::_Exit(1);
            }
            std::_Exit(0);
        };
        LatencyOutcome outcome = measure_latency(engine, device, request);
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
