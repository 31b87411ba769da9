#include "platform/platform_texts.h"

namespace platform {

// On Linux the check talks to a sound server (PulseAudio or PipeWire), which picks the
// callback sizes and may resample; the system has no "Windows" to name.
const PlatformTexts& platform_texts() {
    static constexpr PlatformTexts TEXTS{
        "System: ",
        "No system or Orvalis settings are changed.",
        "The sound server may convert to the output format.",
        "Synthesis at 44.1 kHz; the sound server may convert to the output device native rate.",
        "Requested buffer settings may differ from the sound server's callback sizes.",
        "No active audio output was found. Connect or enable an audio output and try again.",
    };
    return TEXTS;
}

std::string crash_text(int code) {
    return "killed by signal " + std::to_string(code);
}

} // namespace platform
