/*
 * Opens a short-lived client to ask the JACK server for its buffer and whether it is PipeWire's,
 * then checks --buffer against the answer.
 */
#include "veltric/console/jack_choice.h"

#include "diagnostic_records/soak_records.h"
#include "platform/jack_client.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace veltric {

std::variant<JackServerChoice, int> choose_jack_server(const CheckCommand& command) {
    JackServerChoice choice;
    try {
        const std::unique_ptr<platform::JackClient> probe = platform::JackClient::open("veltric");
        choice.buffer = probe->buffer_size();
        choice.graph_quantum = diagnostic::is_pipewire_jack(probe->library_version());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return CONSOLE_NOT_PASSED;
    }
    // Without --buffer, whatever the server plays at is accepted. With a server at 256, --buffer
    // 128 is refused and --buffer 256 passes.
    if (command.buffer && *command.buffer != choice.buffer) {
        std::fprintf(stderr,
                     "veltric: the JACK server %s plays at buffer %d, so --buffer %d "
                     "cannot be used with --jack\n",
                     platform::jack_server_name().c_str(), choice.buffer, *command.buffer);
        return CONSOLE_USAGE;
    }
    return choice;
}

} // namespace veltric
