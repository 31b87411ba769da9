/*
 * Finds out how far the sound output lies behind another JACK client, by asking the ports its
 * outputs are connected to. The work happens in one call: load libjack at run time, open a
 * short-lived client, list the named client's output ports, follow each one's connections and keep
 * the largest playback latency. A library, entry point, server or connection that is not there
 * gives an empty result, so the caller needs no JACK installation.
 */
#include "platform/jack_port_latency.h"

#include "platform/dynamic_library.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform {

namespace jack_ports {

// libjack's entry points as jack/jack.h declares them, its opaque types as void.
using jack_client_t = void;
using jack_port_t = void;
// libjack writes through a pointer to this struct, so the order and width of the two fields must
// stay as they are.
struct LatencyRange { // jack_latency_range_t
    std::uint32_t min;
    std::uint32_t max;
};
using ClientOpen = jack_client_t* (*)(const char*, int, int*, ...);
using ClientClose = int (*)(jack_client_t*);
using GetPorts = const char** (*)(jack_client_t*, const char*, const char*, unsigned long);
using PortByName = jack_port_t* (*)(jack_client_t*, const char*);
using AllConnections = const char** (*)(const jack_client_t*, const jack_port_t*);
using GetLatencyRange = void (*)(jack_port_t*, int, LatencyRange*);
using Free = void (*)(void*);
using MessageFunction = void (*)(const char*);
using SetMessageFunction = void (*)(MessageFunction);

constexpr int JACK_NO_START_SERVER = 0x01;         // JackNoStartServer of jack/types.h
constexpr unsigned long JACK_PORT_IS_OUTPUT = 0x2; // JackPortIsOutput
constexpr int JACK_PLAYBACK_LATENCY = 1; // JackPlaybackLatency of jack_latency_callback_mode_t
constexpr const char* LIBRARY = "libjack.so.0";

// A null symbol passes through the cast; playback_latency checks all the pointers together before
// it calls the first.
template <class F> F bind(const DynamicLibrary& library, const char* name) {
    return reinterpret_cast<F>(library.symbol(name));
}

void quiet(const char*) {}

// The port names a regular expression of jack_get_ports matches exactly: the client's name
// with every character that means something there escaped.
std::string ports_of(const std::string& client) {
    // Full port names read "client:port", so the anchor and the closing colon pin down the whole
    // client name. "a.b" becomes "^a\.b:", which matches "a.b:out" but neither "axb:out" nor
    // "a.b2:out".
    std::string pattern = "^";
    for (const char c : client) {
        if (std::string_view(".[]{}()*+?^$|\\").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + ":";
}

std::optional<JackPlaybackLatency> playback_latency(const std::string& client_name) {
    setenv("JACK_NO_START_SERVER", "1", 1);
    // Declared before the port lists so that it is destroyed after them: their deleters still call
    // jack_free in this library.
    std::shared_ptr<DynamicLibrary> library;
    try {
        library = DynamicLibrary::open(LIBRARY);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto set_error = bind<SetMessageFunction>(*library, "jack_set_error_function");
    const auto set_info = bind<SetMessageFunction>(*library, "jack_set_info_function");
    const auto open_client = bind<ClientOpen>(*library, "jack_client_open");
    const auto close_client = bind<ClientClose>(*library, "jack_client_close");
    const auto get_ports = bind<GetPorts>(*library, "jack_get_ports");
    const auto port_by_name = bind<PortByName>(*library, "jack_port_by_name");
    const auto connections = bind<AllConnections>(*library, "jack_port_get_all_connections");
    const auto latency_range = bind<GetLatencyRange>(*library, "jack_port_get_latency_range");
    const auto jack_free = bind<Free>(*library, "jack_free");
    // Leaving here is free of cleanup, as no client is open yet.
    if (!set_error || !set_info || !open_client || !close_client || !get_ports || !port_by_name ||
        !connections || !latency_range || !jack_free) {
        return std::nullopt;
    }
    set_error(quiet);
    set_info(quiet);
    int status = 0;
    jack_client_t* const client = open_client("veltric-latency", JACK_NO_START_SERVER, &status);
    if (client == nullptr) {
        return std::nullopt;
    }
    // Both port lists belong to the caller and go back through jack_free. unique_ptr skips the
    // deleter for a null list, which libjack returns when there is nothing to list.
    const auto names_free = [jack_free](const char** names) {
        jack_free(static_cast<void*>(names));
    };
    const std::unique_ptr<const char*, decltype(names_free)> outputs(
        get_ports(client, ports_of(client_name).c_str(), nullptr, JACK_PORT_IS_OUTPUT), names_free);
    JackPlaybackLatency found;
    for (const char** output = outputs.get(); output != nullptr && *output != nullptr; ++output) {
        jack_port_t* const port = port_by_name(client, *output);
        // A port can vanish between the listing and this lookup.
        if (port == nullptr) {
            continue;
        }
        const std::unique_ptr<const char*, decltype(names_free)> peers(connections(client, port),
                                                                       names_free);
        for (const char** peer = peers.get(); peer != nullptr && *peer != nullptr; ++peer) {
            jack_port_t* const playback = port_by_name(client, *peer);
            if (playback == nullptr) {
                continue;
            }
            LatencyRange range{0, 0};
            latency_range(playback, JACK_PLAYBACK_LATENCY, &range);
            // The slowest path decides: a peer at 1024 frames after one at 256 raises the result
            // to 1024.
            found.frames = std::max(found.frames, static_cast<int>(range.max));
            // Counts connections, not distinct ports: a peer fed by two outputs counts twice.
            ++found.connected;
        }
    }
    close_client(client);
    // Keeps "not connected to anything" apart from a real latency of zero.
    if (found.connected == 0) {
        return std::nullopt;
    }
    return found;
}

} // namespace jack_ports

std::optional<JackPlaybackLatency> jack_playback_latency(const std::string& client) {
    return jack_ports::playback_latency(client);
}

} // namespace platform
