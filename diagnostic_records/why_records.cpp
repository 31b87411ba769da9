#include "diagnostic_records/why_records.h"

#include "diagnostic_records/record_codec.h"

namespace diagnostic {
namespace {

// The member lists: key names and their order, written once for both directions.

template <class R, class V> void members_of_program_usage(R& r, V& v) {
    v("name", r.name);
    v("processes", r.processes);
    v("core_percent", r.core_percent);
}
template <class R, class V> void members_of_usage(R& r, V& v) {
    v("seconds", r.seconds);
    v("top", r.top);
    v("others_core_percent", r.others_core_percent);
    v("steal_percent", r.steal_percent);
    v("cpu_pressure_percent", r.cpu_pressure_percent);
}
template <class R, class V> void members_of_trial_usage(R& r, V& v) {
    v("trial", r.trial);
    v("top", r.top);
    v("sound_system_core_percent", r.sound_system_core_percent);
    v("others_core_percent", r.others_core_percent);
    v("steal_percent", r.steal_percent);
}
template <class R, class V> void members_of_system_fact(R& r, V& v) {
    v("name", r.name);
    v("value", r.value);
    v("source", r.source);
}
template <class R, class V> void members_of_finding(R& r, V& v) {
    v("kind", r.kind);
    v("what", r.what);
    v("evidence", r.evidence);
    v("change", r.change);
    v("explained_share", r.explained_share);
}
template <class R, class V> void members_of_why(R& r, V& v) {
    v("other_programs", r.other_programs);
    v("trial_usage", r.trial_usage);
    v("audio_system", r.audio_system);
    v("audio_thread_realtime", r.audio_thread_realtime);
    v("findings", r.findings);
}

} // namespace

Json ProgramUsageRecord::to_json() const {
    return record_codec::write(*this,
                               [](const auto& r, auto& v) { members_of_program_usage(r, v); });
}
ProgramUsageRecord ProgramUsageRecord::from_json(const Json& json) {
    return record_codec::read<ProgramUsageRecord>(
        json, [](auto& r, auto& v) { members_of_program_usage(r, v); });
}
Json UsageRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_usage(r, v); });
}
UsageRecord UsageRecord::from_json(const Json& json) {
    return record_codec::read<UsageRecord>(json, [](auto& r, auto& v) { members_of_usage(r, v); });
}
Json TrialUsageRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_trial_usage(r, v); });
}
TrialUsageRecord TrialUsageRecord::from_json(const Json& json) {
    return record_codec::read<TrialUsageRecord>(
        json, [](auto& r, auto& v) { members_of_trial_usage(r, v); });
}
Json SystemFactRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_system_fact(r, v); });
}
SystemFactRecord SystemFactRecord::from_json(const Json& json) {
    return record_codec::read<SystemFactRecord>(
        json, [](auto& r, auto& v) { members_of_system_fact(r, v); });
}
Json FindingRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_finding(r, v); });
}
FindingRecord FindingRecord::from_json(const Json& json) {
    return record_codec::read<FindingRecord>(json,
                                             [](auto& r, auto& v) { members_of_finding(r, v); });
}
Json WhyRecord::to_json() const {
    return record_codec::write(*this, [](const auto& r, auto& v) { members_of_why(r, v); });
}
WhyRecord WhyRecord::from_json(const Json& json) {
    return record_codec::read<WhyRecord>(json, [](auto& r, auto& v) { members_of_why(r, v); });
}

} // namespace diagnostic
