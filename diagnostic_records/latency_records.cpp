/*
 * Maps the latency figure and its report to JSON and back, each through a single member list that
 * the codec runs with a Writer or a Reader. The report nests the figure's record, which the codec
 * converts through that record's own to_json and from_json.
 */
#include "diagnostic_records/latency_records.h"

#include "diagnostic_records/record_codec.h"
#include "diagnostic_records/records.h"

namespace diagnostic {

// The member lists: key names and their order, written once for both directions.

template <record_codec::Of<LatencyRecord> R, class V> static void members(R& r, V& v) {
    v("buffer", r.buffer);
    v("periods", r.periods);
    v("median_ms", r.median_ms);
    v("min_ms", r.min_ms);
    v("max_ms", r.max_ms);
    v("ours_ms", r.ours_ms);
    v("server_ms", r.server_ms);
    v("device_reported_ms", r.device_reported_ms);
    v("through", r.through);
    v("notes", r.notes);
}

template <record_codec::Of<LatencyReport> R, class V> static void members(R& r, V& v) {
    v(KIND_MEMBER, r.kind);
    v("started_at", r.started_at);
    v("output", r.output);
    v("buffer", r.buffer);
    v("sample_rate", r.sample_rate);
    v(LATENCY_MEMBER, r.latency);
    // An unmeasured `latency` is still written, as null, while this key is left out when there is
    // no reason to give.
    v.optional_member(LATENCY_REASON_MEMBER, r.latency_not_measured);
    v("finished_at", r.finished_at);
}

Json LatencyRecord::to_json() const {
    return record_codec::write(*this);
}
LatencyRecord LatencyRecord::from_json(const Json& json) {
    return record_codec::read<LatencyRecord>(json);
}

Json LatencyReport::to_json() const {
    return record_codec::write(*this);
}
LatencyReport LatencyReport::from_json(const Json& json) {
    return record_codec::read<LatencyReport>(json);
}

// Ask this before LatencyReport::from_json, which keeps the default kind when the member is
// missing and so makes any document look like a latency report.
bool is_latency_document(const Json& document) {
    if (!document.is_object()) {
        return false;
    }
    const auto kind = document.find(KIND_MEMBER);
    return kind != document.end() && *kind == KIND_LATENCY;
}

} // namespace diagnostic
