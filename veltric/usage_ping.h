#pragma once
// The start-up usage ping: one anonymous HTTPS POST per window start carrying only the
// program version. Nothing comes back into the program and every failure is swallowed.
//
// Settings, read from the environment when report_execution is called:
//   VELTRIC_TELEMETRY=off         no ping at all
//   VELTRIC_TELEMETRY_HOST=h[:p]  the endpoint host (default DEFAULT_TELEMETRY_HOST, port 443)
//   VELTRIC_TELEMETRY_CA=file     a PEM file of trusted authorities instead of the system's

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltric {

#ifndef VELTRIC_DEFAULT_TELEMETRY_HOST
#define VELTRIC_DEFAULT_TELEMETRY_HOST "telemetry.orvalis.app"
#endif
inline constexpr const char* DEFAULT_TELEMETRY_HOST = VELTRIC_DEFAULT_TELEMETRY_HOST;

struct PingTarget {
    std::string host = DEFAULT_TELEMETRY_HOST; // host or host:port
    std::string ca_file;                       // empty: the system's trusted authorities
};

// The target from the environment, or none when the ping is turned off.
std::optional<PingTarget> ping_target_from_environment();

// "https://HOST/api/veltric-execution".
std::string ping_url(const PingTarget& target);

// The request body: {"version": "0.1.3"}.
std::string ping_body();

// Lets another thread end a ping in flight at once (defined with the ping).
struct PingInterruption;

// Sends the ping and waits for it to end (answer read and dropped, a failure swallowed, or
// `interruption` asked for). Connection and each read or write time out after 3 seconds.
// Runs on the ping thread.
void send_usage_ping(const PingTarget& target,
                     const std::shared_ptr<PingInterruption>& interruption = nullptr);

// The ping of one window start, on a thread of its own. Nobody waits for its answer, but it
// must not outlive the program's main function: the exit handlers tear down the TLS library
// under libcurl, and a thread still inside it then crashes the process. So the owner's
// destruction interrupts a request still in flight (at once, whatever the network does) and
// joins the thread.
class UsagePing {
public:
    UsagePing() = default; // no ping
    UsagePing(std::shared_ptr<PingInterruption> interruption, std::thread thread);
    UsagePing(UsagePing&&) noexcept = default;
    UsagePing& operator=(UsagePing&&) = delete;
    ~UsagePing();

private:
    std::shared_ptr<PingInterruption> interruption_;
    std::thread thread_;
};

// Called once by window mode with the program arguments (without the program name). Returns
// at once with the running ping, kept until window mode ends. Starts nothing when a capture
// flag is among the arguments or the ping is turned off.
[[nodiscard]] UsagePing report_execution(const std::vector<std::string>& args);

} // namespace veltric
