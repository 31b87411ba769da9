#pragma once
// The JACK server a --jack run of the terminal plays through, asked before anything starts so
// that a missing server, or a --buffer it does not play at, is told at once; the worker asks
// again with its own client.

#include "veltric/console/options.h"

#include <variant>

namespace veltric {

struct JackServerChoice {
    int buffer = 0;             // the buffer the server announces
    bool graph_quantum = false; // PipeWire's JACK, which plays at its graph's quantum
};

// The server's buffer, or the console exit status after saying on stderr why there is none:
// CONSOLE_NOT_PASSED when no server answers, CONSOLE_USAGE when `command` asks for another
// buffer.
std::variant<JackServerChoice, int> choose_jack_server(const CheckCommand& command);

} // namespace veltric
