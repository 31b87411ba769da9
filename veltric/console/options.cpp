#include "veltric/console/options.h"

#include "base/join_text.h"
#include "veltric/console/option_table.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace veltric {

namespace {

struct Given {
    const OptionRow* row = nullptr;
    std::vector<std::string> operands;
    bool as_flag = false; // an option that chooses a mode, here a flag of another one
};

// The arguments read against the table, mistakes kept rather than thrown, so that --help and
// --version can still be answered despite those that are not about unknown words.
struct Reading {
    std::vector<Given> given;
    const OptionRow* chooser = nullptr; // the option that chose the mode
    std::optional<ProgramInfo> info;
    std::optional<std::string> unknown; // the first unknown option or stray operand
    std::optional<std::string> mistake; // the first mistake of any kind, in argument order

    void fault(std::string text, bool about_unknown) {
        if (about_unknown && !unknown) {
            unknown = text;
        }
        if (!mistake) {
            mistake = std::move(text);
        }
    }
    const Given* find(std::string_view name) const {
        const auto it = std::find_if(given.begin(), given.end(),
                                     [name](const Given& g) { return g.row->name == name; });
        return it == given.end() ? nullptr : &*it;
    }
};

// One argument as the reader sees it: "--json=F" is the option and its first operand, and
// every argument after "--" is an operand, whatever it looks like.
struct Word {
    std::string text;
    std::optional<std::string> attached; // the operand after "=" in "--json=F"
    bool operand = false;                // after "--"
};

std::vector<Word> words_of(const std::vector<std::string>& args) {
    std::vector<Word> words;
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (options_ended) {
            words.push_back({arg, std::nullopt, true});
        } else if (arg == "--") {
            options_ended = true;
        } else if (const std::size_t equals = arg.find('=');
                   arg.starts_with("--") && equals != std::string::npos) {
            words.push_back({arg.substr(0, equals), arg.substr(equals + 1), false});
        } else {
            words.push_back({arg, std::nullopt, false});
        }
    }
    return words;
}

// The option a word names; none for an operand or an unknown word. The window's capture
// modes and the toolkit's options, which other readers find among the raw arguments, take
// no "=".
const OptionRow* option_of(const Word& word) {
    if (word.operand) {
        return nullptr;
    }
    const OptionRow* row = find_option(word.text);
    if (row != nullptr && word.attached && row->listing == Listing::hidden) {
        return nullptr;
    }
    return row;
}

// The argument as it was typed, for the messages about it.
std::string typed(const Word& word) {
    return word.attached ? word.text + "=" + *word.attached : word.text;
}

// True when an option that chooses another mode, among `words`, takes `row` as its flag.
bool flag_of_another_mode(const OptionRow& row, const std::vector<Word>& words) {
    return std::any_of(words.begin(), words.end(), [&row](const Word& word) {
        const OptionRow* other = option_of(word);
        return other != nullptr && other != &row && other->selects &&
               (row.takes & modes(*other->selects)) != 0;
    });
}

// A fault for an option given twice, or for a second option that chooses a mode; else the
// mode's option, when `given` chooses one.
void note_choice(Reading& reading, const Given& given) {
    const OptionRow* row = given.row;
    const std::string& name = row->name;
    const bool twice = reading.find(name) != nullptr;
    if (row->selects && !given.as_flag) {
        if (reading.chooser == row) {
            reading.fault(name + " is given twice", false);
        } else if (reading.chooser != nullptr) {
            reading.fault(reading.chooser->name + " and " + name + " cannot be combined", false);
        } else {
            reading.chooser = row;
        }
    } else if (twice && (given.as_flag || row->max_operands > 0)) {
        reading.fault(name + " is given twice", false);
    }
}

// The operands of the option at words[i]: the one after its "=", then the words that follow
// it, up to as many as it takes; `i` moves to the last word taken.
void take_operands(Given& given, const std::vector<Word>& words, std::size_t& i) {
    const OptionRow& row = *given.row;
    if (words[i].attached) {
        given.operands.push_back(*words[i].attached);
    }
    // An operand that is itself one of the options counts as missing.
    while (given.operands.size() < static_cast<std::size_t>(row.max_operands) &&
           i + 1 < words.size() && option_of(words[i + 1]) == nullptr && !words[i + 1].attached) {
        given.operands.push_back(words[++i].text);
    }
}

