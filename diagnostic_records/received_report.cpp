/*
 * Pairs a document with its tolerant reading, keeping the original JSON; an absent, empty or
 * non-object one gives nullopt.
 */
#include "diagnostic_records/received_report.h"

namespace diagnostic {

std::optional<ReceivedReport> received_report(const std::optional<Json>& document) {
    if (!document || !document->is_object() || document->empty()) {
        return std::nullopt;
    }
    return ReceivedReport{*document, CalibrationReport::from_json(*document)};
}

} // namespace diagnostic
