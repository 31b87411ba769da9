/*
 * Carries a soak's settings across the process boundary as text and plays the soak on the other
 * side. The worker parses the length, buffer and note count, checks their ranges, then runs with a
 * hook that looks for a stop file. Bad arguments throw before anything plays, and worker() reports
 * them.
 */
#include "veltric_worker_mode/soak_mode.h"

#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/soak.h"
#include "platform/path_text.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace veltric {

namespace {

template <class T> T number(const std::string& text, const char* what) {
    T value{};
    // Unlike stream parsing this skips no leading spaces; empty, overflowing or partly numeric
    // text is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error(std::string("The soak's ") + what + " is not a number: " + text);
    }
    return value;
}

} // namespace

std::vector<std::string> soak_mode_arguments(double seconds, int buffer, int notes, bool jack) {
    char text[32];
    // Without a precision this gives the shortest text that parses back to the same double,
    // whatever the locale.
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    std::vector<std::string> args{SOAK_MODE, std::string(text, end), std::to_string(buffer),
                                  std::to_string(notes)};
    if (jack) {
        args.emplace_back(SOAK_THROUGH_JACK_ARGUMENT);
    }
    return args;
}

int soak_worker(const std::vector<std::string>& args, const std::filesystem::path& root) {
    const bool jack = args.size() == 8 && args[7] == SOAK_THROUGH_JACK_ARGUMENT;
    if (args.size() != 7 && !jack) {
        throw std::runtime_error("A soak needs its length, buffer and note count");
    }
    diagnostic::SoakRequest request;
    request.seconds = number<double>(args[4], "length");
    request.buffer = number<int>(args[5], "buffer");
    request.notes = number<int>(args[6], "note count");
    request.jack = jack;
    // Negated so that a length of "nan", which parses, is refused: comparisons with it are false.
    if (!(request.seconds >= diagnostic::MIN_SOAK_SECONDS &&
          request.seconds <= diagnostic::MAX_SOAK_SECONDS) ||
        request.buffer <= 0 || request.notes <= 0) {
        throw std::runtime_error("The soak's length, buffer or note count is out of range");
    }
    // Relies on worker() having set PROGRESS_PATH first; the stop file is looked for beside the
    // log.
    const std::filesystem::path stop =
        diagnostic::PROGRESS_PATH->parent_path() / diagnostic::SOAK_STOP_FILE;
    diagnostic::SoakHooks hooks;
    hooks.stop_requested = [stop] {
        std::error_code ignored;
        // A failed lookup counts as no stop request instead of throwing in mid-soak.
        return std::filesystem::exists(stop, ignored);
    };
    const diagnostic::SoakReport report =
        diagnostic::run_soak(root, platform::path_from_utf8(args[2]), args[1], request, hooks);
    diagnostic::emit_soak_result(report);
    return 0;
}

} // namespace veltric
