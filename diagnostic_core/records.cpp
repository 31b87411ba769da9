/*
 * Turns the records into JSON and back. One member list per record names its keys, and a visitor
 * walks it: the writer encodes the members into an object, the reader decodes them out of one.
 * Both directions thus share their keys, and nested records recurse through their own to_json and
 * from_json. Reading is tolerant: a member that is missing or unusable keeps the default of a
 * freshly built record, so a damaged document gives a partly filled record and not an error.
 */
#include "diagnostic_core/records.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace diagnostic {

namespace {

// Both lookups use this table, and its texts stand in written records: changing one would leave
// the stages already written under it unreadable.
constexpr std::array<std::pair<Stage, const char*>, 4> STAGE_NAMES{{
    {Stage::buffer, "buffer"},
    {Stage::confirmation, "confirmation"},
    {Stage::polyphony, "polyphony"},
    {Stage::sustain, "sustain"},
}};

// Tells the record types from the plain values, so that the encode and decode templates below can
// recurse into a member that is itself a record or a list of them.
template <class T>
concept Record = requires(const T& record, const Json& json) {
    { record.to_json() } -> std::same_as<Json>;
    { T::from_json(json) } -> std::same_as<T>;
};

// Writing: every value in the JSON kind its record fixes.

Json encode(const std::string& value) {
    return value;
}
Json encode(bool value) {
    return value;
}
Json encode(int value) {
    return value;
}
Json encode(std::int64_t value) {
    return value;
}
Json encode(std::uint64_t value) {
    return value;
}
Json encode(std::uint32_t value) {
    return value;
}
Json encode(double value) {
    return value;
}
Json encode(Stage stage) {
    return stage_name(stage);
}
Json encode(const BudgetPercent& percent) {
    // A whole percentage goes out as an integer, so 85 is written as 85 and not as 85.0. The cast
    // needs a value within the range of 64 bits, which decode checks before it sets the flag.
    if (percent.whole) {
        return static_cast<std::int64_t>(percent.value);
    }
    return percent.value;
}
template <Record T> Json encode(const T& record) {
    return record.to_json();
}
template <class T> Json encode(const std::optional<T>& value) {
    // An empty optional becomes null, which the decode for optionals takes as no value.
    return value ? encode(*value) : Json(nullptr);
}
template <class T> Json encode(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values) {
        array.push_back(encode(value));
    }
    return array;
}

// Reading: true when `json` held a usable value, which then replaces `value`. Whole numbers
// accept a double, truncated toward zero (the worker writes integers); a number out of the
// target's range counts as unusable.

bool whole_number(const Json& json, std::int64_t& out) {
    // Unsigned must be asked first: is_number_integer is true for unsigned numbers as well, and
    // reading one above the signed maximum as signed would turn it negative.
    if (json.is_number_unsigned()) {
        const auto u = json.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (json.is_number_integer()) {
        out = json.get<std::int64_t>();
        return true;
    }
    if (json.is_number_float()) {
        const double d = json.get<double>();
        // Written as a negation so that NaN, for which both comparisons are false, is refused too.
        // The bounds lie just inside the signed 64-bit range of about 9.22e18, as converting a
        // double outside it is undefined. Within them, -3.7 becomes -3.
        if (!(d > -9.2e18 && d < 9.2e18)) {
            return false;
        }
        out = static_cast<std::int64_t>(d);
        return true;
    }
    return false;
}

bool decode(const Json& json, std::string& value) {
    if (!json.is_string()) {
        return false;
    }
    value = json.get<std::string>();
    return true;
}
bool decode(const Json& json, bool& value) {
    if (!json.is_boolean()) {
        return false;
    }
    value = json.get<bool>();
    return true;
}
template <std::integral T> bool decode(const Json& json, T& value) {
    // Counts above the signed maximum would fail in whole_number, so an unsigned target takes them
    // directly. Other numbers, such as 5.0, go the common way.
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (json.is_number_unsigned()) {
            value = json.get<std::uint64_t>();
            return true;
        }
    }
    std::int64_t whole = 0;
    // The range check comes before the cast, so -1 for an unsigned member or 3000000000 for an int
    // is refused instead of wrapped, and `value` stays as it was.
    if (!whole_number(json, whole) || !std::in_range<T>(whole)) {
        return false;
    }
    value = static_cast<T>(whole);
    return true;
}
bool decode(const Json& json, double& value) {
    if (!json.is_number()) {
        return false;
    }
    value = json.get<double>();
    return true;
}
bool decode(const Json& json, Stage& value) {
    // A text that names no stage counts as unusable like a number would, and `value` is left
    // alone.
    const auto stage = json.is_string() ? stage_named(json.get<std::string>()) : std::nullopt;
    if (stage) {
        value = *stage;
    }
    return stage.has_value();
}
bool decode(const Json& json, BudgetPercent& value) {
    if (!json.is_number()) {
        return false;
    }
    // Only an integer that the integer form can write again keeps it; a larger one stays the
    // double it was read as.
    const double number = json.get<double>();
    // The flag remembers how the number was written: 85 is kept as whole and goes out as 85 again,
    // while 85.0 is a float in the JSON and stays one.
    value = {number, !json.is_number_float() && number > -9.2e18 && number < 9.2e18};
    return true;
}
// Any value but null is a record; one that is no object gives every member its fallback.
template <Record T> bool decode(const Json& json, T& value) {
    // The whole record is replaced, not merged: members missing from `json` get their defaults,
    // whatever `value` held before.
    value = T::from_json(json);
    return true;
}
template <class T> bool decode(const Json& json, std::optional<T>& value) {
    // Decoded into a local first, so that a null or an unusable value leaves the optional as it
    // stood and not half filled.
    T decoded{};
    if (json.is_null() || !decode(json, decoded)) {
        return false;
    }
    value = std::move(decoded);
    return true;
}
// A list keeps the elements it can read. Texts keep their count in any case: a value that is
// no text stands as its JSON text, so a list of errors is never read as empty.
template <class T> bool decode(const Json& json, std::vector<T>& values) {
    if (!json.is_array()) {
        return false;
    }
    // Cleared only once the JSON is known to be an array: anything else keeps the default list,
    // while an empty array does empty it.
    values.clear();
    for (const Json& element : json) {
        T value{};
        // For a list of integers, [1, "x", 2] is read as 1 and 2. For a list of texts, ["a", 5]
        // keeps two entries, the second being the JSON text of 5.
        if (decode(element, value)) {
            values.push_back(std::move(value));
        } else if constexpr (std::is_same_v<T, std::string>) {
            values.push_back(to_log_json(element));
        }
    }
    return true;
}

