// The record stream on a sink's monitor, on a pa_mainloop of its own that read_until turns.

#include "platform/monitor_capture.h"

#include "platform/clock.h"
#include "platform/linux/pulse_session.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace monitor_stream {

// A fragment of about 2 ms: the onset is placed by the timing information, but small
// fragments keep the wait for the next note short.
constexpr double FRAGMENT_SECONDS = 0.002;

struct StreamEnd {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

struct SinkFacts {
    bool answered = false;
    bool found = false;
    std::string monitor;
    pa_sample_spec format{};
    pa_channel_map map{};
};

} // namespace monitor_stream

struct MonitorCapture::Handle {
    std::unique_ptr<pa_mainloop, pulse::MainloopFree> loop{pa_mainloop_new()};
    std::unique_ptr<pa_context, pulse::ContextEnd> context;
    std::unique_ptr<pa_stream, monitor_stream::StreamEnd> stream;
    pa_sample_spec format{};
    std::vector<float> peaks;

    // One turn of the loop, waiting at most until `until`; false when the loop failed.
    bool step(double until) {
        const double left = std::max(0.0, until - monotonic_seconds());
        return pa_mainloop_prepare(loop.get(), static_cast<int>(left * 1e6)) >= 0 &&
               pa_mainloop_poll(loop.get()) >= 0 && pa_mainloop_dispatch(loop.get()) >= 0;
    }
    bool context_good() const { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())); }
    // Turns the loop until `done()`; false at the deadline or when the connection went bad.
    template <class Done> bool run_until(double deadline, Done done) {
        while (!done()) {
            if (!context_good() || monotonic_seconds() >= deadline || !step(deadline)) {
                return false;
            }
        }
        return true;
    }

    // The steps of open, each throwing MonitorUnavailable when it fails or misses `deadline`:
    // the connection to the server, the facts of the sink, the record stream on its monitor.
    void connect(double deadline);
    monitor_stream::SinkFacts sink_facts(const std::string& sink, double deadline);
    void record(const monitor_stream::SinkFacts& facts, double deadline);
};

void MonitorCapture::Handle::connect(double deadline) {
    if (!loop) {
        throw MonitorUnavailable(MONITOR_REFUSED);
    }
    context.reset(pa_context_new(pa_mainloop_get_api(loop.get()), "Veltric"));
    if (!context ||
        pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        context.reset();
        throw MonitorUnavailable(MONITOR_REFUSED);
    }
    pa_context* const connection = context.get();
    if (!run_until(deadline,
                   [&] { return pa_context_get_state(connection) == PA_CONTEXT_READY; })) {
        throw MonitorUnavailable(MONITOR_REFUSED);
    }
}

monitor_stream::SinkFacts MonitorCapture::Handle::sink_facts(const std::string& sink,
                                                             double deadline) {
    monitor_stream::SinkFacts facts;
    const std::string name = sink.empty() || sink == "default" ? "@DEFAULT_SINK@" : sink;
    const std::unique_ptr<pa_operation, pulse::OperationUnref> query(
        pa_context_get_sink_info_by_name(
            context.get(), name.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto& answer = *static_cast<monitor_stream::SinkFacts*>(data);
                if (eol != 0) {
                    answer.answered = true;
                    return;
                }
                answer.found = true;
                answer.monitor =
                    info->monitor_source_name != nullptr ? info->monitor_source_name : "";
                answer.format = info->sample_spec;
                answer.map = info->channel_map;
            },
            &facts));
    if (!query || !run_until(deadline, [&] { return facts.answered; })) {
        throw MonitorUnavailable(MONITOR_REFUSED);
    }
    if (!facts.found || facts.monitor.empty()) {
        throw MonitorUnavailable(MONITOR_MISSING);
    }
    return facts;
}

void MonitorCapture::Handle::record(const monitor_stream::SinkFacts& facts, double deadline) {
    // The sink's own rate and channels, as floats: no resampling between the mix and us.
    format = {PA_SAMPLE_FLOAT32NE, facts.format.rate, facts.format.channels};
    stream.reset(
        pa_stream_new(context.get(), "Veltric key-to-sound listener", &format, &facts.map));
    if (!stream) {
        throw MonitorUnavailable(MONITOR_REFUSED);
    }
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(monitor_stream::FRAGMENT_SECONDS * 1e6), &format));
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    pa_stream* const recording = stream.get();
    if (pa_stream_connect_record(recording, facts.monitor.c_str(), &attr, flags) < 0 ||
        !run_until(deadline, [&] {
            const pa_stream_state_t state = pa_stream_get_state(recording);
            if (!PA_STREAM_IS_GOOD(state)) {
                throw MonitorUnavailable(MONITOR_REFUSED);
            }
            return state == PA_STREAM_READY;
        })) {
        throw MonitorUnavailable(MONITOR_REFUSED);
    }
}

MonitorCapture::MonitorCapture(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

MonitorCapture::~MonitorCapture() = default;

int MonitorCapture::sample_rate() const {
    return static_cast<int>(handle_->format.rate);
}

std::unique_ptr<MonitorCapture> MonitorCapture::open(const std::string& sink, double deadline) {
    auto handle = std::make_unique<Handle>();
    handle->connect(deadline);
    handle->record(handle->sink_facts(sink, deadline), deadline);
    return std::make_unique<MonitorCapture>(std::move(handle));
}

bool MonitorCapture::read_until(double until,
                                const std::function<void(const MonitorBlock&)>& take) {
    Handle& h = *handle_;
    pa_stream* const stream = h.stream.get();
    const std::size_t channels = h.format.channels;
    while (true) {
        if (!h.context_good() || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            return false;
        }
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
            bytes > 0) {
            // Read before the fragment is dropped: the latency then runs from its first frame
            // to the frame the sink plays now. Negative: the sink has not played it yet.
            pa_usec_t latency = 0;
            int negative = 0;
            const double now = monotonic_seconds();
            const bool timed = pa_stream_get_latency(stream, &latency, &negative) == 0;
            const pa_timing_info* timing = pa_stream_get_timing_info(stream);
            if (data != nullptr && timed && timing != nullptr) {
                const std::size_t frames = bytes / (sizeof(float) * channels);
                const auto* samples = static_cast<const float*>(data);
                h.peaks.resize(frames);
                for (std::size_t f = 0; f < frames; ++f) {
                    float peak = 0.0F;
                    for (std::size_t c = 0; c < channels; ++c) {
                        peak = std::max(peak, std::fabs(samples[f * channels + c]));
                    }
                    h.peaks[f] = peak;
                }
                const double seconds = static_cast<double>(latency) / 1e6;
                take({h.peaks.data(), frames, negative != 0 ? now + seconds : now - seconds,
                      static_cast<double>(timing->sink_usec) / 1e6});
            }
            // A hole (data null) has no frames to look at; it is dropped as well.
            pa_stream_drop(stream);
            continue;
        }
        if (monotonic_seconds() >= until) {
            return true;
        }
        if (!h.step(until)) {
            return false;
        }
    }
}

} // namespace platform
