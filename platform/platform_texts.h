#pragma once

#include <string>

namespace platform {

// The user texts that name parts of the operating system (its settings, the sound system
// between the check and the device). Everything else the user reads is the same on every
// system. Each platform file holds its own set; the build picks one.
struct PlatformTexts {
    const char* system_label;      // technical report, before the OS name: "Windows: "
    const char* settings_sentence; // end of the technical report's method line
    const char* conversion_caveat; // the technical report's caveats, third sentence
    const char* sample_rate_note;  // the report's "sample_rate_note"
    const char* buffer_limitation; // the report's second "limitations" entry
    const char* no_output_refusal; // body of the refusal when no audio output exists
};

const PlatformTexts& platform_texts();

// How a child process that did not exit by itself ended, from the code a crashed QProcess
// gives (the signal on Linux, the exception status on Windows): "killed by signal 9".
std::string crash_text(int code);

} // namespace platform