// The visitor for writing. The members enter the object in the order in which the list calls it,
// and an empty optional still gets its key, with null as its value, unless it goes through
// optional_member.
class Writer {
public:
    template <class T> void operator()(const char* key, const T& value) {
        json[key] = encode(value);
    }
    // A member that the record holds only in some cases, written only then.
    template <class T> void optional_member(const char* key, const std::optional<T>& value) {
        if (value) {
            json[key] = encode(*value);
        }
    }

    Json json = Json::object();
};

// The visitor for reading. It holds a reference to the JSON, which must therefore outlive it;
// read() below keeps it just for one call.
class Reader {
public:
    explicit Reader(const Json& json) : json_(json) {}

    template <class T> void operator()(const char* key, T& value) {
        // Anything but an object has no members to look up, so the record keeps its defaults.
        if (!json_.is_object()) {
            return;
        }
        if (const auto it = json_.find(key); it != json_.end()) {
            // The result is dropped because a failed decode has left `value` at its default, which
            // is the fallback wanted here.
            decode(*it, value);
        }
    }
    // Reading needs no second rule: a missing key and a null both leave the optional as it was.
    // The method exists so that one member list fits both visitors.
    template <class T> void optional_member(const char* key, std::optional<T>& value) {
        (*this)(key, value);
    }

private:
    const Json& json_;
};

// The member lists: key names and their order, written once for both directions.

