#pragma once
// The audio outputs the user can pick, as labels, and the way back from a label to the
// device name the sound system knows. Both the window (listing) and the engine (opening)
// go through these functions so they can never disagree.

#include <string>
#include <vector>

namespace platform {

// Active outputs as distinct, non-empty labels, in the sound system's order. Never fails:
// an empty list stands for nothing found (or no sound server reachable).
std::vector<std::string> audio_output_labels();

// The same labels, and whether anything answered: on Linux `reached` is false when no sound
// server could be reached in time; Windows reads its endpoints from the registry, always.
struct AudioOutputListing {
    bool reached = false;
    std::vector<std::string> labels;
};
AudioOutputListing audio_output_listing();

// The device name to hand to the synthesizer's audio driver for a listed label; a text that
// matches no listed output is returned unchanged, so a device name given by hand works too.
std::string resolve_output_device(const std::string& label);

} // namespace platform
