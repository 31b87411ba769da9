#include "diagnostic_records/headroom_records.h"

#include "diagnostic_records/record_codec.h"

#include <algorithm>

namespace diagnostic {

// The member lists: key names and their order, written once for both directions.

template <record_codec::Of<HeadroomCountRecord> R, class V> static void members(R& r, V& v) {
    v("notes", r.notes);
    v("median_budget_percent", r.median_budget_percent);
}

template <record_codec::Of<HeadroomRecord> R, class V> static void members(R& r, V& v) {
    v("notes_at_half_load", r.notes_at_half_load);
    v("times_reference", r.times_reference);
    v("counts", r.counts);
}

bool HeadroomRecord::lower_bound() const {
    return std::ranges::none_of(counts, [](const HeadroomCountRecord& c) {
        return c.median_budget_percent >= HALF_LOAD_PERCENT;
    });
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