// A fault for operands too few, empty or not what the option's rule accepts.
void check_operands(Reading& reading, const Given& given) {
    const OptionRow& row = *given.row;
    const std::string& name = row.name;
    // An empty operand ("--json=" with an unset variable after it) names nothing: told
    // now rather than after a whole check that could not keep its report.
    const bool empty = std::any_of(given.operands.begin(), given.operands.end(),
                                   [](const std::string& operand) { return operand.empty(); });
    if (given.operands.size() < static_cast<std::size_t>(row.min_operands) ||
        (empty && !row.needs.empty())) {
        reading.fault(name + " needs " + row.needs, false);
    } else if (row.accepts && !given.operands.empty() &&
               !accepted_value(*row.accepts, given.operands.front())) {
        reading.fault(name + " needs " + accepted_text(*row.accepts) + ", not " +
                          given.operands.front(),
                      false);
    }
}

Reading read(const std::vector<std::string>& args) {
    Reading reading;
    const std::vector<Word> words = words_of(args);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        const OptionRow* row = option_of(word);
        if (row == nullptr) {
            const bool option = !word.operand && word.text.starts_with("-");
            reading.fault((option ? "unknown option " : "unexpected argument ") + typed(word),
                          true);
            continue;
        }
        const std::string& name = row->name;
        if (word.attached && row->max_operands == 0) {
            // A word that means nothing, as an unknown option does.
            reading.fault(name + " takes no value, not " + typed(word), true);
            continue;
        }
        if (row->info) {
            if (!reading.info) {
                reading.info = name == "--help" ? ProgramInfo::help : ProgramInfo::version;
            }
            continue;
        }
        Given given{row, {}, row->selects && flag_of_another_mode(*row, words)};
        note_choice(reading, given);
        take_operands(given, words, i);
        check_operands(reading, given);
        reading.given.push_back(std::move(given));
    }
    return reading;
}

// Why `row` does not go with `mode`: it names the mode's option when the row's own mode is a
// flag of this one, else the option it does go with.
std::string misplaced(const OptionRow& row, Mode mode) {
    const OptionRow* chooser = option_choosing(mode);
    const auto owner =
        std::find_if(option_table().begin(), option_table().end(), [&row](const OptionRow& other) {
            return other.selects && (row.takes & modes(*other.selects));
        });
    const OptionRow* goes_with = owner == option_table().end() ? nullptr : &*owner;
    if (goes_with == nullptr || (chooser != nullptr && (goes_with->takes & modes(mode)) != 0)) {
        return row.name + " does not go with " + (chooser ? chooser->name : "the window");
    }
    return row.name + " only goes with " + goes_with->name;
}

// The checks once every argument is read and the mode is known; throws the first mistake.
void check(const Reading& reading, Mode mode) {
    if (reading.mistake) {
        throw ConsoleUsageError(*reading.mistake);
    }
    for (const Given& given : reading.given) {
        if (!given.row->selects && (given.row->takes & modes(mode)) == 0) {
            throw ConsoleUsageError(misplaced(*given.row, mode));
        }
    }
    for (const Given& given : reading.given) {
        const OptionRow& row = *given.row;
        for (const std::string& other : row.excludes) {
            if (reading.find(other)) {
                throw ConsoleUsageError(other + " cannot be combined with " + row.name);
            }
        }
        for (const std::string& other : row.clashes) {
            if (reading.find(other)) {
                throw ConsoleUsageError(row.name + " and " + other + " cannot be combined");
            }
        }
    }
    for (const Given& given : reading.given) {
        const std::vector<std::string>& needed = given.row->only_with;
        if (!needed.empty() &&
            std::none_of(needed.begin(), needed.end(), [&reading](const std::string& other) {
                return reading.find(other) != nullptr;
            })) {
            throw ConsoleUsageError(given.row->name + " only goes with " +
                                    base::join_text(needed, ", ", " or "));
        }
    }
}