template <class R, class V> void members_of_system_info(R& r, V& v) {
    // R is const when writing and plain when reading, so the same calls serve both. A key changed
    // here changes both directions at once, and records written under the old key then read as if
    // they lacked the member.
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

template <class R, class V> void members_of_run_context(R& r, V& v) {
    v("computer", r.computer);
    v("system", r.system);
    v("soundfont", r.soundfont);
    v("soundfont_size", r.soundfont_size);
    v("soundfont_mtime_ns", r.soundfont_mtime_ns);
    v("device", r.device);
    v("sample_rate", r.sample_rate);
    v("test_version", r.test_version);
}

template <class R, class V> void members_of_test_profile(R& r, V& v) {
    v("mode", r.mode);
    v("original_affinity", r.original_affinity);
    v("affinity", r.affinity);
    // From here on a member without a value leaves no key at all, where an empty optional in the
    // plain form above would write null.
    v.optional_member("cpu_rate", r.cpu_rate);
    v.optional_member("cpu_rate_flags", r.cpu_rate_flags);
    v.optional_member("logical_processors", r.logical_processors);
    v.optional_member("target_core_fraction", r.target_core_fraction);
}

template <class R, class V> void members_of_trial(R& r, V& v) {
    v("stage", r.stage);
    v("test_notes", r.test_notes);
    v("confirmation", r.confirmation);
    v("period_size", r.period_size);
    v("periods", r.periods);
    v("passed", r.passed);
    v("driver_open", r.driver_open);
    v("render_blocks", r.render_blocks);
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

template <class R, class V> void members_of_recommendation(R& r, V& v) {
    v("period_size", r.period_size);
    v("periods", r.periods);
}

template <class R, class V> void members_of_report(R& r, V& v) {
    v("context", r.context);
    v("started_at", r.started_at);
    // The key is a shared constant here, as is the text key of a progress record; the other keys
    // are spelled out in the lists.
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
}

template <class R, class V> void members_of_progress(R& r, V& v) {
    // The kind is not in this list: to_json writes it by hand, and from_json does not look at it.
    v.optional_member(TEXT_MEMBER, r.text);
    v.optional_member("stage", r.stage);
    v.optional_member("notes", r.notes);
}

template <class T, class Members> Json write(const T& record, Members members) {
    Writer writer;
    members(record, writer);
    // The move is needed: a member of a local is not moved on return by itself, and the whole
    // document would be copied.
    return std::move(writer.json);
}

template <class T, class Members> T read(const Json& json, Members members) {
    // The default-built record supplies the fallbacks, so a default set in the type is also what
    // an older or damaged document is read with.
    T record;
    Reader reader(json);
    members(record, reader);
    return record;
}

} // namespace

// Gives an empty text for a value outside the table, which stage_named does not find again, so
// such a stage is read back as unusable.
const char* stage_name(Stage stage) {
    for (const auto& [value, name] : STAGE_NAMES) {
        if (value == stage) {
            return name;
        }
    }
    return "";
}

// The match is exact, case included: "Buffer" names no stage.
std::optional<Stage> stage_named(std::string_view name) {
    for (const auto& [value, stage_text] : STAGE_NAMES) {
        if (name == stage_text) {
            return value;
        }
    }
    return std::nullopt;
}

Json SystemInfo::to_json() const {
    // The lambda fixes the types of the member list, since a function template cannot be passed as
    // an argument by its bare name. The other records do the same.
    return write(*this, [](const SystemInfo& r, Writer& v) { members_of_system_info(r, v); });
}

SystemInfo SystemInfo::from_json(const Json& json) {
    return read<SystemInfo>(json, [](SystemInfo& r, Reader& v) { members_of_system_info(r, v); });
}

Json RunContext::to_json() const {
    return write(*this, [](const RunContext& r, Writer& v) { members_of_run_context(r, v); });
}

RunContext RunContext::from_json(const Json& json) {
    return read<RunContext>(json, [](RunContext& r, Reader& v) { members_of_run_context(r, v); });
}

Json TestProfile::to_json() const {
    return write(*this, [](const TestProfile& r, Writer& v) { members_of_test_profile(r, v); });
}

TestProfile TestProfile::from_json(const Json& json) {
    return read<TestProfile>(json,
                             [](TestProfile& r, Reader& v) { members_of_test_profile(r, v); });
}

Json TrialRecord::to_json() const {
    return write(*this, [](const TrialRecord& r, Writer& v) { members_of_trial(r, v); });
}

TrialRecord TrialRecord::from_json(const Json& json) {
    return read<TrialRecord>(json, [](TrialRecord& r, Reader& v) { members_of_trial(r, v); });
}

Json Recommendation::to_json() const {
    return write(*this,
                 [](const Recommendation& r, Writer& v) { members_of_recommendation(r, v); });
}

Recommendation Recommendation::from_json(const Json& json) {
    return read<Recommendation>(
        json, [](Recommendation& r, Reader& v) { members_of_recommendation(r, v); });
}

Json CalibrationReport::to_json() const {
    return write(*this, [](const CalibrationReport& r, Writer& v) { members_of_report(r, v); });
}

CalibrationReport CalibrationReport::from_json(const Json& json) {
    return read<CalibrationReport>(
        json, [](CalibrationReport& r, Reader& v) { members_of_report(r, v); });
}

Json ProgressRecord::to_json() const {
    Writer writer;
    // Set before the members so that the kind comes first. Progress members stand directly beside
    // it, where a trial or a report is nested under a member of its own.
    writer.json[KIND_MEMBER] = KIND_PROGRESS;
    members_of_progress(*this, writer);
    return std::move(writer.json);
}

// The kind is not checked, so the caller must have told by it that this is a progress record:
// another kind would be read as one with its members empty wherever the keys are missing.
ProgressRecord ProgressRecord::from_json(const Json& json) {
    return read<ProgressRecord>(json,
                                [](ProgressRecord& r, Reader& v) { members_of_progress(r, v); });
}

} // namespace diagnostic
