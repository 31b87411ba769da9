#include "diagnostic_core/calibration.h"

#include "diagnostic_core/engine_start.h"
#include "diagnostic_core/engine_teardown.h"
#include "diagnostic_core/headroom.h"
#include "diagnostic_core/headroom_stage.h"
#include "diagnostic_core/latency_stage.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/sequence.h"
#include "diagnostic_core/system_info.h"
#include "diagnostic_core/test_profile.h"
#include "diagnostic_core/trial.h"
#include "diagnostic_core/why_collector.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/audio_system_facts.h"
#include "platform/clock.h"
#include "platform/platform_texts.h"
#include "platform/process_control.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace diagnostic {

namespace {

// The restriction stays in force until the worker process ends; the cap is released with
// the process's static objects on a normal exit.
void hold_until_exit(std::unique_ptr<platform::CpuCap> cap) {
    static std::unique_ptr<platform::CpuCap> held;
    if (cap) {
        held = std::move(cap);
    }
}

// The four fixed limitations, then what the system did not grant, in this order.
std::vector<std::string> limitations(bool priority_raised, bool audio_realtime_missing) {
    std::vector<std::string> list{
        "A short synthetic test cannot guarantee every style or long performance.",
        platform::platform_texts().buffer_limitation,
        "Callback gaps are scheduling observations, not confirmed audible dropouts.",
        "Recalibrate after changing the SoundFont, output or hardware.",
    };
    if (!priority_raised) {
        list.emplace_back(PRIORITY_NOT_RAISED);
    }
    if (audio_realtime_missing) {
        list.emplace_back(AUDIO_NOT_REALTIME);
    }
    return list;
}

// The trials, the capacity summary and every figure that reads the trials' runner, which
// ends here: the headroom stage builds a synthesizer of its own on the engine afterwards.
void run_trials(fluid_engine::FluidSequencerEngine& engine, const TrialTimings& timings,
                double seconds, bool priority_raised, CalibrationReport& report) {
    const double cpu_baseline = platform::process_cpu_seconds();
    const double clock_baseline = platform::monotonic_seconds();

    TrialRunner runner(engine, timings);
    runner.set_up_workload();
    WhyCollector why;

    run_trial_queue(report.trials,
                    {
                        [](const Candidate& c) { emit_progress(progress_record(c)); },
                        [&](const Candidate& c) {
                            return runner.run(c.period_size, c.notes, c.stage, seconds);
                        },
                        [&](const TrialRecord& record) {
                            emit_trial(record);
                            why.add_trial(static_cast<int>(report.trials.size()) - 1, record,
                                          runner.last_live_usage(), runner.last_audio_processor());
                            // The cut trial stays in the log with the driver's words; the
                            // run cannot go on without its output.
                            if (runner.output_lost()) {
                                throw std::runtime_error(OUTPUT_WENT_AWAY);
                            }
                        },
                    });

    add_capacity_summary(report, engine.synthesis_cores().value_or(1));
    const double cpu_used = platform::process_cpu_seconds() - cpu_baseline;
    const double elapsed = platform::monotonic_seconds() - clock_baseline;
    report.observed_cpu_core_percent =
        round_to(elapsed > 0.0 ? cpu_used / elapsed * 100.0 : 0.0, 2);
    report.worker_rss_bytes = platform::process_resident_bytes();
    report.limitations = limitations(priority_raised, runner.audio_thread_lacked_realtime());
    platform::AudioSystemFacts facts = platform::audio_system_facts();
    facts.sound_server = runner.sound_server();
    report.why = why.finish(report.trials, facts, runner.audio_thread_realtime());
}

} // namespace

CalibrationReport run_benchmark(const std::filesystem::path& root,
                                const std::filesystem::path& soundfont, const std::string& device,
                                double seconds, const std::string& mode,
                                const TrialTimings& timings) {
    fluid_engine::FluidSequencerEngine engine(root, std::vector<int>(SIZES.begin(), SIZES.end()));
    engine.set_audio_device(device);
    engine.set_soundfont(soundfont);

    EngineTeardown teardown(engine, platform::request_timer_resolution());
    // False means the system does not permit it (an ordinary Linux user): the run carries
    // on at normal priority, and the report's limitations say so.
    const bool priority_raised = platform::raise_process_priority();

    CalibrationReport report;
    report.context = context_for(root, soundfont, device);
    report.started_at = platform::wall_seconds();
    report.system_info = capture_system_info();
    report.notes = 32;
    report.effects = "Reverb and chorus enabled";
    report.scope = "Synthetic 32-note/eight-part stress test; not an acoustic latency or "
                   "dropout measurement.";

    // From here on a driver exists only during the live phase of a trial, so the offline
    // phases have the synthesizer to themselves.
    load_for_own_drivers(engine);

    AppliedProfile applied = apply_test_profile(mode);
    report.test_profile = std::move(applied.profile);
    hold_until_exit(std::move(applied.cap));

    run_trials(engine, timings, seconds, priority_raised, report);
    report.sample_rate_note = platform::platform_texts().sample_rate_note;
    report.reference_soundfont_bytes = std::filesystem::file_size(soundfont);
    report.actual_latency_measured = false;
    report.dropouts_measured = false;

    // The stage runs before the one result record: a worker stopped during it leaves no
    // result, as one stopped during a trial does.
    report.headroom.emplace();
    if (headroom_applies(report)) {
        *report.headroom = run_headroom_stage(engine, timings, HEADROOM_PERIOD_SIZE);
    }
    run_latency_stage(report, engine, device);
    report.finished_at = platform::wall_seconds();

    teardown.run();
    return report;
}

} // namespace diagnostic
