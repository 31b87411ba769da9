#include "diagnostic_core/soak.h"

#include "diagnostic_core/driver_reports.h"
#include "diagnostic_core/engine_start.h"
#include "diagnostic_core/engine_teardown.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/realtime_grant.h"
#include "diagnostic_core/soak_findings.h"
#include "diagnostic_core/soak_recorder.h"
#include "diagnostic_core/soak_tally.h"
#include "diagnostic_core/stall_watch.h"
#include "diagnostic_core/trial_stats.h"
#include "diagnostic_core/why_collector.h"
#include "diagnostic_core/workload.h"
#include "diagnostic_records/trial_ladder.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/audio_system_facts.h"
#include "platform/clock.h"
#include "platform/jack_client.h"
#include "platform/process_control.h"
#include "platform/process_usage.h"

#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace diagnostic {

namespace {

// The main thread drains the callbacks, looks for a stop and for the held notes at the pace the
// check's trials strike their chords.
constexpr double CHORD_INTERVAL_SECONDS = 0.25;
// The busiest programs a second's reading ranks before the sound system is left out.
constexpr std::size_t READING_TOP = 8;
// The worker's own JACK client, which only counts the server's xruns.
constexpr const char* XRUN_CLIENT_NAME = "veltric-xruns";

// The output of a run through JACK, as the summary names it.
std::string jack_output_name() {
    return "the JACK server " + platform::jack_server_name();
}

// The parts of the report the run knows before it plays.
SoakReport report_start(const std::filesystem::path& soundfont, const std::string& device,
                        const SoakRequest& request) {
    SoakReport report;
    report.started_at = platform::wall_seconds();
    report.seconds_asked = request.seconds;
    report.buffer = request.buffer;
    report.periods = PERIODS;
    report.notes = request.notes;
    report.sample_rate = RATE;
    report.output = device;
    report.soundfont = soundfont.filename().string();
    return report;
}

class SoakPlayer {
public:
    // `jack`: the worker's own client on the server the driver plays through, or none.
    SoakPlayer(fluid_engine::FluidSequencerEngine& engine, const SoakRequest& request,
               const SoakHooks& hooks, SoakReport& report, platform::JackClient* jack)
        : engine_(engine), request_(request), hooks_(hooks), report_(report), jack_(jack),
          workload_(engine), reports_(*engine.api()),
          recorder_(engine.api()->fluid_synth_process, engine.synth()),
          tally_(request.seconds, report.sample_rate),
          voice_count_(engine.api()->fluid_synth_get_active_voice_count) {}

    void play();

private:
    // The workload set up at the asked buffer, its chord struck before the driver opens.
    void strike_first_chord();
    // Opens the driver, watched by `watch`, with the recorder armed; throws when it cannot.
    void open_driver(StallWatch& watch);
    // Drains the callbacks at the chords' pace until the run is over; ends the process when
    // the output stalls.
    void play_until_over();
    // Whether the run is over at `now`: the output failed or went away, the asked time is
    // played or a stop was asked. Once a second, meanwhile, the status and the held notes.
    bool over(double now);
    // Closes the driver, watched, and notes a failure the library told of by `end`.
    void close_driver(StallWatch& watch, double end);

    void drain();
    // The notes are held as in the check's sustain trials, struck once before the driver
    // opens; a chord whose voices have ended (a sound that decays) is struck again.
    void hold_notes();
    void read_second(int second);
    // Which of the other programs ran on the audio thread's processor over `usage`.
    ProcessorReading processor_reading(const platform::UsageInterval& usage) const;
    // The status at `now`, with the seconds from `first_second` on and the glitches kept
    // since the previous one.
    void emit_status(double now, int first_second);
    // The report of what was played by `now`.
    void finish(double now);
    [[noreturn]] void end_on_stalled_output();

