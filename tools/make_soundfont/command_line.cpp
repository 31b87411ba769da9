/*
 * Turns the argument list into options, plans the SoundFont for the requested size and writes it,
 * turning each expected failure into a message and an exit status. Planning comes before any file
 * access, so a size out of range is refused with the output untouched. The plan also serves the
 * check that lets --ensure skip the writing.
 */
#include "command_line.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <optional>

#include "soundfont_file.h"
#include "soundfont_plan.h"

namespace soundfont {

namespace {

constexpr const char* USAGE = "usage: make_soundfont [--size-mib N] --output FILE [--ensure]";

constexpr const char* HELP =
    "usage: make_soundfont [--size-mib N] --output FILE [--ensure]\n"
    "       make_soundfont --help\n"
    "\n"
    "Writes the reference SoundFont: eight presets of synthesised, four-layer sounds.\n"
    "\n"
    "  --size-mib N   MiB of sample data (default 512); the same N always gives the same bytes\n"
    "  --output FILE  where to write it (replaced only once complete)\n"
    "  --ensure       do nothing when FILE already is this version's SoundFont of that size\n"
    "  --help         show this text\n";

struct Options {
    int size_mib = DEFAULT_SIZE_MIB;
    std::string output;
    bool ensure = false;
};

std::optional<int> parse_size(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12x" stops early and fails, and a value too large for
    // int sets ec. "-5" does parse, so the range is left to plan_soundfont.
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Returns the options, or writes the reason to `err` and returns nothing.
std::optional<Options> parse(const std::vector<std::string>& args, std::ostream& err) {
    Options options;
    bool have_output = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value but stands last matches no branch and is reported as
        // unexpected.
        const bool has_value = i + 1 < args.size();
        if (arg == "--ensure") {
            options.ensure = true;
        } else if (arg == "--size-mib" && has_value) {
            const std::optional<int> size = parse_size(args[++i]);
            if (!size) {
                err << "make_soundfont: --size-mib needs a whole number of MiB, not \"" << args[i]
                    << "\"\n";
                return std::nullopt;
            }
            options.size_mib = *size;
        } else if (arg == "--output" && has_value) {
            // The next argument is taken whatever it looks like, so "--output --ensure" names a
            // file "--ensure". A repeated option overrides the earlier one, and an empty name
            // counts as no output.
            options.output = args[++i];
            have_output = !options.output.empty();
        } else {
            err << "make_soundfont: unexpected argument \"" << arg << "\"\n" << USAGE << "\n";
            return std::nullopt;
        }
    }
    if (!have_output) {
        err << "make_soundfont: --output FILE is required\n" << USAGE << "\n";
        return std::nullopt;
    }
    return options;
}

} // namespace

int run_make_soundfont(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help is recognised only as the sole argument; beside others, parse rejects it.
    if (args.size() == 1 && args.front() == "--help") {
        out << HELP;
        return EXIT_DONE;
    }
    const std::optional<Options> options = parse(args, err);
    if (!options) {
        return EXIT_BAD_ARGUMENTS;
    }
    // Declared outside the try block because the check and the writing below both need it.
    SoundFontPlan plan;
    try {
        plan = plan_soundfont(options->size_mib);
    } catch (const SizeOutOfRange& e) {
        err << "make_soundfont: " << e.what() << "\n";
        return EXIT_BAD_ARGUMENTS;
    }
    const std::filesystem::path path = options->output;
    // The existing file is examined only when --ensure was given; without it the file is always
    // written anew.
    if (options->ensure && is_current(path, plan)) {
        out << "make_soundfont: " << path.string() << " is up to date (" << plan.size_mib
            << " MiB)\n";
        return EXIT_DONE;
    }
    try {
        // A steady clock keeps the reported time right even if the system time is changed
        // meanwhile.
        const auto begin = std::chrono::steady_clock::now();
        write_soundfont(plan, path);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        out << "make_soundfont: wrote " << path.string() << " (" << plan.size_mib
            << " MiB of sample data, " << plan.samples.size() << " samples) in " << std::fixed
            << std::setprecision(2) << took.count() << " s\n";
    } catch (const std::exception& e) {
        err << "make_soundfont: " << e.what() << "\n";
        return EXIT_WRITE_FAILED;
    }
    return EXIT_DONE;
}

} // namespace soundfont
