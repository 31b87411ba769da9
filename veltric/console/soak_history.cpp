#include "veltric/console/soak_history.h"

#include "diagnostic_records/soak_records.h"
#include "veltric/console/soak_options.h"

namespace veltric {

SoakHistoryColumns soak_history_columns(const diagnostic::Json& document) {
    const diagnostic::SoakReport report = diagnostic::SoakReport::from_json(document);
    SoakHistoryColumns columns;
    columns.verdict = "soak " + soak_length_text(report.seconds_played);
    if (report.ended_early) {
        columns.verdict += ", cut";
    } else if (report.stopped_by_user) {
        columns.verdict += ", stop";
    }
    columns.notes = std::to_string(report.notes);
    columns.buffer = std::to_string(report.buffer);
    columns.glitches = report.glitch_count == 0
                           ? "no glitch"
                           : std::to_string(report.glitch_count) +
                                 (report.glitch_count == 1 ? " glitch" : " glitches");
    columns.output = report.output.empty() ? "-" : report.output;
    return columns;
}

} // namespace veltric
