#pragma once
// The playback latency a JACK server declares for the ports a client plays to, through libjack
// opened at run time (as jack_client.h does). The declared range is the server's own figure
// for the frames between a cycle's buffer and the device's output: its periods and whatever
// delay the device backend adds.
//
// Threads: any one thread at a time; it opens a short-lived client of its own with no ports.

#include <optional>
#include <string>

namespace platform {

struct JackPlaybackLatency {
    int frames = 0;    // the largest maximum over the connected ports' playback ranges
    int connected = 0; // how many ports the client's outputs are connected to
};

// The playback latency declared for the ports that the outputs of the client `client` are
// connected to; none when that client has no connected output (or no server answers). Never
// starts a server.
std::optional<JackPlaybackLatency> jack_playback_latency(const std::string& client);

} // namespace platform
