/*
 * Turns the records of a calibration run into JSON and back, and holds the pass rule of the check.
 * Each to_json() and from_json() goes through record_codec, which is handed the record's members()
 * template, so one list of keys serves writing and reading. Values with a JSON form of their own,
 * Stage and BudgetPercent, pass through the encode() and decode() overloads here. ProgressRecord
 * alone builds its JSON by hand, because its "kind" is not a field of the struct.
 */
#include "diagnostic_records/records.h"

#include "diagnostic_records/record_codec.h"

#include <array>
#include <cstdint>
#include <utility>

namespace diagnostic {

namespace {

// Both lookups below read this table. A new Stage needs a row here and a larger array size;
// without the row its name is written as "", which stage_named() reads back as none.
constexpr std::array<std::pair<Stage, const char*>, 4> STAGE_NAMES{{
    {Stage::buffer, "buffer"},
    {Stage::confirmation, "confirmation"},
    {Stage::polyphony, "polyphony"},
    {Stage::sustain, "sustain"},
}};

} // namespace

// This file's own kinds, found from the shared templates by argument-dependent lookup; static,
// so that a combined compile of several record files holds no second definition.

static Json encode(Stage stage) {
    return stage_name(stage);
}
static Json encode(const BudgetPercent& percent) {
    // The flag decides the JSON number type: {100.0, true} is written as 100, {100.0, false} as
    // 100.0.
    if (percent.whole) {
        return static_cast<std::int64_t>(percent.value);
    }
    return percent.value;
}
static bool decode(const Json& json, Stage& value) {
    // The type is tested before get(), so only a string is ever converted. The temporary string
    // lives until stage_named() has returned, and the result holds no view into it.
    const auto stage = json.is_string() ? stage_named(json.get<std::string>()) : std::nullopt;
    // On failure the target stays untouched, which lets a field keep its default.
    if (stage) {
        value = *stage;
    }
    return stage.has_value();
}
static bool decode(const Json& json, BudgetPercent& value) {
    if (!json.is_number()) {
        return false;
    }
    // Only an integer that the integer form can write again keeps it; a larger one stays the
    // double it was read as.
    const double number = json.get<double>();
    // The bounds lie just inside the int64 range (about 9.223e18), so the cast in encode() cannot
    // overflow. Read 100 and the result is {100.0, true}; read 100.0 and it is {100.0, false}; the
    // integer 10000000000000000000 also gives false.
    value = {number, !json.is_number_float() && number > -9.2e18 && number < 9.2e18};
    return true;
}

// The member lists: key names and their order, written once for both directions.

template <record_codec::Of<SystemInfo> R, class V> static void members(R& r, V& v) {
    v("cpu_model", r.cpu_model);
    v("physical_cores", r.physical_cores);
    v("logical_processors", r.logical_processors);
    v("ram_total_bytes", r.ram_total_bytes);
    v("ram_available_bytes", r.ram_available_bytes);
    v("os", r.os);
    v("os_build", r.os_build);
    v("architecture", r.architecture);
    v("captured_at", r.captured_at);
}

template <record_codec::Of<RunContext> R, class V> static void members(R& r, V& v) {
    v("computer", r.computer);
    v("system", r.system);
    v("soundfont", r.soundfont);
    v("soundfont_size", r.soundfont_size);
    v("soundfont_mtime_ns", r.soundfont_mtime_ns);
    v("device", r.device);
    v("sample_rate", r.sample_rate);
    v("test_version", r.test_version);
}

template <record_codec::Of<TestProfile> R, class V> static void members(R& r, V& v) {
    v("mode", r.mode);
    v("original_affinity", r.original_affinity);
    v("affinity", r.affinity);
    // optional_member() leaves the key out when there is no value, so an uncapped profile shows no
    // cap keys at all.
    v.optional_member("cpu_rate", r.cpu_rate);
    v.optional_member("cpu_rate_flags", r.cpu_rate_flags);
    v.optional_member("logical_processors", r.logical_processors);
    v.optional_member("target_core_fraction", r.target_core_fraction);
}

template <record_codec::Of<TrialRecord> R, class V> static void members(R& r, V& v) {
    v("stage", r.stage);
    v("test_notes", r.test_notes);
    v("confirmation", r.confirmation);
    v("period_size", r.period_size);
    v("periods", r.periods);
    v("passed", r.passed);
    v("driver_open", r.driver_open);
    v("render_blocks", r.render_blocks);
    // A plain optional double, unlike the two worst-case percents, which are BudgetPercent and so
    // keep the difference between 100 and 100.0.
    v("render_p99_budget_percent", r.render_p99_budget_percent);
    v("render_worst_budget_percent", r.render_worst_budget_percent);
    v("callbacks", r.callbacks);
    v("callback_frame_sizes", r.callback_frame_sizes);
    v("callback_worst_budget_percent", r.callback_worst_budget_percent);
    v("late_callback_gaps", r.late_callback_gaps);
    v("callback_errors", r.callback_errors);
    v("peak_synth_voices", r.peak_synth_voices);
    v("estimated_queue_ms", r.estimated_queue_ms);
}

template <record_codec::Of<Recommendation> R, class V> static void members(R& r, V& v) {
    v("period_size", r.period_size);
    v("periods", r.periods);
}

template <record_codec::Of<CalibrationReport> R, class V> static void members(R& r, V& v) {
    v("context", r.context);
    v("started_at", r.started_at);
    v(SYSTEM_INFO_MEMBER, r.system_info);
    v("trials", r.trials);
    v("notes", r.notes);
    v("effects", r.effects);
    v("scope", r.scope);
    v("test_profile", r.test_profile);
    v("sustained_note_capacity", r.sustained_note_capacity);
    v("sustained_capacity_buffer", r.sustained_capacity_buffer);
    v("synthesis_cores", r.synthesis_cores);
    v("engine_voice_limit", r.engine_voice_limit);
    v("tested_note_capacity", r.tested_note_capacity);
    v("capacity_buffer", r.capacity_buffer);
    v("note_capacity_is_ceiling", r.note_capacity_is_ceiling);
    v("recommendation", r.recommendation);
    v("observed_cpu_core_percent", r.observed_cpu_core_percent);
    v("worker_rss_bytes", r.worker_rss_bytes);
    v("sample_rate_note", r.sample_rate_note);
    v("reference_soundfont_bytes", r.reference_soundfont_bytes);
    v("finished_at", r.finished_at);
    v("actual_latency_measured", r.actual_latency_measured);
    v("dropouts_measured", r.dropouts_measured);
    v("limitations", r.limitations);
    // These four may be absent as keys, so a report read without them is written again without
    // them. For headroom and latency the outer optional decides whether the key exists and the
    // inner one whether its value is null.
    v.optional_member(WHY_MEMBER, r.why);
    v.optional_member(HEADROOM_MEMBER, r.headroom);
    v.optional_member(LATENCY_MEMBER, r.latency);
    v.optional_member(LATENCY_REASON_MEMBER, r.latency_not_measured);
}

template <record_codec::Of<ProgressRecord> R, class V> static void members(R& r, V& v) {
    // "kind" is missing from this list on purpose: to_json() writes it, and reading passes over it
    // as an unknown member.
    v.optional_member(TEXT_MEMBER, r.text);
    v.optional_member("stage", r.stage);
    v.optional_member("notes", r.notes);
}

const char* stage_name(Stage stage) {
    // The returned pointer is to a string literal and stays valid for the whole program. A value
    // without a row gives "", not nullptr.
    for (const auto& [value, name] : STAGE_NAMES) {
        if (value == stage) {
            return name;
        }
    }
    return "";
}

std::optional<Stage> stage_named(std::string_view name) {
    for (const auto& [value, stage_text] : STAGE_NAMES) {
        // Compares the text, not the pointers, and case counts: "Buffer" finds nothing.
        if (name == stage_text) {
            return value;
        }
    }
    return std::nullopt;
}

Json SystemInfo::to_json() const {
    return record_codec::write(*this);
}
SystemInfo SystemInfo::from_json(const Json& json) {
    return record_codec::read<SystemInfo>(json);
}

Json RunContext::to_json() const {
    return record_codec::write(*this);
}
RunContext RunContext::from_json(const Json& json) {
    return record_codec::read<RunContext>(json);
}

Json TestProfile::to_json() const {
    return record_codec::write(*this);
}
TestProfile TestProfile::from_json(const Json& json) {
    return record_codec::read<TestProfile>(json);
}

Json TrialRecord::to_json() const {
    return record_codec::write(*this);
}
TrialRecord TrialRecord::from_json(const Json& json) {
    return record_codec::read<TrialRecord>(json);
}

Json Recommendation::to_json() const {
    return record_codec::write(*this);
}
Recommendation Recommendation::from_json(const Json& json) {
    return record_codec::read<Recommendation>(json);
}

bool passed_check(const CalibrationReport& report) {
    // Both parts are needed: a capacity without a recommendation fails, and a capacity of exactly
    // PASSING_NOTES passes.
    return report.recommendation.has_value() && report.tested_note_capacity >= PASSING_NOTES;
}

Json CalibrationReport::to_json() const {
    return record_codec::write(*this);
}
CalibrationReport CalibrationReport::from_json(const Json& json) {
    return record_codec::read<CalibrationReport>(json);
}

// "kind" first, then the members.
Json ProgressRecord::to_json() const {
    record_codec::Writer writer;
    // Set before members() runs, so that the key is in place ahead of the others.
    writer.json[KIND_MEMBER] = KIND_PROGRESS;
    members(*this, writer);
    // The move is needed: writer.json is a member of a local, not a local itself, so a plain
    // return would copy it.
    return std::move(writer.json);
}
ProgressRecord ProgressRecord::from_json(const Json& json) {
    // The "kind" is not checked here; the caller has to know that this is a progress record.
    return record_codec::read<ProgressRecord>(json);
}

} // namespace diagnostic
