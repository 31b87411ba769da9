#pragma once
// What a soak keeps of its callbacks, on the worker's main thread: per second the callbacks,
// the mean and worst share of the budget and the late gaps, and the glitches with their times.
// Pure (no engine, no clock), so the rules can be checked with hand-made samples.
//
// Memory stays flat however long the run plays: the seconds are reserved for the whole
// duration up front, the glitches are kept compactly up to MAX_KEPT_GLITCHES and only counted
// after that, and the other programs are summed per name as the seconds go by.

#include "diagnostic_core/soak_recorder.h"
#include "diagnostic_records/soak_records.h"
#include "diagnostic_records/why_records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

// The busiest other programs a second's reading keeps for the ranking of the summary.
inline constexpr std::size_t SOAK_PROGRAMS_PER_SECOND = 5;
// The summary ranks only programs that used at least this share of a core, on average, in the
// seconds with glitches: the check's own mark of a busy program.
inline constexpr double SOAK_NAMED_PROGRAM_CORE_PERCENT = BUSY_PROGRAM_CORE_PERCENT;

// Where the audio thread ran when a second was read, and the other programs (by name) that had
// a process on that same processor then; empty where the system does not tell.
struct ProcessorReading {
    std::optional<int> audio_processor;
    std::vector<std::string> sharing;
};

class SoakTally {
public:
    // `seconds_asked`: the run's length, for which the seconds are reserved; `sample_rate`: the
    // output's, which sets each callback's budget.
    explicit SoakTally(double seconds_asked, int sample_rate = RATE);

    // One drained callback. The run's clock starts with the first one.
    void add(const SoakSample& sample);
    // Callbacks whose samples were lost (the ring was full): counted, not timed.
    void add_untimed(std::uint64_t callbacks);
    // A failure told outside the callback (the library's log), at `at` on the recorder's
    // clock; before the first callback it counts at 0.
    void add_error(double at, const std::string& text);
    // One xrun report of the sound server, arriving at `at` on the recorder's clock. Reports
    // that come close together are one glitch; those before the run's clock starts (the
    // warm-up) are not counted, as its callbacks are not.
    void add_server_xrun(double at);
    // What the other programs used during the run's second `second` (busiest first), and
    // which of them ran on the audio thread's processor.
    void add_reading(int second, const UsageRecord& usage, const ProcessorReading& where = {});

    bool started() const { return origin_.has_value(); }
    // The first callback's start on the recorder's clock, once it has come.
    std::optional<double> origin() const { return origin_; }
    // Seconds played at `now` on the recorder's clock; 0 before the first callback.
    double played(double now) const;
    // The second of the run that `now` falls in (0 before the first callback).
    int second_at(double now) const;

    std::int64_t callbacks() const { return callbacks_; }
    std::int64_t glitch_count() const { return glitch_count_; }
    // Of glitch_count, the slow callbacks that still finished in time.
    std::int64_t near_misses() const { return near_misses_; }
    double worst_budget_percent() const { return worst_ratio_ * 100.0; }
    std::optional<double> last_glitch_at() const { return last_glitch_at_; }
    std::int64_t server_xruns() const { return server_xruns_; }
    // The frames most callbacks were asked for, 0 before any. A server may play another
    // period than it announced (PipeWire's JACK gives its graph's current one), or change it
    // while it plays.
    int played_buffer() const;

    // The tally's part of the report: callbacks, worst, glitches, seconds up to `played`,
    // the programs ranked, and the buffer played once a callback has come.
    void fill(SoakReport& report, double played) const;

    // For a live timeline, as the report will give them: the seconds from `first` up to
    // `end` (those reached so far), and up to `count` kept glitches from the index `from`.
    std::vector<SoakSecondRecord> second_records(int first, int end) const;
    std::size_t kept_glitches() const { return glitches_.size(); }
    std::vector<SoakGlitchRecord> glitch_records(std::size_t from, std::size_t count) const;

private:
    struct Second {
        std::int64_t callbacks = 0;
        double ratio_sum = 0.0;
        double worst_ratio = 0.0;
        int late_gaps = 0;
        int glitches = 0;
        bool read = false;
        int busiest = -1; // an index into names_
        double busiest_percent = 0.0;
        std::optional<double> steal_percent;
        std::optional<double> pressure_percent;
    };
    struct Glitch {
        double at = 0.0;
        GlitchKind kind = GlitchKind::slow_callback;
        double size = 0.0; // percent of the budget, the gap in ms, or the server's reports
        int error = -1;    // an index into errors_
    };
    struct ProgramSums {
        double glitch_seconds_percent = 0.0;
        double other_seconds_percent = 0.0;
        // The glitches of the seconds read in which it was busy, and busy on the audio
        // thread's processor (the last such processor).
        std::int64_t glitches_while_busy = 0;
        std::int64_t glitches_on_audio_processor = 0;
        std::optional<int> audio_processor;
    };

    // The parts of fill: the seconds and the worst of them, the kept glitches in time order,
    // the programs that may explain them.
    void fill_seconds(SoakReport& report, double played) const;
    void fill_glitches(SoakReport& report) const;
    void fill_programs(SoakReport& report) const;

    Second& second(double at);
    SoakSecondRecord second_record(std::size_t index) const;
    SoakGlitchRecord glitch_record(const Glitch& glitch) const;
    void add_glitch(const Glitch& glitch);
    int name_index(const std::string& name);

    // Whether a server xrun glitch has someone else's cause: none of our own near it.
    bool someone_elses(const Glitch& xrun) const;

    int rate_;
    std::optional<double> origin_;
    std::vector<Second> seconds_;
    std::vector<Glitch> glitches_;
    std::vector<std::string> names_;
    std::vector<std::string> errors_; // the distinct texts of callback errors, a few at most
    std::map<std::string, ProgramSums> programs_;
    int glitch_seconds_read_ = 0;
    int other_seconds_read_ = 0;
    std::int64_t callbacks_ = 0;
    std::map<int, std::int64_t> frames_seen_; // callbacks per period size: one or a few sizes
    std::int64_t glitch_count_ = 0;
    std::int64_t near_misses_ = 0;
    double worst_ratio_ = 0.0;
    std::optional<double> last_glitch_at_;
    std::int64_t server_xruns_ = 0;
    std::optional<double> last_xrun_at_;
    std::optional<std::size_t> last_xrun_glitch_; // its place in the kept list, when kept
};

} // namespace diagnostic
