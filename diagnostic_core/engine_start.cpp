/*
 * Holds the two steps before a run plays through its own drivers; both report a failure by
 * throwing, so a caller that gets past them has a matching JACK buffer and a loaded engine.
 */
#include "diagnostic_core/engine_start.h"

#include "diagnostic_core/progress_log.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/jack_client.h"

#include <stdexcept>
#include <string>

namespace diagnostic {

void require_jack_buffer(const platform::JackClient& jack, int buffer) {
    if (jack.buffer_size() != buffer) {
        throw std::runtime_error("The JACK server plays at buffer " +
                                 std::to_string(jack.buffer_size()) + ", not " +
                                 std::to_string(buffer) + ".");
    }
}

void load_for_own_drivers(fluid_engine::FluidSequencerEngine& engine) {
    // Sent before the load starts, so the message stands while the load is still working.
    emit_progress({"Loading the selected SoundFont...", {}, {}});
    if (!engine.load_for_output()) {
        throw std::runtime_error("Could not open the selected SoundFont and audio output.");
    }
}

} // namespace diagnostic
