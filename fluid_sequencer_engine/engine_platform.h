#pragma once
// What differs between platforms for the engine: where the synthesizer library lives below
// the resource root, and which audio driver it opens. Each platform's choice is in
// linux/engine_platform.cpp or windows/engine_platform.cpp.

#include <filesystem>

namespace fluid_engine {

// The directory of the synthesizer library below `root` (the engine's bin_dir).
std::filesystem::path library_directory(const std::filesystem::path& root);

// The library's file name inside that directory.
const char* library_file_name();

struct AudioDriverChoice {
    const char* driver;         // value of "audio.driver"
    const char* device_setting; // setting that names the output device
    const char* failure;        // error text when the driver cannot be created
};

const AudioDriverChoice& audio_driver_choice();

} // namespace fluid_engine
