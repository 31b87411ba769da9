#pragma once
// A check's report as it reached the program: from the worker's "result" record, a report
// file or the history. Every surface (the window, the visual, the terminal, the technical
// text) asks the one question here, so they agree on what counts as a report.

#include "diagnostic_core/json_text.h"
#include "diagnostic_core/records.h"

#include <optional>

namespace diagnostic {

struct ReceivedReport {
    Json document;           // as received, every member in its own order
    CalibrationReport typed; // read tolerantly from it
};

// None when nothing was received, or the document is no object or an empty one: a worker
// always writes its members, so such a report stands for a run that could not finish. Any
// other object is a report, read with the fallbacks of every member it lacks.
std::optional<ReceivedReport> received_report(const std::optional<Json>& document);

} // namespace diagnostic
