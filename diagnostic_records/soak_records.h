#pragma once
// The records of a session-length run (a soak): what it played, each second's figures and
// every glitch with its time. They follow the conventions of records.h: members listed once
// in a fixed order, tolerant reading. A saved soak report is this SoakReport's JSON, told apart
// from a check's by its "kind" member.

#include "diagnostic_records/json_text.h"
#include "diagnostic_records/why_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostic {

// The "kind" of a soak report, and of the worker's once-a-second record while it plays.
inline constexpr const char* KIND_SOAK = "soak";
inline constexpr const char* KIND_SOAK_STATUS = "soak_status";

// The kinds of glitch. Every use of a kind (its name in a report, its words, how much it
// matters) reads GLITCH_KINDS, so a new kind is one enumerator and one row.
enum class GlitchKind : unsigned char { slow_callback, late_gap, callback_error, server_xrun };

struct GlitchKindRow {
    GlitchKind kind;
    const char* name; // in a report's JSON
    const char* one;  // "slow callback"
    const char* many; // "slow callbacks"
    // How much one matters to someone playing, lower first (worse_glitch): a callback that
    // failed to render and a late gap are a sound that stopped; an xrun the server reported is
    // a dropout it heard (someone else's one rank lower); a slow callback still finished within
    // its period, and at MAX_WORST_RATIO of the budget it may not have been heard at all.
    int rank;
};

// In the order the summary counts them.
inline constexpr GlitchKindRow GLITCH_KINDS[] = {
    {GlitchKind::late_gap, "late_gap", "late callback", "late callbacks", 1},
    {GlitchKind::slow_callback, "slow_callback", "slow callback", "slow callbacks", 4},
    {GlitchKind::callback_error, "callback_error", "callback error", "callback errors", 0},
    {GlitchKind::server_xrun, "server_xrun", "server xrun", "server xruns", 2},
};

const GlitchKindRow& glitch_kind_row(GlitchKind kind);
// The kind of that exact JSON name; none for any other text.
std::optional<GlitchKind> glitch_kind_named(std::string_view name);

// The output of a soak through JACK, as the status record names it.
inline constexpr const char* SOAK_THROUGH_JACK = "JACK";

// The glitch list stops growing here; later glitches are counted only.
inline constexpr std::size_t MAX_KEPT_GLITCHES = 10000;

// What ends a soak early without the computer being at fault.
inline constexpr const char* SOAK_OUTPUT_WENT_AWAY = "The audio output went away during the run.";
inline constexpr const char* SOAK_OUTPUT_STOPPED_RESPONDING =
    "The audio output stopped responding during the run.";

// The limits of a soak's length, in seconds.
inline constexpr double MIN_SOAK_SECONDS = 10.0;
inline constexpr double MAX_SOAK_SECONDS = 24.0 * 3600.0;

struct SoakGlitchRecord {
    double at_seconds = 0.0; // from the run's first measured callback, to the millisecond
    // None only when read from a record without a known kind.
    std::optional<GlitchKind> kind;
    // The size: the callback's work as a share of its period (slow_callback), the gap between
    // two callbacks (late_gap); none for the others.
    std::optional<double> budget_percent;
    std::optional<double> gap_ms;
    std::optional<std::string> error; // callback_error: the library's or the callback's words
    // server_xrun: the server's reports merged into this glitch, and whether none of our own
    // slow or late callbacks was near it (the xrun was someone else's).
    std::optional<std::int64_t> reports;
    std::optional<bool> someone_elses;
    // The busiest other program in the second it fell in, when that second was read.
    std::optional<std::string> busiest_program;
    std::optional<double> busiest_core_percent;

    Json to_json() const;
    static SoakGlitchRecord from_json(const Json& json);
};

// A slow callback under this share of its budget still finished within its period.
inline constexpr double NEAR_MISS_BELOW_PERCENT = 100.0;

// A slow callback that finished in time: the music did not wait, but it came close. It is
// counted and worded apart from the dropouts (every other glitch); either fails the run.
bool is_near_miss(GlitchKind kind, double budget_percent);
bool is_near_miss(const SoakGlitchRecord& glitch);

// The one rule for "the worst glitch", which the summary lists and the chart tags: the lower
// rank first (someone else's xrun one lower than ours), then the larger size (the share of
// the budget, the gap, the reports merged).
bool worse_glitch(const SoakGlitchRecord& a, const SoakGlitchRecord& b);

// One second of the run.
struct SoakSecondRecord {
    int second = 0; // 0 for the first
    std::int64_t callbacks = 0;
    double mean_budget_percent = 0.0;
    double worst_budget_percent = 0.0;
    int late_gaps = 0;
    int glitches = 0;
    std::optional<std::string> busiest_program;
    std::optional<double> busiest_core_percent;
    std::optional<double> steal_percent;
    std::optional<double> cpu_pressure_percent;

