#pragma once
// The records that travel from the worker to the window: typed inside the program, JSON only
// at the edges (the progress log, saved report files). Each record lists its members once, in
// their fixed order, and that one list drives both directions:
// - to_json() writes every member in that order, exactly as the log and the report expect;
// - from_json() is tolerant, because the window reads reports written by other versions and
//   saved by hand: unknown members are ignored, and a member that is missing, null or of
//   another type keeps the default given here, which is the fallback the window uses.
// Shared by the worker and the window side; nothing here depends on Qt.

#include "diagnostic_records/headroom_records.h"
#include "diagnostic_records/json_text.h"
#include "diagnostic_records/latency_records.h"
#include "diagnostic_records/trial_ladder.h"
#include "diagnostic_records/why_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostic {

enum class Stage { buffer, confirmation, polyphony, sustain };

// "buffer", "confirmation", "polyphony" or "sustain".
const char* stage_name(Stage stage);
// The stage of that exact name; none for any other text.
std::optional<Stage> stage_named(std::string_view name);

// A budget percent of a TrialRecord. It is a double, except that the worker writes the
// integer 100 when there was nothing to judge; the kind is kept, so that a record read back
// is written again byte for byte.
struct BudgetPercent {
    double value = 0.0;
    bool whole = false;

    static BudgetPercent nothing_judged() { return {100.0, true}; }
};

// SystemInfo: the computer, captured once by the worker and once by the window.
struct SystemInfo {
    std::string cpu_model = "Unknown";
    std::optional<int> physical_cores; // none: the facility cannot tell ("?" in the report)
    std::optional<int> logical_processors;
    std::uint64_t ram_total_bytes = 0;
    std::uint64_t ram_available_bytes = 0;
    std::string os = "Unknown";
    std::string os_build;
    std::string architecture = "Unknown";
    double captured_at = 0.0; // seconds since the Unix epoch

    Json to_json() const;
    static SystemInfo from_json(const Json& json);
};

// RunContext: which computer, platform, SoundFont file and output a run used.
struct RunContext {
    std::string computer;
    std::string system;
    std::string soundfont;
    std::uint64_t soundfont_size = 0;
    std::int64_t soundfont_mtime_ns = 0;
    std::string device;
    int sample_rate = 0;
    int test_version = 0;

    Json to_json() const;
    static RunContext from_json(const Json& json);
};

// TestProfile: the restriction the worker ran under. The four cap members exist only for
// the capped modes, and only then are they written.
struct TestProfile {
    std::string mode;
    std::vector<int> original_affinity;
    std::vector<int> affinity;
    std::optional<int> cpu_rate;
    std::optional<std::uint32_t> cpu_rate_flags;
    std::optional<int> logical_processors;
    std::optional<double> target_core_fraction;

    Json to_json() const;
    static TestProfile from_json(const Json& json);
};

// TrialRecord: the outcome and measurements of one trial.
struct TrialRecord {
    std::optional<Stage> stage; // none only when read from a record without a known stage
    int test_notes = 0;
    bool confirmation = false;
    int period_size = 0;
    int periods = 0;
    bool passed = false;
    bool driver_open = false;
    std::int64_t render_blocks = 0;
    // None only when read from a record that lacks it: the verdict and the visual fall back
    // to different values (0 and 100).
    std::optional<double> render_p99_budget_percent;
    BudgetPercent render_worst_budget_percent;
    std::int64_t callbacks = 0;
    std::vector<int> callback_frame_sizes;
    BudgetPercent callback_worst_budget_percent;
    int late_callback_gaps = 0;
    std::vector<std::string> callback_errors;
    int peak_synth_voices = 0;
    double estimated_queue_ms = 0.0;

    Json to_json() const;
    static TrialRecord from_json(const Json& json);
};

struct Recommendation {
    int period_size = 0;
    int periods = 0;

    Json to_json() const;
    static Recommendation from_json(const Json& json);
};

