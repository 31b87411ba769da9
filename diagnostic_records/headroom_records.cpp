/*
 * Carries the headroom records to and from JSON through one member list per record: the codec runs
 * the list with a Writer or a Reader, so both directions share keys and order.
 */
#include "diagnostic_records/headroom_records.h"

#include "diagnostic_records/record_codec.h"

namespace diagnostic {

// The member lists: key names and their order, written once for both directions.

template <record_codec::Of<HeadroomCountRecord> R, class V> static void members(R& r, V& v) {
    v("notes", r.notes);
    v("median_budget_percent", r.median_budget_percent);
}

template <record_codec::Of<HeadroomRecord> R, class V> static void members(R& r, V& v) {
    v("notes_at_half_load", r.notes_at_half_load);
    // Written only when set, so a report without the flag still lacks it after a round trip.
    v.optional_member("lower_bound", r.is_lower_bound);
    v("times_reference", r.times_reference);
    v("counts", r.counts);
}

// A stored flag wins; without one, 1024 notes or more give true and 720 gives false.
bool HeadroomRecord::lower_bound() const {
    return is_lower_bound.value_or(notes_at_half_load >= EARLIER_HEADROOM_CEILING);
}

Json HeadroomCountRecord::to_json() const {
    return record_codec::write(*this);
}
HeadroomCountRecord HeadroomCountRecord::from_json(const Json& json) {
    return record_codec::read<HeadroomCountRecord>(json);
}

Json HeadroomRecord::to_json() const {
    return record_codec::write(*this);
}
HeadroomRecord HeadroomRecord::from_json(const Json& json) {
    return record_codec::read<HeadroomRecord>(json);
}

} // namespace diagnostic
