#pragma once
// A short-lived connection to the PulseAudio server (PipeWire answers the same protocol) on a
// private main loop, for the read-only questions of audio_outputs.cpp and
// sound_server_facts.cpp. Nothing here talks to the server from the audio thread.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::pulse {

struct MainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextEnd {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

class Session {
public:
    // Connects without starting a server; `ready()` tells whether it got through by
    // `deadline` (monotonic seconds).
    explicit Session(double deadline);

    bool ready() const { return ready_; }
    pa_context* context() const { return context_.get(); }

    // Runs the loop until `done()`, the deadline or a connection that went bad; false unless
    // `done()` came true.
    template <typename Done> bool run_until(Done done) {
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) || !step()) {
                return false;
            }
        }
        return true;
    }

    // Runs `operation` (which may be null: the request could not be sent) until `done()`.
    template <typename Done> bool complete(pa_operation* operation, Done done) {
        const std::unique_ptr<pa_operation, OperationUnref> owned(operation);
        return owned != nullptr && run_until(done);
    }

private:
    bool step(); // one turn of the loop within the deadline

    double deadline_;
    std::unique_ptr<pa_mainloop, MainloopFree> loop_;
    std::unique_ptr<pa_context, ContextEnd> context_;
    bool ready_ = false;
};

// A stream property "node.latency" of PipeWire, "FRAMES/RATE" ("256/48000"); none for any
// other text.
struct LatencyFraction {
    int frames = 0;
    int rate = 0;
};
std::optional<LatencyFraction> latency_fraction(std::string_view text);

// A stream on the server as its sink-input list gives it.
struct StreamLatency {
    std::uint32_t sink = PA_INVALID_INDEX;
    std::string process_id; // application.process.id
    std::string latency;    // node.latency, as written
};

// The quantum a PipeWire graph runs, which is the smallest latency its streams ask for: the
// smallest parsable node.latency among the streams on the sink that process `own` plays to,
// as written; none when `own` plays nowhere or no stream there gives one.
std::optional<std::string> smallest_latency(const std::vector<StreamLatency>& streams,
                                            const std::string& own);

} // namespace platform::pulse
