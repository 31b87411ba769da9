/*
 * Turns the records of a soak into JSON and back, and decides how its glitches are named, ranked
 * and counted. Names and ranks come from the GLITCH_KINDS table, which the JSON conversion of a
 * kind and worse_glitch() both look up. As in records.cpp, each record has one members() list that
 * record_codec runs for writing and for reading. A SoakReport carries its "kind" as a field, while
 * SoakStatusRecord::to_json() adds it by hand.
 */
#include "diagnostic_records/soak_records.h"

#include "diagnostic_records/record_codec.h"
#include "diagnostic_records/records.h"

#include <algorithm>

namespace diagnostic {

const GlitchKindRow& glitch_kind_row(GlitchKind kind) {
    // Searched by kind, not indexed by it: the rows stand in the summary's order, so late_gap is
    // enumerator 1 but row 0.
    for (const GlitchKindRow& row : GLITCH_KINDS) {
        if (row.kind == kind) {
            return row;
        }
    }
    return GLITCH_KINDS[0]; // unreachable: every kind has its row
}

std::optional<GlitchKind> glitch_kind_named(std::string_view name) {
    for (const GlitchKindRow& row : GLITCH_KINDS) {
        // Matches the JSON name only: "slow_callback" is found, the display form "slow callback"
        // is not.
        if (name == row.name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

bool is_near_miss(GlitchKind kind, double budget_percent) {
    // The limit itself is excluded: a slow callback at 99.9 percent is a near miss, one at 100.0
    // is not. Other kinds are never near misses, whatever their percent.
    return kind == GlitchKind::slow_callback && budget_percent < NEAR_MISS_BELOW_PERCENT;
}

bool is_near_miss(const SoakGlitchRecord& glitch) {
    // A slow callback without a stored percent counts as 0.0 and so as a near miss; a glitch
    // without a known kind does not.
    return glitch.kind && is_near_miss(*glitch.kind, glitch.budget_percent.value_or(0.0));
}

namespace {

// Below every kind's rank: a glitch of a kind this program does not know.
constexpr int LAST_RANK = 100;

// The sort key of a glitch: the lower rank is worse, then the larger size. Sizes are percents,
// milliseconds or report counts, so they may be compared only between equal ranks, and no two
// kinds may share a rank.
struct GlitchWeight {
    int rank;
    double size;
};

GlitchWeight glitch_weight(const SoakGlitchRecord& g) {
    if (!g.kind) {
        // 100 lies above every rank in use, so an unknown kind sorts behind even a slow callback.
        return {LAST_RANK, 0.0};
    }
    const int rank = glitch_kind_row(*g.kind).rank;
    switch (*g.kind) {
    case GlitchKind::slow_callback:
        return {rank, g.budget_percent.value_or(0.0)};
    case GlitchKind::late_gap:
        return {rank, g.gap_ms.value_or(0.0)};
    case GlitchKind::callback_error:
        // Errors have no size, so they all tie with each other.
        return {rank, 0.0};
    case GlitchKind::server_xrun:
        // A server xrun has rank 2, someone else's 3. Rank 3 is therefore taken although no row of
        // GLITCH_KINDS shows it. A record without a report count stands for one report.
        return {rank + (g.someone_elses.value_or(false) ? 1 : 0),
                static_cast<double>(g.reports.value_or(1))};
    }
    return {rank, 0.0};
}

} // namespace

bool worse_glitch(const SoakGlitchRecord& a, const SoakGlitchRecord& b) {
    const GlitchWeight wa = glitch_weight(a);
    const GlitchWeight wb = glitch_weight(b);
    // Equal glitches give false both ways, as a sort's comparison must. A 12 ms late gap (rank 1)
    // comes before a slow callback at 300 percent (rank 4), and our own xrun with one report
    // before someone else's with five.
    return wa.rank != wb.rank ? wa.rank < wb.rank : wa.size > wb.size;
}

std::int64_t near_miss_count(const SoakReport& report) {
    // The stored count is preferred because the glitch list stops at MAX_KEPT_GLITCHES; counting a
    // cut list could give too few.
    if (report.near_misses) {
        return *report.near_misses;
    }
    return std::count_if(report.glitches.begin(), report.glitches.end(),
                         [](const SoakGlitchRecord& g) { return is_near_miss(g); });
}

// This file's own kind, found from the shared templates by argument-dependent lookup.
static Json encode(GlitchKind kind) {
    return glitch_kind_row(kind).name;
}
static bool decode(const Json& json, GlitchKind& value) {
    // As with Stage in records.cpp, the type is tested first, and an unknown name leaves the
    // target as it was.
    const auto kind = json.is_string() ? glitch_kind_named(json.get<std::string>()) : std::nullopt;
    if (kind) {
        value = *kind;
    }
    return kind.has_value();
}

// The member lists: key names and their order, written once for both directions.

template <record_codec::Of<SoakGlitchRecord> R, class V> static void members(R& r, V& v) {
    v("at_seconds", r.at_seconds);
    v("kind", r.kind);
    // From here on a key appears only when it has a value, so a glitch carries just the figures
    // that apply to its kind.
    v.optional_member("budget_percent", r.budget_percent);
    v.optional_member("gap_ms", r.gap_ms);
    v.optional_member("error", r.error);
    v.optional_member("reports", r.reports);
    v.optional_member("someone_elses", r.someone_elses);
    v.optional_member("busiest_program", r.busiest_program);
    v.optional_member("busiest_core_percent", r.busiest_core_percent);
}
template <record_codec::Of<SoakSecondRecord> R, class V> static void members(R& r, V& v) {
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
template <record_codec::Of<SoakProgramRecord> R, class V> static void members(R& r, V& v) {
    v("name", r.name);
    v("glitch_seconds_core_percent", r.glitch_seconds_core_percent);
    v("other_seconds_core_percent", r.other_seconds_core_percent);
    // These three are left out when none, which keeps "not recorded" apart from a count of 0.
    v.optional_member("glitches_while_busy", r.glitches_while_busy);
    v.optional_member("glitches_on_audio_processor", r.glitches_on_audio_processor);
    v.optional_member("audio_processor", r.audio_processor);
}
bool is_pipewire_jack(const std::optional<std::string>& jack_library) {
    return jack_library && jack_library->find("PipeWire") != std::string::npos;
}

template <record_codec::Of<SoakReport> R, class V> static void members(R& r, V& v) {
    // An ordinary field here, first in the list, so plain write() already puts "kind" in front.
    // is_soak_document() looks for this key.
    v(KIND_MEMBER, r.kind);
    v("started_at", r.started_at);
    v.optional_member("first_callback_at", r.first_callback_at);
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
    v("jack_library", r.jack_library);
    v("callbacks", r.callbacks);
    v("worst_budget_percent", r.worst_budget_percent);
    v("worst_second", r.worst_second);
    v("glitch_count", r.glitch_count);
    // Must stay absent when unknown: a written 0 would stop near_miss_count() from counting the
    // list itself.
    v.optional_member("near_misses", r.near_misses);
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
template <record_codec::Of<SoakStatusRecord> R, class V> static void members(R& r, V& v) {
    v("seconds_played", r.seconds_played);
    v("seconds_asked", r.seconds_asked);
    v("callbacks", r.callbacks);
    v("worst_budget_percent", r.worst_budget_percent);
    v("glitches", r.glitches);
    // Left out when none, so that a reader can tell an unknown count from zero.
    v.optional_member("near_misses", r.near_misses);
    v("last_glitch_at", r.last_glitch_at);
    v("buffer", r.buffer);
    v("sample_rate", r.sample_rate);
    v.optional_member("through", r.through);
    v("seconds", r.seconds);
    v("new_glitches", r.new_glitches);
}

Json SoakGlitchRecord::to_json() const {
    return record_codec::write(*this);
}
SoakGlitchRecord SoakGlitchRecord::from_json(const Json& json) {
    return record_codec::read<SoakGlitchRecord>(json);
}
Json SoakSecondRecord::to_json() const {
    return record_codec::write(*this);
}
SoakSecondRecord SoakSecondRecord::from_json(const Json& json) {
    return record_codec::read<SoakSecondRecord>(json);
}
Json SoakProgramRecord::to_json() const {
    return record_codec::write(*this);
}
SoakProgramRecord SoakProgramRecord::from_json(const Json& json) {
    return record_codec::read<SoakProgramRecord>(json);
}
Json SoakReport::to_json() const {
    return record_codec::write(*this);
}
SoakReport SoakReport::from_json(const Json& json) {
    return record_codec::read<SoakReport>(json);
}

bool is_soak_document(const Json& document) {
    // A saved file may hold any JSON value; an array or a number is turned away before the key
    // lookup.
    if (!document.is_object()) {
        return false;
    }
    const auto kind = document.find(KIND_MEMBER);
    // The end() test must come first, since a missing key leaves nothing to dereference.
    // "soak_status" does not match, nor does a "kind" that is not a string.
    return kind != document.end() && *kind == KIND_SOAK;
}

// "kind" first, then the members.
Json SoakStatusRecord::to_json() const {
    record_codec::Writer writer;
    // The struct has no field for "kind", so it is set here, before members() adds the rest.
    writer.json[KIND_MEMBER] = KIND_SOAK_STATUS;
    members(*this, writer);
    return std::move(writer.json);
}
SoakStatusRecord SoakStatusRecord::from_json(const Json& json) {
    // Does not look at "kind"; the caller must have told the record apart already.
    return record_codec::read<SoakStatusRecord>(json);
}

} // namespace diagnostic
