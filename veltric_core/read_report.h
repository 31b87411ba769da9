#pragma once
// Reading a report file back, and what it holds: the console's --show-report and --compare and the
// window's report previews.

#include "diagnostic_records/json_text.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltric {

// A report file that holds JSON, but not an object.
class NotAReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the report file named by the UTF-8 text `path` (UTF-8 JSON, member order kept).
// Throws std::runtime_error "cannot read the report file PATH: REASON" when it cannot be read
// and "the report file PATH does not hold valid JSON" when it is not JSON, NotAReportError
// when the JSON is not an object. A byte of `path` that is not UTF-8 reads as U+FFFD, in the
// name and in the message alike.
diagnostic::Json read_report_file(std::string_view path);

// What a report file holds: a report, or the {"error": ...} form of a run without one.
struct SavedOutcome {
    std::optional<diagnostic::Json> report;
    std::optional<std::string> error;
};

// Reads the outcome from a parsed JSON object: a report (result.json, --json output), a
// whole "result" record {"kind": "result", "report": {...}}, or {"error": text-or-null}.
// Throws std::runtime_error for a "result" record whose report is not an object.
SavedOutcome saved_outcome(const diagnostic::Json& document);

} // namespace veltric
