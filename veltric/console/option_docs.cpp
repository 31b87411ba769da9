#include "veltric/console/option_docs.h"

#include "base/join_text.h"
#include "veltric/console/option_table.h"
#include "veltric_core/program.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace veltric {

namespace {

// Help lines stay within 90 columns; the options' texts start in column 25.
constexpr std::size_t HELP_WIDTH = 90;
constexpr std::size_t OPTION_COLUMN = 21;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        if (!part.empty() || separator == '\n') {
            parts.push_back(part);
        }
    }
    return parts;
}

bool shown_in_help_list(const OptionRow& row) {
    return row.listing == Listing::listed;
}

bool documented(const OptionRow& row) {
    return row.listing != Listing::hidden;
}

// The synopsis, one form after another, each wrapped below its first word.
std::string synopsis(bool with_window) {
    std::string text;
    bool first = true;
    for (const std::string& form : synopsis_forms()) {
        if (form.empty() && !with_window) {
            continue;
        }
        std::string line = std::string(first ? "usage: " : "       ") + "veltric";
        first = false;
        std::size_t indent = 0;
        for (const std::string& word : split(form, ' ')) {
            const std::string shown = synopsis_word(word);
            if (indent == 0) {
                line += " " + shown;
                indent = line.size() + 1;
            } else if (line.size() + 1 + shown.size() > HELP_WIDTH) {
                text += line + "\n";
                line = std::string(indent, ' ') + shown;
            } else {
                line += " " + shown;
            }
        }
        text += line + "\n";
    }
    return text;
}

std::string option_head(const OptionRow& row) {
    return row.operand.empty() ? row.name : row.name + " " + row.operand;
}

std::string help_list() {
    std::string text;
    for (const OptionRow& row : option_table()) {
        if (!shown_in_help_list(row)) {
            continue;
        }
        std::string head = option_head(row);
        head.resize(std::max(head.size(), OPTION_COLUMN), ' ');
        const std::vector<std::string> lines = split(row.help, '\n');
        text += "  " + head + " " + lines.front() + "\n";
        for (std::size_t i = 1; i < lines.size(); ++i) {
            text += std::string(2 + OPTION_COLUMN + 1, ' ') + lines[i] + "\n";
        }
    }
    return text;
}

// Lines of a text joined into one paragraph.
std::string unwrapped(const std::string& text) {
    return base::join_text(split(text, '\n'), " ");
}

// Text as man(7) prints it literally: hyphens as minus signs (options are typed so), a word
// that starts with one never hyphenated, backslashes escaped, and no line starting with a
// control character.
std::string roff(const std::string& text) {
    std::string escaped;
    char before = ' ';
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            escaped += before == ' ' || before == '(' ? "\\%\\-" : "\\-";
        } else {
            escaped += c;
        }
        before = c;
    }
    if (escaped.starts_with(".") || escaped.starts_with("'")) {
        escaped = "\\&" + escaped;
    }
    return escaped;
}

// A synopsis word in man(7) fonts: options bold, operands italic, brackets plain.
std::string roff_word(const std::string& word) {
    std::string shown;
    for (const std::string& part : split(synopsis_word(word), ' ')) {
        std::string core = part;
        std::string before;
        std::string after;
        while (!core.empty() && core.front() == '[') {
            before += '[';
            core.erase(0, 1);
        }
        while (!core.empty() && core.back() == ']') {
            after += ']';
            core.pop_back();
        }
        const char* font = core.starts_with("-") || core == "veltric" ? "\\fB" : "\\fI";
        if (core == "|") {
            font = "\\fR";
        }
        shown += (shown.empty() ? "" : " ") + before + font + roff(core) + "\\fR" + after;
    }
    return shown;
}

std::string man_synopsis() {
    std::string text;
    for (const std::string& form : synopsis_forms()) {
        text += ".SY veltric\n";
        for (const std::string& word : split(form, ' ')) {
            text += roff_word(word) + "\n";
        }
        text += ".YS\n";
    }
    return text;
}

std::string man_options() {
    std::string text;
    for (const OptionRow& row : option_table()) {
        if (!documented(row)) {
            continue;
        }
        text += ".TP\n" + roff_word(row.name) + "\n" + roff(unwrapped(row.help)) + "\n";
    }
    return text;
}

