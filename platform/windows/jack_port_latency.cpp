#include "platform/jack_port_latency.h"

namespace platform {

// JACK is not available here (see jack_client.cpp): no server declares a latency.
std::optional<JackPlaybackLatency> jack_playback_latency(const std::string&) {
    return std::nullopt;
}

} // namespace platform