    Json to_json() const;
    static SoakSecondRecord from_json(const Json& json);
};

// A program's share of a core in the seconds with glitches and in those without.
struct SoakProgramRecord {
    std::string name;
    double glitch_seconds_core_percent = 0.0;
    // None when every second read had glitches: there is nothing to compare against.
    std::optional<double> other_seconds_core_percent = std::nullopt;
    // The glitches of the seconds in which it was busy (BUSY_PROGRAM_CORE_PERCENT or more),
    // and of those in which it was busy on the audio thread's own processor, with that
    // processor's number; none in reports written before they were kept.
    std::optional<std::int64_t> glitches_while_busy = std::nullopt;
    std::optional<std::int64_t> glitches_on_audio_processor = std::nullopt;
    std::optional<int> audio_processor = std::nullopt;

    Json to_json() const;
    static SoakProgramRecord from_json(const Json& json);
};

// True for a JACK library version that PipeWire's JACK gives ("3.0.0.0 (using PipeWire ...)").
bool is_pipewire_jack(const std::optional<std::string>& jack_library);

struct SoakReport {
    std::string kind = KIND_SOAK;
    double started_at = 0.0; // seconds since the Unix epoch
    // The first measured callback's wall-clock time, from which every `at_seconds` counts;
    // none in reports written before it was kept, and for a run that had no callback.
    std::optional<double> first_callback_at;
    double finished_at = 0.0;
    double seconds_asked = 0.0;
    double seconds_played = 0.0;
    int buffer = 0;
    // The driver's periods; none through JACK, whose server keeps its own.
    std::optional<int> periods;
    int notes = 0;
    int sample_rate = 0;
    std::string output;
    std::string soundfont;
    // Counted by the server itself (JACK); none where the output cannot count them.
    std::optional<std::int64_t> server_xruns;
    // Through JACK, the library's own version (jack_get_version_string): PipeWire's names
    // itself there, and tells only of a device's xruns.
    std::optional<std::string> jack_library;
    std::int64_t callbacks = 0;
    double worst_budget_percent = 0.0;
    std::optional<int> worst_second;
    std::int64_t glitch_count = 0; // every glitch, also those past the kept list
    // Of glitch_count, the near misses; none in reports written before they were counted.
    std::optional<std::int64_t> near_misses;
    bool glitch_list_cut = false;
    std::vector<SoakGlitchRecord> glitches;
    std::vector<SoakSecondRecord> seconds;
    std::vector<SoakProgramRecord> programs; // busiest in the glitch seconds first
    // The notes are held; a chord whose voices all ended is struck again, this many times.
    int chords_struck_again = 0;
    // None for a run that played its whole length; otherwise why it ended early.
    std::optional<std::string> ended_early;
    bool stopped_by_user = false;
    std::optional<bool> audio_thread_realtime;
    std::vector<SystemFactRecord> realtime;
    std::vector<FindingRecord> findings;
    std::uint64_t worker_rss_bytes = 0;

    Json to_json() const;
    static SoakReport from_json(const Json& json);
};

// The report's near misses, counted from its kept glitches where it does not tell.
std::int64_t near_miss_count(const SoakReport& report);

// True for a report document that is a soak's.
bool is_soak_document(const Json& document);

// The glitches one status record carries at most: a burst keeps the line short, and the
// report keeps them all.
inline constexpr std::size_t SOAK_STATUS_GLITCHES = 100;

// The worker's once-a-second record while a soak plays (after "kind").
struct SoakStatusRecord {
    double seconds_played = 0.0;
    double seconds_asked = 0.0;
    std::int64_t callbacks = 0;
    double worst_budget_percent = 0.0;
    std::int64_t glitches = 0;
    std::optional<std::int64_t> near_misses; // of `glitches`
    std::optional<double> last_glitch_at;
    int buffer = 0;
    int sample_rate = 0;
    // The output when it sets the buffer and rate itself: "JACK".
    std::optional<std::string> through;
    // Since the previous status, for a live timeline: the seconds that ended, as the report
    // gives them, and the glitches kept in that time (at most SOAK_STATUS_GLITCHES).
    std::vector<SoakSecondRecord> seconds;
    std::vector<SoakGlitchRecord> new_glitches;

    // The whole log record, "kind" first.
    Json to_json() const;
    static SoakStatusRecord from_json(const Json& json);
};

} // namespace diagnostic

namespace diagnostic {
// The file beside the progress log whose appearance asks a playing soak to end early and
// still report what it played (the front's Ctrl-C).
inline constexpr const char* SOAK_STOP_FILE = "stop";
} // namespace diagnostic
