#pragma once
// Worker mode: `veltric --worker LOG DEVICE SOUNDFONT [MODE]`.

#include "diagnostic_records/records.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veltric {

struct BenchmarkRequest {
    std::filesystem::path root;
    std::filesystem::path soundfont;
    std::string device;
    std::string mode;
};

// The calibration the worker runs; tests replace it to reach every exit path.
using BenchmarkRunner = std::function<diagnostic::CalibrationReport(const BenchmarkRequest&)>;

BenchmarkRunner default_benchmark_runner();

// Where the resource root comes from (ROOT in the program). It is asked for inside the
// worker's failure handling: a root that cannot be found ends the run with an "error" record
// like any other failure.
using RootFinder = std::function<std::filesystem::path()>;

// `args` are the arguments after "--worker", UTF-8 text. Returns the exit status 0 or 1.
int worker(const std::vector<std::string>& args, const RootFinder& root,
           const BenchmarkRunner& run = default_benchmark_runner());

} // namespace veltric
