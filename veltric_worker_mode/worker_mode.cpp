#include "veltric_worker_mode/worker_mode.h"

#include "diagnostic_core/calibration.h"
#include "diagnostic_core/progress_log.h"
#include "platform/file_append.h"
#include "platform/path_text.h"
#include "veltric_worker_mode/latency_mode.h"
#include "veltric_worker_mode/soak_mode.h"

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
        diagnostic::emit_error(message);
    } catch (...) {
        // The log cannot be written either; the exit status is all that is left.
    }
    return 1;
}
} // namespace

int worker(const std::vector<std::string>& args, const RootFinder& root,
           const BenchmarkRunner& run) {
    if (args.size() < 3) {
        std::fputs("usage: veltric --worker LOG DEVICE SOUNDFONT [MODE]\n", stderr);
        return 1;
    }
    // A full disk or a file size limit must end the run through the failure path below, not
    // end the process with a signal and no word.
    platform::report_file_size_limit_as_error();
    diagnostic::PROGRESS_PATH = platform::path_from_utf8(args[0]);
    try {
        if (args.size() > 3 && args[3] == SOAK_MODE) {
            return soak_worker(args, root());
        }
        if (args.size() > 3 && args[3] == LATENCY_MODE) {
            return latency_worker(args, root());
        }
        const BenchmarkRequest request{root(), platform::path_from_utf8(args[2]), args[1],
                                       args.size() > 3 ? args[3] : "normal"};
        diagnostic::emit_result(run(request));
        return 0;
    } catch (const std::exception& failure) {
        return report_failure(failure.what());
    } catch (...) {
        return report_failure("The calibration failed for an unknown reason");
    }
}

} // namespace veltric
