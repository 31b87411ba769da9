#pragma once
// The texts of the delay from key to sound: the warning before the notes, and the one line of
// the figure (or of why there is none), the same for the terminal, the technical text and the
// window.

#include "diagnostic_records/records.h"

#include <optional>
#include <string>

namespace veltric {

inline constexpr const char* LATENCY_CLICKS_WARNING = "You will hear 20 short clicks.";

// "From key to sound: about 14 ms at buffer 128 (11.6 ms in Veltric's buffers, 2.4 ms in the
// sound server; the device itself reports 0 ms)", with what the driver keeps ahead where the
// record tells it. No line end.
std::string latency_line(const diagnostic::LatencyRecord& latency);
// "From key to sound: not measured, because REASON."
std::string latency_missing_line(const std::string& reason);
// The line of a check's report: none when the report has no such member (an older worker) or
// the check had no stage (null without a reason).
std::optional<std::string> report_latency_line(const diagnostic::CalibrationReport& report);
// The window's verdict text `body` with the report's line under it, a blank line between.
std::string with_latency_line(std::string body, const diagnostic::CalibrationReport& report);

} // namespace veltric
