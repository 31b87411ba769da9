/*
 * Words the delay from key to sound, or the reason it was not measured, as one line.
 * report_latency_line() picks between the two from a check's report, and with_latency_line() adds
 * its choice to a longer text.
 */
#include "veltric_core/latency_text.h"

#include "base/number_text.h"

namespace veltric {

namespace {

std::string decimals(double value, int count) {
    // A value that fixed_text cannot write shows as "?".
    return base::fixed_text(value, count).value_or("?");
}

// A whole millisecond from 10 ms on, a tenth below: what a player can tell apart.
std::string about(double ms) {
    // The limit is tested before rounding: 11.6 reads "12", while 9.96 still reads "10.0".
    return ms >= 10.0 ? decimals(ms, 0) : decimals(ms, 1);
}

} // namespace

std::string latency_line(const diagnostic::LatencyRecord& latency) {
    std::string line = "From key to sound: about " + about(latency.median_ms) + " ms at buffer " +
                       std::to_string(latency.buffer);
    if (latency.periods) {
        line += " with " + std::to_string(*latency.periods) + " periods queued";
    }
    line += " (" + decimals(latency.ours_ms, 1) + " ms in Veltric's buffers, ";
    // This wording ends the line early, because the server's figure already includes the device's
    // delay and no separate one follows.
    if (latency.through == diagnostic::THROUGH_JACK_PORTS) {
        return line + decimals(latency.server_ms, 1) +
               " ms that the JACK server declares for its playback ports, the device's own delay "
               "included)";
    }
    line += decimals(latency.server_ms, 1) + " ms in the sound server; the device itself reports ";
    return line + (latency.device_reported_ms ? decimals(*latency.device_reported_ms, 1) + " ms)"
                                              : std::string("nothing)"));
}

std::string latency_missing_line(const std::string& reason) {
    return "From key to sound: not measured, because " + reason + ".";
}

std::optional<std::string> report_latency_line(const diagnostic::CalibrationReport& report) {
    if (!report.latency) {
        return std::nullopt;
    }
    // The outer optional tells whether the report has the member at all, the inner one whether it
    // holds a figure.
    if (*report.latency) {
        return latency_line(**report.latency);
    }
    if (report.latency_not_measured) {
        return latency_missing_line(*report.latency_not_measured);
    }
    return std::nullopt;
}

std::string with_latency_line(std::string body, const diagnostic::CalibrationReport& report) {
    // Without a line the body comes back unchanged, with no trailing blank line.
    if (const std::optional<std::string> line = report_latency_line(report)) {
        body += "\n\n" + *line;
    }
    return body;
}

} // namespace veltric
