// Audio outputs from the PulseAudio server (PipeWire answers the same protocol), read only,
// through libpulse's introspection on a private main loop.

#include "platform/audio_outputs.h"

#include "platform/clock.h"
#include "platform/output_label.h"

#include <pulse/pulseaudio.h>

#include <memory>

namespace platform {
namespace {

// A local server answers within milliseconds; a hung one must not hold up the window.
constexpr double CONNECT_AND_LIST_SECONDS = 1.5;

struct Output {
    std::string label;
    std::string sink; // the server's sink name, which the audio driver opens
};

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

// Runs the loop until `done()` or the deadline; false on time-out or loop failure.
template <typename Done> bool run_until(pa_mainloop* loop, double deadline, Done done) {
    while (!done()) {
        const double left = deadline - monotonic_seconds();
        if (left <= 0) {
            return false;
        }
        if (pa_mainloop_prepare(loop, static_cast<int>(left * 1e6) + 1) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

// The name of the device the sink belongs to: the sound card, else the product.
std::string interface_name_of(const pa_sink_info& sink) {
    for (const char* key : {"alsa.card_name", PA_PROP_DEVICE_PRODUCT_NAME}) {
        if (const char* value = pa_proplist_gets(sink.proplist, key)) {
            return value;
        }
    }
    return {};
}

struct Listing {
    std::vector<Output> outputs;
    std::vector<std::string> labels;
    bool finished = false;
};

void on_sink(pa_context*, const pa_sink_info* sink, int eol, void* user) {
    auto& listing = *static_cast<Listing*>(user);
    if (eol != 0 || sink == nullptr) {
        listing.finished = true;
        return;
    }
    if (sink->active_port != nullptr && sink->active_port->available == PA_PORT_AVAILABLE_NO) {
        return; // unplugged
    }
    const std::string label =
        output_label(sink->description ? sink->description : "", interface_name_of(*sink));
    if (append_distinct_label(listing.labels, label)) {
        listing.outputs.push_back({label, sink->name ? sink->name : ""});
    }
}

// Every available sink in the server's order; empty when no server answers in time.
std::vector<Output> list_outputs() {
    const double deadline = monotonic_seconds() + CONNECT_AND_LIST_SECONDS;
    const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop) {
        return {};
    }
    const std::unique_ptr<pa_context, ContextEnd> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Veltric"));
    if (!context ||
        pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return {};
    }
    const auto settled = [&] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!run_until(loop.get(), deadline, settled) ||
        pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        return {};
    }
    Listing listing;
    const std::unique_ptr<pa_operation, OperationUnref> operation(
        pa_context_get_sink_info_list(context.get(), on_sink, &listing));
    if (operation) {
        // A server that goes away half-way leaves the sinks listed so far.
        run_until(loop.get(), deadline, [&] {
            return listing.finished || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()));
        });
    }
    return std::move(listing.outputs);
}

} // namespace

std::vector<std::string> audio_output_labels() {
    std::vector<std::string> labels;
    for (auto& output : list_outputs()) {
        labels.push_back(std::move(output.label));
    }
    return labels;
}

std::string resolve_output_device(const std::string& label) {
    for (auto& output : list_outputs()) {
        if (output.label == label) {
            return std::move(output.sink);
        }
    }
    return label;
}

} // namespace platform
