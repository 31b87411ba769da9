#include "diagnostic_core/headroom_stage.h"

#include "diagnostic_core/headroom.h"
#include "diagnostic_core/workload.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace diagnostic {

int headroom_polyphony(int notes) {
    return std::clamp(notes * VOICES_PER_NOTE, fluid_engine::VOICE_LIMIT,
                      fluid_engine::POLYPHONY_LIMIT);
}

fluid_engine::SynthSize headroom_synth_size(int notes) {
    return {.midi_channels = fluid_engine::MIDI_CHANNEL_LIMIT,
            .polyphony = headroom_polyphony(notes),
            .realtime_threads = false};
}

namespace {

// The counts on synthesizers of their own; the runner and its synthesizer end with it.
std::optional<HeadroomRecord>
measure_on_own_synthesizers(fluid_engine::FluidSequencerEngine& engine, const TrialTimings& timings,
                            int period_size) {
    // The library sizes a synthesizer's event queue by the voices it was made with (64
    // events a voice), so voices added to a running one overflow it and lose events: a count
    // that needs more voices than the synthesizer has gets one built for it. Each voice costs
    // about 10 KiB, so the synthesizer is never larger than the count measured needs.
    std::optional<TrialRunner> runner;
    int voices_built = 0;
    try {
        return measure_headroom([&](int notes) {
            const fluid_engine::SynthSize size = headroom_synth_size(notes);
            const int voices = size.polyphony;
            if (voices > voices_built) {
                runner.reset();
                if (!engine.load_offline(size)) {
                    throw std::runtime_error("The SoundFont or the library went away.");
                }
                voices_built = voices;
                runner.emplace(engine, timings, HEADROOM_PART_COPIES);
                runner->set_up_workload();
            }
            return runner->offline_median_percent(period_size, notes);
        });
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<HeadroomRecord> run_headroom_stage(fluid_engine::FluidSequencerEngine& engine,
                                                 const TrialTimings& timings, int period_size) {
    std::optional<HeadroomRecord> record =
        measure_on_own_synthesizers(engine, timings, period_size);
    // What plays after the stage (the delay) plays on the check's output, on the trials'
    // synthesizer and workload: the offline ones name no output and have normal threads.
    try {
        if (engine.load_for_output()) {
            Workload(engine).set_up();
        }
    } catch (const std::exception&) {
        // The stage's figures stand; what comes after finds the engine unable to play, and
        // says so itself.
    }
    return record;
}

} // namespace diagnostic
