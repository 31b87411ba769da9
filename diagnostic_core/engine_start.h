#pragma once
// The start every worker run makes before it plays through a driver of its own.

namespace fluid_engine {
class FluidSequencerEngine;
}
namespace platform {
class JackClient;
}

namespace diagnostic {

// Main thread. Throws "The JACK server plays at buffer N, not M." when the server's buffer is
// not `buffer`, the one the front asked for: the server may have changed since it asked.
void require_jack_buffer(const platform::JackClient& jack, int buffer);

// Main thread. Says "Loading the selected SoundFont..." and starts the engine with its own
// output driver, which shows that the output opens, then closes that driver: the run opens
// the ones it measures. Throws "Could not open the selected SoundFont and audio output." when
// the library or the SoundFont is missing, and what start throws otherwise.
void start_with_output_checked(fluid_engine::FluidSequencerEngine& engine);

} // namespace diagnostic
