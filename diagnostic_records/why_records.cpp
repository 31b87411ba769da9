/*
 * Turns the why-records into JSON and back. Each record has one member list, a template that hands
 * key and field pairs to a visitor, and both to_json and from_json go through record_codec for it.
 * The type constraint on R picks the list that belongs to a record. A key changed here therefore
 * changes writing and reading together, and reports already saved still hold the old key.
 */
#include "diagnostic_records/why_records.h"

#include "diagnostic_records/record_codec.h"

namespace diagnostic {

// The member lists: key names and their order, written once for both directions.

template <record_codec::Of<ProgramUsageRecord> R, class V> static void members(R& r, V& v) {
    v("name", r.name);
    v("processes", r.processes);
    // Covers all processes of the name, so it can pass 100: two that each fill a logical processor
    // give 200.
    v("core_percent", r.core_percent);
}
template <record_codec::Of<UsageRecord> R, class V> static void members(R& r, V& v) {
    v("seconds", r.seconds);
    v("top", r.top);
    v("others_core_percent", r.others_core_percent);
    v("steal_percent", r.steal_percent);
    v("cpu_pressure_percent", r.cpu_pressure_percent);
}
template <record_codec::Of<TrialUsageRecord> R, class V> static void members(R& r, V& v) {
    v("trial", r.trial);
    v("top", r.top);
    v("sound_system_core_percent", r.sound_system_core_percent);
    // Already includes sound_system_core_percent, so adding the two would count the sound system
    // twice.
    v("others_core_percent", r.others_core_percent);
    v("steal_percent", r.steal_percent);
    // None has two meanings: top was not busy on that processor, or the report predates this
    // member.
    v.optional_member("top_on_audio_processor", r.top_on_audio_processor);
}
template <record_codec::Of<SystemFactRecord> R, class V> static void members(R& r, V& v) {
    v("name", r.name);
    v("value", r.value);
    v("source", r.source);
}
template <record_codec::Of<FindingRecord> R, class V> static void members(R& r, V& v) {
    v("kind", r.kind);
    v("what", r.what);
    v("evidence", r.evidence);
    v("change", r.change);
    // A fraction, unlike the percent members: 0.25 is a quarter of the failed trials.
    v("explained_share", r.explained_share);
}
template <record_codec::Of<WhyRecord> R, class V> static void members(R& r, V& v) {
    v("other_programs", r.other_programs);
    v("trial_usage", r.trial_usage);
    v("audio_system", r.audio_system);
    // None differs from false: the system named no policy.
    v("audio_thread_realtime", r.audio_thread_realtime);
    v("findings", r.findings);
}

Json ProgramUsageRecord::to_json() const {
    return record_codec::write(*this);
}
ProgramUsageRecord ProgramUsageRecord::from_json(const Json& json) {
    return record_codec::read<ProgramUsageRecord>(json);
}
Json UsageRecord::to_json() const {
    return record_codec::write(*this);
}
UsageRecord UsageRecord::from_json(const Json& json) {
    return record_codec::read<UsageRecord>(json);
}
Json TrialUsageRecord::to_json() const {
    return record_codec::write(*this);
}
TrialUsageRecord TrialUsageRecord::from_json(const Json& json) {
    return record_codec::read<TrialUsageRecord>(json);
}
Json SystemFactRecord::to_json() const {
    return record_codec::write(*this);
}
SystemFactRecord SystemFactRecord::from_json(const Json& json) {
    return record_codec::read<SystemFactRecord>(json);
}
Json FindingRecord::to_json() const {
    return record_codec::write(*this);
}
FindingRecord FindingRecord::from_json(const Json& json) {
    return record_codec::read<FindingRecord>(json);
}
Json WhyRecord::to_json() const {
    return record_codec::write(*this);
}
WhyRecord WhyRecord::from_json(const Json& json) {
    return record_codec::read<WhyRecord>(json);
}

} // namespace diagnostic
