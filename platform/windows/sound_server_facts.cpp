#include "platform/sound_server_facts.h"

namespace platform {

// The Windows audio engine is part of the system: there is no server of its own to name.
SoundServerFacts sound_server_facts() {
    return {};
}

} // namespace platform