// The choosers of the console modes, as the error for none of them names them.
std::string console_choosers() {
    std::vector<std::string> names;
    for (const OptionRow& row : option_table()) {
        if (row.selects && *row.selects != Mode::window) {
            names.push_back(row.name);
        }
    }
    return "one of " + base::join_text(names, ", ", " or ") + " is needed";
}

std::optional<std::string> operand_of(const Reading& reading, std::string_view name,
                                      std::size_t index = 0) {
    const Given* given = reading.find(name);
    if (given == nullptr || given->operands.size() <= index) {
        return std::nullopt;
    }
    return given->operands[index];
}

// The value of an option's operand, which its row's rule accepted while it was read.
std::optional<double> value_of(const Reading& reading, std::string_view name) {
    const Given* given = reading.find(name);
    if (given == nullptr || given->operands.empty() || !given->row->accepts) {
        return std::nullopt;
    }
    return accepted_value(*given->row->accepts, given->operands.front());
}

std::optional<int> whole_value_of(const Reading& reading, std::string_view name) {
    const auto value = value_of(reading, name);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

CheckCommand check_command(const Reading& reading) {
    CheckCommand command;
    command.output = operand_of(reading, "--output");
    command.save_report = operand_of(reading, "--save-report");
    command.save_technical = operand_of(reading, "--save-technical");
    command.json = operand_of(reading, "--json");
    command.repeat = whole_value_of(reading, "--repeat");
    command.soak_seconds = value_of(reading, "--soak");
    command.buffer = whole_value_of(reading, "--buffer");
    command.notes = whole_value_of(reading, "--notes");
    command.jack = reading.find("--jack") != nullptr;
    command.latency = reading.find("--latency") != nullptr;
    return command;
}

} // namespace

std::optional<ProgramInfo> program_info_request(const std::vector<std::string>& args) {
    const Reading reading = read(args);
    if (reading.info && reading.unknown) {
        throw ConsoleUsageError(*reading.unknown);
    }
    return reading.info;
}

bool is_console_invocation(const std::vector<std::string>& args) {
    const std::vector<Word> words = words_of(args);
    return std::any_of(words.begin(), words.end(), [](const Word& word) {
        const OptionRow* row = option_of(word);
        return row != nullptr && row->selects && *row->selects != Mode::window;
    });
}

void check_window_arguments(const std::vector<std::string>& args) {
    check(read(args), Mode::window);
}

RunKind run_kind(const std::vector<std::string>& args) {
    try {
        if (program_info_request(args)) {
            return RunKind::silent;
        }
        if (!is_console_invocation(args)) {
            return RunKind::window;
        }
        return std::holds_alternative<CheckCommand>(parse_console_command(args)) ? RunKind::sound
                                                                                 : RunKind::silent;
    } catch (const ConsoleUsageError&) {
        return RunKind::silent;
    }
}

const char* run_kind_word(RunKind kind) {
    switch (kind) {
    case RunKind::window:
        return "window";
    case RunKind::sound:
        return "sound";
    case RunKind::silent:
        break;
    }
    return "silent";
}

ConsoleCommand parse_console_command(const std::vector<std::string>& args) {
    const Reading reading = read(args);
    if (reading.mistake) {
        throw ConsoleUsageError(*reading.mistake);
    }
    if (reading.chooser == nullptr) {
        throw ConsoleUsageError(console_choosers());
    }
    const Mode mode = *reading.chooser->selects;
    check(reading, mode);
    switch (mode) {
    case Mode::list_outputs:
        return ListOutputsCommand{};
    case Mode::history:
        return HistoryCommand{};
    case Mode::compare:
        return CompareCommand{operand_of(reading, "--compare"), operand_of(reading, "--compare", 1),
                              reading.find("--console") != nullptr};
    case Mode::show_report:
        return ShowReportCommand{operand_of(reading, "--show-report"),
                                 reading.find("--technical") != nullptr,
                                 operand_of(reading, "--chart")};
    case Mode::check:
    case Mode::window:
        break;
    }
    return check_command(reading);
}

} // namespace veltric
