#include "fluid_sequencer_engine/engine_platform.h"

namespace fluid_engine {

// The build links the system's libfluidsynth.so.3 here; the engine opens it by this path.
std::filesystem::path library_directory(const std::filesystem::path& root) {
    return root / "runtime" / "fluidsynth";
}

const char* library_file_name() {
    return "libfluidsynth.so.3";
}

// PulseAudio is the shared-mode sound server here (PipeWire desktops speak its protocol).
const AudioDriverChoice& audio_driver_choice() {
    static const AudioDriverChoice choice{"pulseaudio", "audio.pulseaudio.device",
                                          "FluidSynth PulseAudio driver creation failed"};
    return choice;
}

} // namespace fluid_engine