// The completion kind of the word `distance` places after `row`.
const char* completion_kind(const OptionRow& row) {
    switch (row.completes) {
    case Completion::file:
        return "file";
    case Completion::output_label:
        return "output";
    case Completion::check:
        return "check";
    case Completion::none:
        break;
    }
    return "value";
}

std::string completion_cases() {
    std::string text;
    for (const OptionRow& row : option_table()) {
        if (!documented(row) || row.max_operands == 0) {
            continue;
        }
        text += "    " + row.name + ") ((distance <= " + std::to_string(row.max_operands) +
                ")) && echo " + completion_kind(row) + " ;;\n";
    }
    return text;
}

std::string completion_options() {
    std::vector<std::string> names;
    for (const OptionRow& row : option_table()) {
        if (documented(row)) {
            names.push_back(row.name);
        }
    }
    return base::join_text(names, " ");
}

} // namespace

std::string usage_text() {
    return synopsis(false);
}

std::string help_text() {
    return synopsis(true) + "\n" + PROGRAM_PURPOSE + "\n\n" + WINDOW_AND_TERMINAL + "\n" +
           help_list() + "\n" + EXIT_STATUS_TEXT + "\n";
}

std::string man_page() {
    return std::string(".\\\" Made at build time from the program's table of options.\n") +
           ".TH VELTRIC 1 \"\" \"Veltric " + VERSION + "\" \"User Commands\"\n" +

           ".SH NAME\n"
           "veltric \\- check whether this computer can run Orvalis music software\n"
           ".SH SYNOPSIS\n" +
           man_synopsis() + ".SH DESCRIPTION\n" + roff(unwrapped(PROGRAM_PURPOSE)) + "\n.PP\n" +
           roff(WINDOW_AND_TERMINAL) + "\n.SH OPTIONS\n" + man_options() + ".SH EXIT STATUS\n" +
           roff(unwrapped(EXIT_STATUS_TEXT)) + "\n";
}

std::string bash_completion() {
    return std::string("# bash completion for veltric, made at build time from the program's "
                       "table of options.\n"
                       "\n"
                       "# What the word `distance` places after option $1 is: file, output, "
                       "check or value;\n"
                       "# nothing when the option takes no operand that far.\n"
                       "_veltric_operand() {\n"
                       "    local distance=$2\n"
                       "    case $1 in\n") +
           completion_cases() +
           "    esac\n"
           "}\n"
           "\n"
           "# The lines of $1 that begin with the word being completed, quoted for the shell.\n"
           "_veltric_reply() {\n"
           "    local line\n"
           "    while IFS= read -r line; do\n"
           "        [[ -n $line && $line == \"$cur\"* ]] && COMPREPLY+=(\"$(printf '%q' "
           "\"$line\")\")\n"
           "    done <<<\"$1\"\n"
           "}\n"
           "\n"
           "_veltric() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} kind='' i\n"
           "    COMPREPLY=()\n"
           "    # The operand of the nearest option before this word, if it takes one that "
           "far.\n"
           "    for ((i = COMP_CWORD - 1; i > 0; i--)); do\n"
           "        if [[ ${COMP_WORDS[i]} == -* ]]; then\n"
           "            kind=$(_veltric_operand \"${COMP_WORDS[i]}\" $((COMP_CWORD - i)))\n"
           "            break\n"
           "        fi\n"
           "    done\n"
           "    if [[ $cur != -* ]]; then\n"
           "        case $kind in\n"
           "        file)\n"
           "            compopt -o filenames 2>/dev/null\n"
           "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "            return ;;\n"
           "        output)\n"
           "            _veltric_reply \"$(\"$1\" --list-outputs 2>/dev/null)\"\n"
           "            return ;;\n"
           "        check)\n"
           "            _veltric_reply \"$(\"$1\" --history 2>/dev/null |\n"
           "                awk '$1 ~ /^[0-9]+$/ { print $1 }')\"\n"
           "            compopt -o filenames 2>/dev/null\n"
           "            mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "            return ;;\n"
           "        value)\n"
           "            return ;;\n"
           "        esac\n"
           "    fi\n"
           "    mapfile -t COMPREPLY < <(compgen -W \"" +
           completion_options() +
           "\" -- \"$cur\")\n"
           "}\n"
           "complete -F _veltric veltric\n";
}

} // namespace veltric
