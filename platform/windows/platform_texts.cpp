#include "platform/platform_texts.h"

#include <cstdio>

namespace platform {

const PlatformTexts& platform_texts() {
    // Static storage keeps the returned reference valid for the whole run.
    static constexpr PlatformTexts TEXTS{
        "Windows: ",
        "No Windows or Orvalis settings are changed.",
        "Windows may convert to the output format.",
        "Synthesis at 44.1 kHz; Windows may convert to the output device native rate.",
        "Requested buffer settings may differ from WASAPI shared-mode callback sizes.",
        "No active Windows audio output was found. Connect or enable an audio output and try "
        "again.",
    };
    return TEXTS;
}

std::string crash_text(int code) {
    char text[40];
    std::snprintf(text, sizeof text, "ended with status 0x%08X", static_cast<unsigned>(code));
    return text;
}

} // namespace platform
