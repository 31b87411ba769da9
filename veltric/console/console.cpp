/*
 * Carries out console commands and turns their outcomes into process exit statuses. console()
 * parses the arguments into a variant holding one command and hands it to the code for that kind;
 * a parse error is printed with the usage and nothing runs. program_info stands apart and answers
 * help and version without parsing.
 */
#include "veltric/console/console.h"

#include "platform/audio_outputs.h"
#include "platform/jack_client.h"
#include "veltric/console/check_run.h"
#include "veltric/console/compare_run.h"
#include "veltric/console/history.h"
#include "veltric/console/option_docs.h"
#include "veltric/console/options.h"
#include "veltric/console/show_report.h"
#include "veltric_core/exit_status.h"
#include "veltric_core/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

namespace veltric {

namespace {

// An unreachable sound server is a failure, whereas a reachable one without outputs prints no
// labels and still passes.
int list_outputs() {
    const platform::AudioOutputListing listing = platform::audio_output_listing();
    if (!listing.reached) {
        std::fputs("veltric: no sound server is reachable, so there are no outputs to list\n",
                   stderr);
        return CONSOLE_NOT_PASSED;
    }
    for (const std::string& label : listing.labels) {
        std::printf("%s\n", label.c_str());
    }
    // On the standard error: the standard output is one label a line, which the shell's
    // completion offers.
    if (platform::jack_library_available()) {
        std::fputs("JACK: the check cannot choose a JACK server's buffer; use --soak --jack to "
                   "play through one.\n",
                   stderr);
    }
    return CONSOLE_PASSED;
}

} // namespace

int program_info(ProgramInfo what) {
    const std::string text =
        what == ProgramInfo::help ? help_text() : std::string("Veltric ") + VERSION + "\n";
    // As GNU tools do: an answer that could not be written (a full disk, a closed pipe) is a
    // failure, not a silent success.
    errno = 0;
    // fwrite may only fill the stream's buffer, so the flush is needed to bring out an error such
    // as a full disk before the status is chosen. errno was cleared first, so an old value is not
    // mistaken for the cause.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "veltric: write error: %s\n",
                     error != 0 ? std::strerror(error) : "the standard output is closed");
        return CONSOLE_NOT_PASSED;
    }
    return CONSOLE_PASSED;
}

int usage_error(const ConsoleUsageError& error) {
    std::fputs(usage_error_text(error.what()).c_str(), stderr);
    return CONSOLE_USAGE;
}

int console(const std::vector<std::string>& args, int argc, char** argv) {
    ConsoleCommand command;
    try {
        command = parse_console_command(args);
    } catch (const ConsoleUsageError& error) {
        return usage_error(error);
    }
    if (std::holds_alternative<ListOutputsCommand>(command)) {
        return list_outputs();
    }
    if (std::holds_alternative<HistoryCommand>(command)) {
        return show_history();
    }
    if (const auto* compare = std::get_if<CompareCommand>(&command)) {
        return compare_command(*compare, argc, argv);
    }
    if (const auto* show = std::get_if<ShowReportCommand>(&command)) {
        return show_report(*show, argc > 0 ? argv[0] : "veltric");
    }
    // The other kinds have returned by now, so a CheckCommand is what is left. A new kind of
    // command needs its own branch above, or std::get throws std::bad_variant_access here.
    return run_console_check(argc, argv, std::get<CheckCommand>(command));
}

} // namespace veltric
