// Audio outputs from the PulseAudio server (PipeWire answers the same protocol), read only,
// through libpulse's introspection on a private main loop.

#include "platform/audio_outputs.h"

#include "platform/clock.h"
#include "platform/linux/pulse_session.h"
#include "platform/output_label.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// A local server answers within milliseconds; a hung one must not hold up the window.
constexpr double CONNECT_AND_LIST_SECONDS = 1.5;

struct Output {
    std::string label;
    std::string sink; // the server's sink name, which the audio driver opens
};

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

// Every available sink in the server's order; none when no server answers in time.
std::optional<std::vector<Output>> reached_outputs() {
    pulse::Session session(monotonic_seconds() + CONNECT_AND_LIST_SECONDS);
    if (!session.ready()) {
        return std::nullopt;
    }
    Listing listing;
    // A server that goes away half-way leaves the sinks listed so far.
    session.complete(pa_context_get_sink_info_list(session.context(), on_sink, &listing),
                     [&] { return listing.finished; });
    return std::move(listing.outputs);
}

std::vector<Output> list_outputs() {
    return reached_outputs().value_or(std::vector<Output>());
}

} // namespace

std::vector<std::string> audio_output_labels() {
    return audio_output_listing().labels;
}

AudioOutputListing audio_output_listing() {
    const auto outputs = reached_outputs();
    AudioOutputListing listing{outputs.has_value(), {}};
    for (const Output& output : outputs.value_or(std::vector<Output>())) {
        listing.labels.push_back(output.label);
    }
    return listing;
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
