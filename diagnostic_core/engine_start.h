#pragma once
// The load every worker run makes before it plays through drivers of its own.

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

// Main thread. Says "Loading the selected SoundFont..." and loads the engine for the selected
// output without a driver: the run opens only the ones it measures, each with its own
// callback (a driver of the library's own first would open the output, a JACK client, for
// nothing). Throws "Could not open the selected SoundFont and audio output." when the library
// or the SoundFont is missing, and what the load throws otherwise.
void load_for_own_drivers(fluid_engine::FluidSequencerEngine& engine);

} // namespace diagnostic
