#pragma once
// One trial: an offline phase that renders blocks as fast as it can, then a live phase
// driven by an audio driver of our own, ending in a TrialRecord.

#include "diagnostic_core/driver_reports.h"
#include "diagnostic_core/stall_watch.h"
#include "diagnostic_core/trial_stats.h"
#include "diagnostic_core/workload.h"
#include "diagnostic_records/records.h"
#include "fluid_sequencer_engine/fluid_api.h"
#include "platform/audio_system_facts.h"
#include "platform/clock.h"
#include "platform/process_usage.h"

#include <optional>
#include <set>

namespace fluid_engine {
class FluidSequencerEngine;
}

namespace diagnostic {

class CallbackRecorder;

// Phase lengths of a trial and the clock they are measured on. The defaults are the
// product's; the worker always uses them, and only tests shorten them or bring a clock of
// their own.
struct TrialTimings {
    double offline_seconds = 1.5;
    double live_seconds = 8.0; // every stage but "buffer", whose length the caller passes
    double warm_up_seconds = 0.6;
    double chord_interval_seconds = 0.25;
    // Times the phases, the offline blocks and the live callbacks (on the driver's thread).
    double (*clock)() = platform::monotonic_seconds;
};

inline constexpr int OFFLINE_UNTIMED_BLOCKS = 50;
inline constexpr int OFFLINE_CHORD_BLOCKS = 200;

// The error texts of a run whose audio output failed it: the computer did nothing wrong, so
// the run could not finish rather than not pass.
inline constexpr const char* OUTPUT_WENT_AWAY = "The audio output went away during the check.";
inline constexpr const char* OUTPUT_STOPPED_RESPONDING =
    "The audio output stopped responding during the check.";

// How long creating or deleting the live driver may go on with no callback before the worker
// gives up on the output: OUTPUT_STALL_SECONDS (stall_watch.h). The worker then writes the error
// record OUTPUT_STOPPED_RESPONDING and ends its own process, so a trial ends at most this long
// (plus a quarter second) after its live phase should have, and never hangs.

// Threads: every operation runs on the worker's main thread. During the live phase the
// driver's realtime thread calls the recorder, whose fluid_synth_process also plays what the
// sequencer holds due (fluid_sequencer_process) under the sequencer's lock. The main thread
// takes the same lock when it withdraws the last chord and schedules the next one
// (fluid_sequencer_remove_events, fluid_sequencer_send_at, through the workload), so a
// callback can wait there on a normally scheduled thread, inside the measurement. That is
// the engine's design and stays: the waits are short and rare (bench/sequencer_contention
// counts them), and a live phase that schedules its chords is what the check measures.
class TrialRunner {
public:
    // Binds fluid_synth_process, new_fluid_audio_driver2 and
    // fluid_synth_get_active_voice_count on the running engine's library, then
    // fluid_set_log_function for the driver's reports; throws naming the first one that is
    // missing. The engine must outlive the runner, and its chain must not be built again while
    // the runner lives. `part_copies`: the workload's copies of the eight parts (the headroom
    // stage's).
    explicit TrialRunner(fluid_engine::FluidSequencerEngine& engine, TrialTimings timings = {},
                         int part_copies = 0);

    // The workload set-up, once a run, after the engine's own driver has been deleted.
    void set_up_workload();

    // Runs one trial. `seconds` is the live-phase length of a "buffer" trial. Throws only
    // for what ends the calibration ("SoundFont audio rendering failed.", scheduling
    // failures); everything else makes the trial fail.
    TrialRecord run(int period_size, int notes, Stage stage, double seconds);

    // The headroom stage's measurement: the offline phase of a trial at these sizes, with no
    // live phase, as the median of its timed blocks in percent of a block's budget. Throws
    // "SoundFont audio rendering failed." as a trial does.
    double offline_median_percent(int period_size, int notes);

    // True when the last trial's driver reported that its sound server connection is gone:
    // the run cannot go on, and ends with OUTPUT_WENT_AWAY once that trial is logged.
    bool output_lost() const { return output_lost_; }

    // True once a trial's audio callback found its thread without realtime scheduling (an
    // ordinary Linux user without rtprio or rtkit). False where the system cannot tell.
    bool audio_thread_lacked_realtime() const { return audio_thread_realtime_ == false; }
    // False once a trial's callback ran without realtime scheduling, true when every one the
    // system could tell of had it, none when it told of none.
    std::optional<bool> audio_thread_realtime() const { return audio_thread_realtime_; }

    // What the other processes used from just before the last trial's driver was created to
    // just after it was deleted; none when that trial had no live phase. The readings lie
    // outside the measured callbacks, so they cannot disturb them.
    const std::optional<platform::UsageInterval>& last_live_usage() const { return live_usage_; }
    // The processor the last trial's audio thread ran on at the end of its live phase, read
    // only for a thread without realtime (a realtime one runs ahead of any program sharing
    // it); none otherwise, or where the system does not tell.
    std::optional<int> last_audio_processor() const { return audio_processor_; }

    // The sound server's own account of itself, asked once during the warm-up of the first
    // live phase whose driver opened; empty until then.
    const platform::SoundServerFacts& sound_server() const { return sound_server_; }

private:
    int active_voices() const;

    // The phases of one trial, in their order. The offline phase strikes the first chord and
    // renders blocks as fast as it can for its length, timing the render calls into `m`;
    // `free_voices` (the headroom stage's): one untimed block between silencing a chord and
    // striking the next.
    void run_offline_phase(TrialMeasurements& m, bool free_voices);
    void run_live_phase(TrialMeasurements& m, double live_length);
    // The live phase's steps, once its driver is open (but the last).
    void ask_sound_server_once();
    void play_live_chords(TrialMeasurements& m, double deadline);
    void collect_live_readings(TrialMeasurements& m, const CallbackRecorder& recorder);

    fluid_engine::FluidSequencerEngine& engine_;
    TrialTimings timings_;
    Workload workload_;
    fluid_engine::fluid_synth_process_fn* process_;
    fluid_engine::new_fluid_audio_driver2_fn* new_driver_;
    fluid_engine::fluid_synth_get_active_voice_count_fn* voice_count_;
    DriverReports reports_;
    std::set<platform::ProcessId> own_processes_ = platform::own_processes();
    std::optional<platform::UsageInterval> live_usage_;
    std::optional<int> audio_processor_;
    platform::SoundServerFacts sound_server_;
    bool sound_server_asked_ = false;
    std::optional<bool> audio_thread_realtime_;
    bool output_lost_ = false;
};

} // namespace diagnostic
