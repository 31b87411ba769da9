/*
 * Converts the headroom records to JSON and back. Each record has one member list, a template that
 * both the Writer and the Reader walk, so a key has the same name in both directions and a member
 * added to the list is written and read alike.
 */
#include "diagnostic_core/headroom_records.h"

#include "diagnostic_core/record_codec.h"

#include <algorithm>

namespace diagnostic {
namespace {

template <class R, class V> void members_of_headroom_count(R& r, V& v) {
    v("notes", r.notes);
    v("median_budget_percent", r.median_budget_percent);
}
template <class R, class V> void members_of_headroom(R& r, V& v) {
    v("notes_at_half_load", r.notes_at_half_load);
    v("times_reference", r.times_reference);
    v("counts", r.counts);
}

using record_codec::Reader;
using record_codec::Writer;

} // namespace

// Worked out from the counts, so it also answers for a record read back from JSON. One count at or
// past half load makes it false; with no counts it is true.
bool HeadroomRecord::lower_bound() const {
    return std::ranges::none_of(counts, [](const HeadroomCountRecord& c) {
        return c.median_budget_percent >= HALF_LOAD_PERCENT;
    });
}

Json HeadroomCountRecord::to_json() const {
    return record_codec::write(
        *this, [](const HeadroomCountRecord& r, Writer& v) { members_of_headroom_count(r, v); });
}

HeadroomCountRecord HeadroomCountRecord::from_json(const Json& json) {
    return record_codec::read<HeadroomCountRecord>(
        json, [](HeadroomCountRecord& r, Reader& v) { members_of_headroom_count(r, v); });
}

Json HeadroomRecord::to_json() const {
    return record_codec::write(
        *this, [](const HeadroomRecord& r, Writer& v) { members_of_headroom(r, v); });
}

HeadroomRecord HeadroomRecord::from_json(const Json& json) {
    return record_codec::read<HeadroomRecord>(
        json, [](HeadroomRecord& r, Reader& v) { members_of_headroom(r, v); });
}

} // namespace diagnostic
