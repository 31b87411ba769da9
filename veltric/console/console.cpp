#include "veltric/console/console.h"

#include "platform/audio_outputs.h"
#include "veltric/console/check_run.h"
#include "veltric/console/compare_run.h"
#include "veltric/console/history.h"
#include "veltric/console/options.h"
#include "veltric/console/show_report.h"
#include "veltric_core/program.h"

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace veltric {

namespace {

int list_outputs() {
    for (const std::string& label : platform::audio_output_labels()) {
        std::printf("%s\n", label.c_str());
    }
    return 0;
}

} // namespace

int program_info(ProgramInfo what) {
    if (what == ProgramInfo::help) {
        std::fputs(HELP_TEXT, stdout);
    } else {
        std::printf("Veltric %s\n", VERSION);
    }
    return 0;
}

int console(const std::vector<std::string>& args, int argc, char** argv) {
    ConsoleCommand command;
    try {
        command = parse_console_command(args);
    } catch (const ConsoleUsageError& error) {
        std::fprintf(stderr, "veltric: %s\n%s", error.what(), CONSOLE_USAGE_TEXT);
        return CONSOLE_USAGE;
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
    return run_console_check(argc, argv, std::get<CheckCommand>(command));
}

} // namespace veltric
