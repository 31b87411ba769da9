/*
 * Converts the soak's records to and from JSON. Each record type has one function template listing
 * its members, and both directions run through it, so a member's name and order are written down
 * once. The codec supplies the visitor v, which either writes the member it is given or reads it.
 * The status record differs: its kind is added by hand when it is written.
 */
#include "diagnostic_core/soak_records.h"

#include "diagnostic_core/record_codec.h"
#include "diagnostic_core/records.h"

namespace diagnostic {
namespace {

// Which of the optional members are set depends on the glitch: a slow callback has its budget, a
// late gap its length, a callback error its text. The busiest program is there only if its second
// had a usage reading that named one.
template <class R, class V> void members_of_glitch(R& r, V& v) {
    v("at_seconds", r.at_seconds);
    v("kind", r.kind);
    v.optional_member("budget_percent", r.budget_percent);
    v.optional_member("gap_ms", r.gap_ms);
    v.optional_member("error", r.error);
    v.optional_member("busiest_program", r.busiest_program);
    v.optional_member("busiest_core_percent", r.busiest_core_percent);
}
// The optional members come from the once-a-second usage reading, so a second that was not read
// lacks them, while the callback figures are present even when they are zero.
template <class R, class V> void members_of_second(R& r, V& v) {
    v("second", r.second);
    v("callbacks", r.callbacks);
    v("mean_budget_percent", r.mean_budget_percent);
    v("worst_budget_percent", r.worst_budget_percent);
    v("late_gaps", r.late_gaps);
    v("glitches", r.glitches);
    v.optional_member("busiest_program", r.busiest_program);
    v.optional_member("busiest_core_percent", r.busiest_core_percent);
    v.optional_member("steal_percent", r.steal_percent);
    v.optional_member("cpu_pressure_percent", r.cpu_pressure_percent);
}
// The figure for the other seconds is empty when every second read had glitches.
template <class R, class V> void members_of_program(R& r, V& v) {
    v("name", r.name);
    v("glitch_seconds_core_percent", r.glitch_seconds_core_percent);
    v("other_seconds_core_percent", r.other_seconds_core_percent);
}
// The kind is an ordinary member here, unlike in the status record, and is_soak_document
// recognises a report by it.
template <class R, class V> void members_of_soak(R& r, V& v) {
    v(KIND_MEMBER, r.kind);
    v("started_at", r.started_at);
    v("finished_at", r.finished_at);
    v("seconds_asked", r.seconds_asked);
    v("seconds_played", r.seconds_played);
    v("buffer", r.buffer);
    v("periods", r.periods);
    v("notes", r.notes);
    v("sample_rate", r.sample_rate);
    v("output", r.output);
    v("soundfont", r.soundfont);
    v("server_xruns", r.server_xruns);
    v("callbacks", r.callbacks);
    v("worst_budget_percent", r.worst_budget_percent);
    v("worst_second", r.worst_second);
    v("glitch_count", r.glitch_count);
    v("glitch_list_cut", r.glitch_list_cut);
    v("glitches", r.glitches);
    v("ended_early", r.ended_early);
    v("stopped_by_user", r.stopped_by_user);
    v("audio_thread_realtime", r.audio_thread_realtime);
    v("realtime", r.realtime);
    v("findings", r.findings);
    v("programs", r.programs);
    v("chords_struck_again", r.chords_struck_again);
    v("worker_rss_bytes", r.worker_rss_bytes);
    // Last: the longest member by far.
    v("seconds", r.seconds);
}
// The kind is left out of this list, so reading does not look at it.
template <class R, class V> void members_of_status(R& r, V& v) {
    v("seconds_played", r.seconds_played);
    v("seconds_asked", r.seconds_asked);
    v("callbacks", r.callbacks);
    v("worst_budget_percent", r.worst_budget_percent);
    v("glitches", r.glitches);
    v("last_glitch_at", r.last_glitch_at);
    v("buffer", r.buffer);
    v("sample_rate", r.sample_rate);
}

} // namespace

// A function template cannot be passed as an argument, so a generic lambda wraps it. Here R is
// deduced as a const record; in from_json it is a mutable one that the visitor fills.
Json SoakGlitchRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_glitch(r, v); });
}
SoakGlitchRecord SoakGlitchRecord::from_json(const Json& json) {
    return record_codec::read<SoakGlitchRecord>(json,
                                                [](auto& r, auto& v) { members_of_glitch(r, v); });
}
Json SoakSecondRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_second(r, v); });
}
SoakSecondRecord SoakSecondRecord::from_json(const Json& json) {
    return record_codec::read<SoakSecondRecord>(json,
                                                [](auto& r, auto& v) { members_of_second(r, v); });
}
Json SoakProgramRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_program(r, v); });
}
SoakProgramRecord SoakProgramRecord::from_json(const Json& json) {
    return record_codec::read<SoakProgramRecord>(
        json, [](auto& r, auto& v) { members_of_program(r, v); });
}
Json SoakReport::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_soak(r, v); });
}
SoakReport SoakReport::from_json(const Json& json) {
    return record_codec::read<SoakReport>(json, [](auto& r, auto& v) { members_of_soak(r, v); });
}

bool is_soak_document(const Json& document) {
    // Arrays, strings and null are turned away before a member is looked up.
    if (!document.is_object()) {
        return false;
    }
    const auto kind = document.find(KIND_MEMBER);
    // A missing kind must be ruled out before the iterator is dereferenced. Only the kind is
    // tested, so true does not promise that the other members are present or valid.
    return kind != document.end() && *kind == KIND_SOAK;
}

Json SoakStatusRecord::to_json() const {
    Json record = Json::object();
    record[KIND_MEMBER] = KIND_SOAK_STATUS;
    const Json members =
        record_codec::write(*this, [](const auto& r, auto& v) { members_of_status(r, v); });
    // The codec returns an object of its own, so its members are copied into the one that already
    // holds the kind.
    for (const auto& [key, value] : members.items()) {
        record[key] = value;
    }
    return record;
}
SoakStatusRecord SoakStatusRecord::from_json(const Json& json) {
    // The kind is not checked here: the caller has to know that this is a status record.
    return record_codec::read<SoakStatusRecord>(json,
                                                [](auto& r, auto& v) { members_of_status(r, v); });
}

} // namespace diagnostic
