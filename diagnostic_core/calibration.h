#pragma once
// The whole calibration that worker mode runs.

#include "diagnostic_core/records.h"
#include "diagnostic_core/trial.h"

#include <filesystem>
#include <string>

namespace diagnostic {

// The report's "limitations" after the four fixed ones, each only when it happened: the
// worker's priority could not be raised, the audio callback's thread had no realtime
// scheduling.
inline constexpr const char* PRIORITY_NOT_RAISED =
    "The worker ran at normal priority: raising it was not permitted.";
inline constexpr const char* AUDIO_NOT_REALTIME =
    "The audio thread ran without realtime scheduling.";

// Runs one calibration and returns the CalibrationReport. Throws std::exception with the
// failure's message; the engine and the timer resolution are released on every way out.
// `timings` are the product's phase lengths; only tests pass shorter ones.
CalibrationReport run_benchmark(const std::filesystem::path& root,
                                const std::filesystem::path& soundfont, const std::string& device,
                                double seconds = 4.0, const std::string& mode = "normal",
                                const TrialTimings& timings = {});

} // namespace diagnostic