    fluid_engine::FluidSequencerEngine& engine_;
    SoakRequest request_;
    const SoakHooks& hooks_;
    SoakReport& report_;
    platform::JackClient* jack_;
    Workload workload_;
    DriverReports reports_;
    SoakRecorder recorder_;
    SoakTally tally_;
    std::set<platform::ProcessId> own_ = platform::own_processes();
    platform::UsageSnapshot previous_;
    int read_seconds_ = 0;
    std::size_t told_glitches_ = 0; // kept glitches already sent in a status
    fluid_engine::fluid_synth_get_active_voice_count_fn* voice_count_;
    int phase_ = 0;
    int restrikes_ = 0;
};

void SoakPlayer::drain() {
    recorder_.drain([this](const SoakSample& sample) { tally_.add(sample); });
    if (jack_ != nullptr) {
        // After the callbacks: the run's clock starts with the first of them.
        jack_->drain_xruns([this](double at) { tally_.add_server_xrun(at); });
    }
}

void SoakPlayer::hold_notes() {
    if (voice_count_(engine_.synth()) < request_.notes) {
        workload_.release();
        workload_.strike(request_.notes, ++phase_ % 3, true);
        ++restrikes_;
    }
}

void SoakPlayer::read_second(int second) {
    platform::UsageSnapshot now = platform::usage_snapshot();
    const platform::UsageInterval usage = platform::usage_between(previous_, now, own_);
    tally_.add_reading(second, blamable_usage_record(usage, READING_TOP), processor_reading(usage));
    previous_ = std::move(now);
}

ProcessorReading SoakPlayer::processor_reading(const platform::UsageInterval& usage) const {
    // A realtime audio thread runs ahead of any normal program on its processor: sharing it
    // tells only of a thread that waits its turn (or whose policy is not known).
    const auto scheduling = recorder_.audio_thread_scheduling();
    const auto thread = recorder_.audio_thread_id();
    ProcessorReading where;
    if (!thread || (scheduling && scheduling->known && scheduling->realtime)) {
        return where;
    }
    where.audio_processor = platform::thread_processor(*thread);
    if (!where.audio_processor) {
        return where;
    }
    for (const platform::ProcessShare& process : usage.others) {
        if (process.processor == where.audio_processor && !process.kernel_thread &&
            !platform::is_sound_system(process.name) &&
            process.core_percent >= BUSY_PROGRAM_CORE_PERCENT) {
            where.sharing.push_back(process.name);
        }
    }
    return where;
}

void SoakPlayer::emit_status(double now, int first_second) {
    SoakStatusRecord status;
    status.seconds_played = round_to(std::min(tally_.played(now), request_.seconds), 3);
    status.seconds_asked = request_.seconds;
    status.callbacks = tally_.callbacks();
    status.worst_budget_percent = round_to(tally_.worst_budget_percent(), 2);
    status.glitches = tally_.glitch_count();
    status.near_misses = tally_.near_misses();
    status.last_glitch_at = tally_.last_glitch_at();
    const int played = tally_.played_buffer();
    status.buffer = played > 0 ? played : request_.buffer;
    status.sample_rate = report_.sample_rate;
    if (jack_ != nullptr) {
        status.through = SOAK_THROUGH_JACK;
    }
    status.seconds = tally_.second_records(first_second, tally_.second_at(now));
    status.new_glitches = tally_.glitch_records(told_glitches_, SOAK_STATUS_GLITCHES);
    told_glitches_ = tally_.kept_glitches();
    emit_record(status.to_json());
}

void SoakPlayer::finish(double now) {
    drain();
    tally_.add_untimed(recorder_.lost_samples());
    report_.seconds_played = round_to(std::min(tally_.played(now), request_.seconds), 3);
    const std::optional<platform::ThreadScheduling> scheduling =
        recorder_.audio_thread_scheduling();
    if (scheduling && scheduling->known) {
        report_.audio_thread_realtime = scheduling->realtime;
    }
    const platform::AudioSystemFacts facts = platform::audio_system_facts();
    std::optional<JackServerRealtime> jack_realtime;
    if (jack_ != nullptr) {
        jack_realtime = JackServerRealtime{jack_->server_realtime(), jack_->server_threads()};
    }
    report_.realtime = realtime_records(scheduling, facts, jack_realtime);
    report_.chords_struck_again = restrikes_;
    report_.worker_rss_bytes = platform::process_resident_bytes();
    tally_.fill(report_, report_.seconds_played);
    if (jack_ != nullptr) {
        report_.server_xruns = tally_.server_xruns();
    }
    report_.findings = soak_findings(report_, scheduling, facts, jack_realtime);
    report_.finished_at = platform::wall_seconds();
    if (const auto origin = tally_.origin()) {
        // Both clocks read together: the wall clock of the recorder's first callback.
        report_.first_callback_at =
            round_to(report_.finished_at - (platform::monotonic_seconds() - *origin), 3);
    }
}

void SoakPlayer::end_on_stalled_output() {
    // The driver's thread is blocked in the sound server and cannot be joined: what was played
    // is reported, and the disposable worker ends.
    try {
        report_.ended_early = SOAK_OUTPUT_STOPPED_RESPONDING;
        finish(platform::monotonic_seconds());
        emit_soak_result(report_);
    } catch (...) {
        // The exit status is all that is left.
    }
    std::_Exit(1);
}

void SoakPlayer::strike_first_chord() {
    workload_.set_up();
    engine_.set_int_setting("audio.period-size", request_.buffer);
    engine_.set_int_setting("audio.periods", PERIODS);
    workload_.release();
    workload_.strike(request_.notes, 0);
}

void SoakPlayer::open_driver(StallWatch& watch) {
    auto* const new_driver = engine_.api()->new_fluid_audio_driver2;
    recorder_.arm(platform::monotonic_seconds() + hooks_.warm_up_seconds);
    if (jack_ != nullptr) {
        recorder_.use_frame_clock(&platform::JackClient::last_frame_time_of, jack_);
    }
    previous_ = platform::usage_snapshot();
    reports_.open();
    watch.begin();
    engine_.replace_audio_driver(
        new_driver(engine_.settings(), &SoakRecorder::callback, &recorder_));
    watch.end();
    if (engine_.audio_driver() == nullptr) {
        reports_.close();
        throw std::runtime_error("The audio output could not be opened.");
    }
}

void SoakPlayer::play_until_over() {
    std::uint64_t calls_seen = recorder_.calls();
    double quiet_since = platform::monotonic_seconds();
    while (true) {
        std::this_thread::sleep_for(std::chrono::duration<double>(CHORD_INTERVAL_SECONDS));
        drain();
        const double now = platform::monotonic_seconds();
        if (const std::uint64_t calls = recorder_.calls(); calls != calls_seen) {
            calls_seen = calls;
            quiet_since = now;
        } else if (now - quiet_since >= OUTPUT_STALL_SECONDS) {
            // Callbacks stopped with no word from the library: the server holds the driver.
            end_on_stalled_output();
        }
        if (over(now)) {
            return;
        }
    }
}

bool SoakPlayer::over(double now) {
    if (reports_.count() > 0) {
        return true; // the library told of a failure: its driver has stopped calling back
    }
    if (jack_ != nullptr && jack_->shut_down()) {
        // The library's JACK driver does not end when its server goes away.
        report_.ended_early = SOAK_OUTPUT_WENT_AWAY;
        return true;
    }
    if (tally_.started()) {
        // Once a second: a main thread held up longer reads the whole time it missed as
        // its last second.
        if (const int second = tally_.second_at(now); read_seconds_ < second) {
            if (hooks_.readings) {
                read_second(second - 1);
            }
            const int first = std::exchange(read_seconds_, second);
            emit_status(now, first);
            hold_notes();
        }
        if (tally_.played(now) >= request_.seconds) {
            return true;
        }
    }
    if (hooks_.stop_requested()) {
        report_.stopped_by_user = true;
        return true;
    }
    return false;
}

void SoakPlayer::close_driver(StallWatch& watch, double end) {
    watch.begin();
    engine_.close_audio_driver();
    watch.end();
    reports_.close();
    if (report_.ended_early) {
        // Said where it was found (over).
    } else if (reports_.output_lost() || (jack_ != nullptr && jack_->shut_down())) {
        // The library's JACK driver tells of the lost server as a failure, often before the
        // server's own shutdown reaches the worker's client: by now (the driver closed) it has.
        report_.ended_early = SOAK_OUTPUT_WENT_AWAY;
    } else if (reports_.count() > 0) {
        TrialMeasurements told;
        reports_.collect(told);
        for (const std::string& text : told.callback_errors) {
            tally_.add_error(end, text);
        }
        report_.ended_early = "The audio output failed during the run.";
    }
}

void SoakPlayer::play() {
    strike_first_chord();
    StallWatch watch(recorder_.call_counter(), [this] { end_on_stalled_output(); });
    open_driver(watch);
    play_until_over();
    const double end = platform::monotonic_seconds();
    close_driver(watch, end);
    finish(end);
}

} // namespace

