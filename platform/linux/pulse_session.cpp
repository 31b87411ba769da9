/*
 * Holds a PulseAudio client connection on a private main loop under one fixed deadline, and picks
 * the smallest latency asked for on a sink. The constructor connects and waits through run_until,
 * which calls step for each turn of the loop. Later requests go through complete and spend what is
 * left of the same deadline. smallest_latency needs no connection: it works on a list already
 * collected and parses each entry with latency_fraction.
 */
#include "platform/linux/pulse_session.h"

#include "base/integer_text.h"
#include "platform/clock.h"

namespace platform::pulse {

Session::Session(double deadline) : deadline_(deadline), loop_(pa_mainloop_new()) {
    if (!loop_) {
        return;
    }
    context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "Veltric"));
    if (!context_ ||
        pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // context() is null from here on and ready_ stays false, so callers must test ready()
        // before they use the session.
        context_.reset();
        return;
    }
    // A context that failed to connect is not good any more, which ends the wait at once.
    ready_ = run_until([&] { return pa_context_get_state(context_.get()) == PA_CONTEXT_READY; });
}

bool Session::step() {
    const double left = deadline_ - monotonic_seconds();
    if (left <= 0) {
        return false;
    }
    // The timeout is in microseconds: 0.25 s left gives 250001. The added one keeps a tiny
    // remainder from becoming 0, which would poll without waiting. The library requires the order
    // prepare, poll, dispatch.
    return pa_mainloop_prepare(loop_.get(), static_cast<int>(left * 1e6) + 1) >= 0 &&
           pa_mainloop_poll(loop_.get()) >= 0 && pa_mainloop_dispatch(loop_.get()) >= 0;
}

std::optional<LatencyFraction> latency_fraction(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    // Sample rates and quanta stay far below a million.
    constexpr std::uint64_t CAP = 1'000'000;
    const auto frames = base::parse_decimal_integer(text.substr(0, slash), CAP);
    const auto rate = base::parse_decimal_integer(text.substr(slash + 1), CAP);
    if (!frames || !rate || frames->negative || rate->negative || frames->saturated == 0 ||
        rate->saturated == 0 || frames->saturated >= CAP || rate->saturated >= CAP ||
        text.front() == '+' || text[slash + 1] == '+') {
        return std::nullopt;
    }
    return LatencyFraction{static_cast<int>(frames->saturated), static_cast<int>(rate->saturated)};
}

std::optional<std::string> smallest_latency(const std::vector<StreamLatency>& streams,
                                            const std::string& own) {
    std::uint32_t sink = PA_INVALID_INDEX;
    for (const StreamLatency& stream : streams) {
        if (stream.process_id == own) {
            // With several streams of its own, the sink of the last one listed counts.
            sink = stream.sink;
        }
    }
    if (sink == PA_INVALID_INDEX) {
        return std::nullopt;
    }
    std::optional<std::string> smallest;
    double smallest_seconds = 0.0;
    for (const StreamLatency& stream : streams) {
        const auto fraction = latency_fraction(stream.latency);
        if (stream.sink != sink || !fraction) {
            continue;
        }
        // Seconds are compared, not frames, since rates may differ: 512/96000 lasts as long as
        // 256/48000. On a tie the first one stays.
        const double seconds = static_cast<double>(fraction->frames) / fraction->rate;
        if (!smallest || seconds < smallest_seconds) {
            smallest = stream.latency;
            smallest_seconds = seconds;
        }
    }
    return smallest;
}

} // namespace platform::pulse
