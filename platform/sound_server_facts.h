#pragma once
// What the sound server says of itself: its name and version, its default sample rate and,
// on PipeWire, the quantum it runs. Asked once a check, during the warm-up of a live phase
// (the worker's own stream is then playing, and nothing is being measured yet).

#include "platform/audio_system_facts.h"

namespace platform {

// Never throws; a server that does not answer within a second gives no facts. Windows audio
// names no server: no facts there.
SoundServerFacts sound_server_facts();

} // namespace platform
