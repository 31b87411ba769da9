#include "veltric/console/soak_options.h"

#include "diagnostic_records/soak_records.h"
#include "diagnostic_records/trial_ladder.h"
#include "veltric/console/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltric {

namespace {

template <class T> bool whole(const std::string& text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

double soak_duration_seconds(const std::string& text) {
    const auto refuse = [&text]() -> double {
        throw ConsoleUsageError("--soak needs a length with its unit, such as 90s, 20m or 2h "
                                "(from 10s to 24h), not " +
                                text);
    };
    if (text.size() < 2) {
        return refuse();
    }
    const char unit = text.back();
    const double scale = unit == 's' ? 1.0 : unit == 'm' ? 60.0 : unit == 'h' ? 3600.0 : 0.0;
    const std::string number = text.substr(0, text.size() - 1);
    double value = 0.0;
    // Digits and at most one point: no sign, exponent or blank.
    if (scale == 0.0 || number.find_first_not_of("0123456789.") != std::string::npos ||
        !whole(number, value) || !std::isfinite(value)) {
        return refuse();
    }
    const double seconds = value * scale;
    if (seconds < diagnostic::MIN_SOAK_SECONDS || seconds > diagnostic::MAX_SOAK_SECONDS) {
        return refuse();
    }
    return seconds;
}

int soak_buffer(const std::string& text) {
    int value = 0;
    if (!whole(text, value) || std::find(diagnostic::SIZES.begin(), diagnostic::SIZES.end(),
                                         value) == diagnostic::SIZES.end()) {
        throw ConsoleUsageError("--buffer needs one of 64, 128, 256, 512 or 1024, not " + text);
    }
    return value;
}

int soak_notes(const std::string& text) {
    int value = 0;
    if (!whole(text, value) || value < 1 || value > SOAK_MAX_NOTES) {
        throw ConsoleUsageError("--notes needs a number from 1 to " +
                                std::to_string(SOAK_MAX_NOTES) + ", not " + text);
    }
    return value;
}

} // namespace veltric
