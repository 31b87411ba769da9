/*
 * Runs one benchmark as the worker process and leaves its outcome in the progress log as a
 * "result" or an "error" record. The benchmark itself is passed in as a function.
 */
#include "veltric/shell/worker_mode.h"

#include "diagnostic_core/calibration.h"
#include "diagnostic_core/progress_log.h"

#include <cstdio>
#include <exception>
#include <string>

namespace veltric {

BenchmarkRunner default_benchmark_runner() {
    return [](const BenchmarkRequest& request) {
        return diagnostic::run_benchmark(request.root, request.soundfont, request.device, 4.0,
                                         request.mode);
    };
}

namespace {
int report_failure(const std::string& message) {
    try {
        diagnostic::emit("error", {{"text", message}});
    } catch (...) {
        // The log cannot be written either; the exit status is all that is left.
    }
    return 1;
}
} // namespace

int worker(const std::vector<std::string>& args, const std::filesystem::path& root,
           const BenchmarkRunner& run) {
    if (args.size() < 3) {
        std::fputs("usage: veltric --worker LOG DEVICE SOUNDFONT [MODE]\n", stderr);
        return 1;
    }
    // Set before the run, so that the records go to the caller's log.
    diagnostic::PROGRESS_PATH = args[0];
    // DEVICE precedes SOUNDFONT on the command line but follows it in the request, hence args[2]
    // before args[1].
    const BenchmarkRequest request{root, args[2], args[1], args.size() > 3 ? args[3] : "normal"};
    try {
        const diagnostic::Json report = run(request);
        // Inside the try block, so a result that cannot be written also ends as a failure with
        // status 1.
        diagnostic::emit("result", {{"report", report}});
        return 0;
    } catch (const std::exception& failure) {
        return report_failure(failure.what());
    } catch (...) {
        return report_failure("The calibration failed for an unknown reason");
    }
}

} // namespace veltric
