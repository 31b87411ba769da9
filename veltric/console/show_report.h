#pragma once
// `veltric --show-report FILE [--technical | --chart OUT]`: the verdict (or the technical
// text) of a saved report, as the console run printed it, and with --chart its picture.

#include "diagnostic_records/records.h"
#include "veltric/console/options.h"

#include <optional>
#include <string>

namespace veltric {

// What a report file holds: a report, or the {"error": ...} form of a run without one.
struct SavedOutcome {
    std::optional<diagnostic::Json> report;
    std::optional<std::string> error;
};

// Reads the outcome from a parsed JSON object: a report (result.json, --json output), a
// whole "result" record {"kind": "result", "report": {...}}, or {"error": text-or-null}.
// Throws std::runtime_error for a "result" record whose report is not an object.
SavedOutcome saved_outcome(const diagnostic::Json& document);

// Prints the text, of the last kept report when the command names no file; `program` is how
// the user started this program, for the command the verdict ends with. A missing,
// unreadable or non-object file is a message on the error stream and CONSOLE_USAGE. A chart
// that cannot be drawn (no report in the file, or not written) is one and CONSOLE_NOT_PASSED.
// Otherwise returns 0.
int show_report(const ShowReportCommand& command, const std::string& program);

} // namespace veltric
