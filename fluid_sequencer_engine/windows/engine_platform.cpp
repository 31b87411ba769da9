#include "fluid_sequencer_engine/engine_platform.h"

namespace fluid_engine {

// The release that is installed with the program, in a directory named after it.
std::filesystem::path library_directory(const std::filesystem::path& root) {
    return root / "runtime" / "fluidsynth" / "fluidsynth-v2.6.0-win10-x64-cpp11" / "bin";
}

const char* library_file_name() {
    return "libfluidsynth-3.dll";
}

// Shared-mode WASAPI: the device keeps serving other programs while the check runs.
const AudioDriverChoice& audio_driver_choice() {
    static const AudioDriverChoice choice{"wasapi", "audio.wasapi.device",
                                          "FluidSynth WASAPI driver creation failed"};
    return choice;
}

} // namespace fluid_engine
