#include "platform/jack_client.h"

#include <cstdlib>
#include <stdexcept>

namespace platform {

// JACK for Windows is rare among this program's users, and its clients need a server
// installed apart: the run through JACK says it is not available here.
struct JackClient::Handle {};

JackClient::JackClient(std::unique_ptr<Handle> handle, int buffer, int rate, bool realtime,
                       std::string version)
    : handle_(std::move(handle)), buffer_(buffer), rate_(rate), realtime_(realtime),
      version_(std::move(version)) {}

JackClient::~JackClient() = default;

std::uint32_t JackClient::last_frame_time() const noexcept {
    return 0;
}

bool jack_library_available() {
    return false;
}

std::unique_ptr<JackClient> JackClient::open(const std::string&) {
    throw std::runtime_error("JACK is not available on this system.");
}

} // namespace platform