// CalibrationReport: the whole result of a run, in the order its members are added.
struct CalibrationReport {
    RunContext context;
    double started_at = 0.0;
    // None only when read from a report without system facts (or with null for them).
    std::optional<SystemInfo> system_info;
    std::vector<TrialRecord> trials;
    int notes = 0;
    std::string effects;
    std::string scope;
    TestProfile test_profile;
    int sustained_note_capacity = 0;
    std::optional<int> sustained_capacity_buffer;
    int synthesis_cores = 0;
    int engine_voice_limit = 0;
    int tested_note_capacity = 0;
    std::optional<int> capacity_buffer;
    bool note_capacity_is_ceiling = false;
    std::optional<Recommendation> recommendation;
    double observed_cpu_core_percent = 0.0;
    std::uint64_t worker_rss_bytes = 0;
    std::string sample_rate_note;
    std::uint64_t reference_soundfont_bytes = 0;
    double finished_at = 0.0;
    bool actual_latency_measured = false;
    bool dropouts_measured = false;
    std::vector<std::string> limitations;
    // Why the check went as it did; after every other member, and only in reports of workers
    // that gather it.
    std::optional<WhyRecord> why;
    // The headroom stage's figures, last. The outer none: a report of a worker without the
    // stage (no member); an inner none: the check had no stage, or it was cut short (null).
    std::optional<std::optional<HeadroomRecord>> headroom;
    // The delay from key to sound at the recommended buffer, after the headroom; the same outer
    // and inner none, and for null the reason (LATENCY_REASON_MEMBER).
    std::optional<std::optional<LatencyRecord>> latency;
    std::optional<std::string> latency_not_measured;

    // The measured headroom, or nullptr (also for figures without a measured count).
    const HeadroomRecord* measured_headroom() const {
        return headroom && *headroom && !(*headroom)->counts.empty() ? &**headroom : nullptr;
    }

    Json to_json() const;
    static CalibrationReport from_json(const Json& json);
};

// The report's "limitations" after the four fixed ones, each only when it happened: the
// worker's priority could not be raised, the audio callback's thread had no realtime
// scheduling. Written by the calibration, read by the hint after the verdict.
inline constexpr const char* PRIORITY_NOT_RAISED =
    "The worker ran at normal priority: raising it was not permitted.";
inline constexpr const char* AUDIO_NOT_REALTIME =
    "The audio thread ran without realtime scheduling.";

// The verdict's rule: a recommendation and a tested capacity of at least PASSING_NOTES (the
// final check's note count). The window, the terminal and the worker's headroom stage agree on it.
inline constexpr int PASSING_NOTES = BUFFER_TRIAL_NOTES;
bool passed_check(const CalibrationReport& report);

// The report's member of the system facts. A report that has it, even as null, speaks for its
// own computer; only one without it leaves the facts to whoever shows it.
inline constexpr const char* SYSTEM_INFO_MEMBER = "system_info";
// The report's member of why it went as it did (WhyRecord).
inline constexpr const char* WHY_MEMBER = "why";
// The report's member of the headroom beyond the reference load (HeadroomRecord or null).
inline constexpr const char* HEADROOM_MEMBER = "headroom";

// The members of a "progress" record after "kind": the worker's text and, before a trial,
// its stage and note count.
struct ProgressRecord {
    std::optional<std::string> text;
    std::optional<Stage> stage;
    std::optional<int> notes;

    // The whole log record, "kind" first.
    Json to_json() const;
    static ProgressRecord from_json(const Json& json);
};

// The record kinds of the progress log and the member that carries each one's content,
// written once here for both of its sides.
inline constexpr const char* KIND_MEMBER = "kind";
inline constexpr const char* KIND_PROGRESS = "progress";
inline constexpr const char* KIND_TRIAL = "trial";
inline constexpr const char* TRIAL_MEMBER = "trial"; // the TrialRecord
inline constexpr const char* KIND_RESULT = "result";
inline constexpr const char* REPORT_MEMBER = "report"; // the CalibrationReport
inline constexpr const char* KIND_ERROR = "error";
inline constexpr const char* TEXT_MEMBER = "text"; // the progress text, the failure message

} // namespace diagnostic
