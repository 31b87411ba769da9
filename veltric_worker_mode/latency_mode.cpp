/*
 * Writes and reads the arguments of a latency run. The built list follows LOG, DEVICE and
 * SOUNDFONT, so the worker finds the buffer at index 4 and the optional jack word at index 5. It
 * checks both before measuring, then emits the report as a result record; unusable arguments
 * throw, which worker() turns into an error record and status 1.
 */
#include "veltric_worker_mode/latency_mode.h"

#include "diagnostic_core/latency.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_records/trial_ladder.h"
#include "platform/path_text.h"
#include "veltric_worker_mode/soak_mode.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace veltric {

std::vector<std::string> latency_mode_arguments(int buffer, bool jack) {
    std::vector<std::string> args{LATENCY_MODE, std::to_string(buffer)};
    if (jack) {
        args.emplace_back(SOAK_THROUGH_JACK_ARGUMENT);
    }
    return args;
}

int latency_worker(const std::vector<std::string>& args, const std::filesystem::path& root) {
    const bool jack = args.size() == 6 && args[5] == SOAK_THROUGH_JACK_ARGUMENT;
    if (args.size() != 5 && !jack) {
        throw std::runtime_error("A latency measurement needs its buffer");
    }
    diagnostic::LatencyRequest request;
    request.jack = jack;
    const std::string& text = args[4];
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), request.buffer);
    // The end check refuses text such as "256x", where parsing stops early. A direct run accepts
    // just the listed sizes, a JACK run any positive buffer.
    if (error != std::errc() || end != text.data() + text.size() || request.buffer <= 0 ||
        (!jack && std::find(diagnostic::SIZES.begin(), diagnostic::SIZES.end(), request.buffer) ==
                      diagnostic::SIZES.end())) {
        throw std::runtime_error("The latency measurement's buffer is out of range: " + text);
    }
    const diagnostic::LatencyReport report =
        diagnostic::run_latency(root, platform::path_from_utf8(args[2]), args[1], request);
    diagnostic::emit(diagnostic::KIND_RESULT, {{diagnostic::REPORT_MEMBER, report.to_json()}});
    return 0;
}

} // namespace veltric
