/*
 * Turns a kept soak's JSON document into the texts of one history row, reading it through
 * SoakReport first.
 */
#include "veltric/console/soak_history.h"

#include "diagnostic_records/soak_records.h"
#include "veltric_core/soak_text.h"

namespace veltric {

SoakHistoryColumns soak_history_columns(const diagnostic::Json& document) {
    const diagnostic::SoakReport report = diagnostic::SoakReport::from_json(document);
    SoakHistoryColumns columns;
    columns.verdict = "soak " + soak_length_text(report.seconds_played);
    // ended_early is tested first, so a soak with both flags set shows only the cut: "soak 40 s,
    // cut".
    if (report.ended_early) {
        columns.verdict += ", cut";
    } else if (report.stopped_by_user) {
        columns.verdict += ", stop";
    }
    columns.notes = std::to_string(report.notes);
    columns.buffer = std::to_string(report.buffer);
    columns.glitches = glitch_count_text(report.glitch_count);
    columns.output = report.output.empty() ? "-" : report.output;
    return columns;
}

} // namespace veltric
