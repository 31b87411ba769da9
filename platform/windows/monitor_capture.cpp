#include "platform/monitor_capture.h"

namespace platform {

// Windows has no monitor sources: listening to an endpoint would need a WASAPI loopback
// client, which this program does not have. The latency figure says it could not listen.
struct MonitorCapture::Handle {};

MonitorCapture::MonitorCapture(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

MonitorCapture::~MonitorCapture() = default;

std::unique_ptr<MonitorCapture> MonitorCapture::open(const std::string&, double) {
    throw MonitorUnavailable("listening to an output is not available on this system");
}

int MonitorCapture::sample_rate() const {
    return 0;
}

bool MonitorCapture::read_until(double, const std::function<void(const MonitorBlock&)>&) {
    return false;
}

} // namespace platform