void emit_soak_result(const SoakReport& report) {
    emit(KIND_RESULT, {{REPORT_MEMBER, report.to_json()}});
}

SoakReport run_soak(const std::filesystem::path& root, const std::filesystem::path& soundfont,
                    const std::string& device, const SoakRequest& request, const SoakHooks& hooks) {
    fluid_engine::FluidSequencerEngine engine(root, std::vector<int>(SIZES.begin(), SIZES.end()));
    engine.set_audio_device(device);
    engine.set_soundfont(soundfont);
    SoakReport report = report_start(soundfont, device, request);
    std::unique_ptr<platform::JackClient> jack;
    if (request.jack) {
        // Opened first: it tells whether a server runs, and at which buffer and rate.
        jack = platform::JackClient::open(XRUN_CLIENT_NAME);
        require_jack_buffer(*jack, request.buffer);
        engine.set_driver_override({"jack", static_cast<double>(jack->sample_rate())});
        report.sample_rate = jack->sample_rate();
        report.periods.reset();
        report.jack_library = jack->library_version();
        report.output = jack_output_name();
    }
    EngineTeardown teardown(engine, platform::request_timer_resolution());
    platform::raise_process_priority();

    // From here on the only driver is the soak's own.
    load_for_own_drivers(engine);
    SoakPlayer player(engine, request, hooks, report, jack.get());
    player.play();
    teardown.run();
    return report;
}

} // namespace diagnostic
