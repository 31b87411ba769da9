/*
 * Asks the sound server for its name and default sample rate and, on PipeWire, for the smallest
 * latency requested on the output this process plays to. ask_server sends one request at a time
 * through a Session. The callbacks copy each reply into a struct on its stack and set `finished`,
 * which ends the wait. Facts are filled in as replies arrive, so a later request that fails leaves
 * the earlier ones in place.
 */
#include "platform/sound_server_facts.h"

#include "platform/clock.h"
#include "platform/linux/pulse_session.h"

#include <unistd.h>

#include <exception>
#include <string>
#include <vector>

namespace platform {
namespace {

// A local server answers within milliseconds; the check must not wait on a slow one.
constexpr double ASK_SECONDS = 1.0;

struct ServerInfo {
    std::string name;
    int default_rate = 0;
    bool finished = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* user) {
    auto& out = *static_cast<ServerInfo*>(user);
    // Set before the null test: a failed request also calls back, with null, and must end the
    // wait. The name then stays empty, which ask_server takes as no answer.
    out.finished = true;
    if (info == nullptr) {
        return;
    }
    out.name = info->server_name ? info->server_name : "";
    if (info->server_version && *info->server_version) {
        // Name "a" and version "1.2" give "a 1.2"; a version alone gets no leading blank.
        out.name += (out.name.empty() ? "" : " ") + std::string(info->server_version);
    }
    out.default_rate = static_cast<int>(info->sample_spec.rate);
}

struct Streams {
    std::vector<pulse::StreamLatency> list;
    bool finished = false;
};

void on_sink_input(pa_context*, const pa_sink_input_info* input, int eol, void* user) {
    auto& out = *static_cast<Streams*>(user);
    // The library calls once per stream, then once more with a nonzero `eol`: positive at the end
    // of the list, negative on an error.
    if (eol != 0 || input == nullptr) {
        out.finished = true;
        return;
    }
    pulse::StreamLatency stream;
    stream.sink = input->sink;
    if (const char* pid = pa_proplist_gets(input->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
        stream.process_id = pid;
    }
    if (const char* latency = pa_proplist_gets(input->proplist, "node.latency")) {
        stream.latency = latency;
    }
    out.list.push_back(std::move(stream));
}

SoundServerFacts ask_server() {
    SoundServerFacts facts;
    // One deadline covers connecting and both requests together, not each of them.
    pulse::Session session(monotonic_seconds() + ASK_SECONDS);
    if (!session.ready()) {
        return facts;
    }
    ServerInfo info;
    if (!session.complete(pa_context_get_server_info(session.context(), on_server_info, &info),
                          [&] { return info.finished; }) ||
        info.name.empty()) {
        return facts;
    }
    facts.server = {info.name, "pa_context_get_server_info"};
    if (info.default_rate > 0) {
        facts.default_sample_rate = {info.default_rate, "pa_context_get_server_info"};
    }
    // The name is searched rather than compared, because PipeWire's PulseAudio server gives its
    // own name inside a longer text.
    if (info.name.find("PipeWire") == std::string::npos) {
        return facts;
    }
    Streams streams;
    if (session.complete(
            pa_context_get_sink_input_info_list(session.context(), on_sink_input, &streams),
            [&] { return streams.finished; })) {
        // The property holds the process id as text, so this one is compared in decimal form.
        if (auto quantum = pulse::smallest_latency(streams.list, std::to_string(getpid()))) {
            facts.quantum = {std::move(*quantum), "node.latency of the streams on the output"};
        }
    }
    return facts;
}

} // namespace

SoundServerFacts sound_server_facts() {
    try {
        return ask_server();
    } catch (const std::exception&) {
        // Only an allocation can fail here; the facts are a help, never a reason to stop.
        return {};
    }
}

} // namespace platform
