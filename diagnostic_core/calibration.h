#pragma once
// The whole calibration that worker mode runs.

#include "diagnostic_core/trial.h"
#include "diagnostic_records/records.h"

#include <filesystem>
#include <string>

namespace diagnostic {

// Runs one calibration and returns the CalibrationReport. Throws std::exception with the
// failure's message; the engine and the timer resolution are released on every way out.
// `timings` are the product's phase lengths; only tests pass shorter ones.
CalibrationReport run_benchmark(const std::filesystem::path& root,
                                const std::filesystem::path& soundfont, const std::string& device,
                                double seconds = 4.0, const std::string& mode = "normal",
                                const TrialTimings& timings = {});

} // namespace diagnostic
