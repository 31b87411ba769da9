#pragma once
// The texts that differ between the platforms, one row per platform, and the row of the
// platform this test was built for (VELTRIC_TARGET_PLATFORM, set by veltric_add_test). The
// Windows row is checked by the cross-built tests under wine.

#include "platform/platform_texts.h"

#include <string_view>

namespace test_support {

struct PlatformTextsRow {
    const char* platform;
    platform::PlatformTexts texts;
};

inline constexpr PlatformTextsRow PLATFORM_TEXTS_TABLE[] = {
    {"windows",
     {"Windows: ", "No Windows or Orvalis settings are changed.",
      "Windows may convert to the output format.",
      "Synthesis at 44.1 kHz; Windows may convert to the output device native rate.",
      "Requested buffer settings may differ from WASAPI shared-mode callback sizes.",
      "No active Windows audio output was found. Connect or enable an audio output and try "
      "again."}},
    {"linux",
     {"System: ", "No system or Orvalis settings are changed.",
      "The sound server may convert to the output format.",
      "Synthesis at 44.1 kHz; the sound server may convert to the output device native rate.",
      "Requested buffer settings may differ from the sound server's callback sizes.",
      "No active audio output was found. Connect or enable an audio output and try again."}},
};

inline const platform::PlatformTexts& expected_platform_texts() {
    for (const PlatformTextsRow& row : PLATFORM_TEXTS_TABLE) {
        if (std::string_view(row.platform) == VELTRIC_TARGET_PLATFORM) {
            return row.texts;
        }
    }
    // A platform without a row fails every comparison against an empty set.
    static constexpr platform::PlatformTexts NONE{"", "", "", "", "", ""};
    return NONE;
}

} // namespace test_support
