/*
 * Builds the help text, the man page and the bash completion script from the option table, so that
 * all three follow a change to a row. The builders walk option_table() or synopsis_forms() and
 * hand the words to a layout helper: wrapped() for terminal columns, roff() and roff_word() for
 * man(7) markup. Operands are added by synopsis_word() when a form is laid out, not before. The
 * finished pieces carry their own line breaks, which the joining at the end relies on.
 */
#include "veltric/console/option_docs.h"

#include "base/join_text.h"
#include "veltric/console/option_table.h"
#include "veltric_core/program.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

namespace veltric {

namespace {

// Help lines stay within 80 columns, a terminal's default; the options' texts start in
// column 25, below a longer option.
constexpr std::size_t HELP_WIDTH = 80;
constexpr std::size_t OPTION_COLUMN = 21;
constexpr std::size_t TEXT_INDENT = 2 + OPTION_COLUMN + 1;
// Where a line of the exit statuses goes on.
constexpr std::size_t STATUS_INDENT = 4;

// Empty parts are dropped for a blank, so runs of blanks count as one, but kept for a line break,
// so an empty line survives. Nothing follows a separator at the very end: "a\n" gives one part.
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

// Lines of a text joined into one paragraph.
std::string unwrapped(const std::string& text) {
    return base::join_text(split(text, '\n'), " ");
}

// A paragraph in lines of at most HELP_WIDTH columns (a longer word stands alone), the first
// after `first`, the others after `indent` blanks; each line ends with "\n".
std::string wrapped(const std::string& paragraph, std::string first, std::size_t indent) {
    std::string text;
    std::string line = std::move(first);
    bool empty = true; // nothing of the paragraph on this line yet
    for (const std::string& word : split(unwrapped(paragraph), ' ')) {
        // The 1 is the blank before the word: a line of 75 columns takes a word of 4 (75 + 1 + 4 =
        // 80) but not one of 5. Testing `empty` first keeps an overlong word from pushing out a
        // line that holds only its indent.
        if (!empty && line.size() + 1 + word.size() > HELP_WIDTH) {
            text += line + "\n";
            line = std::string(indent, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    return text + line + "\n";
}

// --help and --version have Listing::synopsis: they are left out here but kept by documented() for
// the man page and the completion.
bool shown_in_help_list(const OptionRow& row) {
    return row.listing == Listing::listed;
}

bool documented(const OptionRow& row) {
    return row.listing != Listing::hidden;
}

// The synopsis, one form after another, each wrapped below its first word.
std::string synopsis() {
    std::string text;
    bool first = true;
    for (const std::string& form : synopsis_forms()) {
        std::string line = std::string(first ? "usage: " : "       ") + "veltric";
        first = false;
        // 0 means that the form's first word is still to come. Its end sets the indent: "usage:
        // veltric --console" is 24 columns, so later lines start after 25 blanks.
        std::size_t indent = 0;
        for (const std::string& word : split(form, ' ')) {
            // An option and its operand are measured and placed as one word, so "[--json FILE]" is
            // not broken across lines.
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
        std::string head = "  " + option_head(row);
        // A head of up to 23 columns leaves at least one blank before the text; "
        // --save-technical FILE" is exactly 23. A longer one gets its own line, and the emptied
        // head is then padded to 24 blanks so that the text still starts in its column.
        if (head.size() > TEXT_INDENT - 1) {
            text += head + "\n";
            head.clear();
        }
        head.resize(TEXT_INDENT, ' ');
        text += wrapped(row.help, head, TEXT_INDENT);
    }
    return text;
}

std::string help_exit_statuses() {
    std::string text = "Exit status:\n";
    for (const ExitStatusRow& row : exit_status_rows()) {
        text += wrapped(row.meaning, "  " + row.mode + ": ", STATUS_INDENT);
    }
    return text;
}

// Text as man(7) prints it literally: hyphens as minus signs (options are typed so), a word
// that starts with one or holds a path never hyphenated, backslashes escaped, and no line
// starting with a control character.
std::string roff(const std::string& text) {
    std::string escaped;
    bool word_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The prefix is added once per word, at its first character. An opening parenthesis is
        // passed over, so the word in "(--json" is still seen to start with a hyphen: it becomes
        // "(\%\-\-json".
        if (word_start && c != ' ' && c != '(') {
            // To the next blank, or to the end (npos - i is past it).
            const std::string_view word = std::string_view(text).substr(i, text.find(' ', i) - i);
            if (c == '-' || word.find('/') != std::string_view::npos) {
                escaped += "\\%";
            }
        }
        word_start = c == ' ' || c == '(';
        if (c == '\\') {
            escaped += "\\e";
        } else if (c == '-') {
            escaped += "\\-";
        } else {
            escaped += c;
        }
    }
    // "\&" prints nothing but keeps the dot or quote from being first on the line, where it would
    // be read as a request. Only the start of the whole text is looked at, not the lines within
    // it.
    if (escaped.starts_with(".") || escaped.starts_with("'")) {
        escaped = "\\&" + escaped;
    }
    return escaped;
}

// A synopsis word in man(7) fonts: options bold, operands italic, brackets plain. Its parts
// are joined by an unbreakable blank, so that a line never ends inside "[--json FILE]".
std::string roff_word(const std::string& word) {
    std::string shown;
    for (const std::string& part : split(synopsis_word(word), ' ')) {
        std::string core = part;
        std::string before;
        std::string after;
        // Loops, because brackets can nest: the last part of "--compare [A [B]]" is "[B]]", with
        // one bracket before the name and two after it. They are taken off so that the font and
        // the hyphen test see the bare name.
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
        // "\\%" before the bracket: after it, it would mark a place to hyphenate.
        std::string core_text = roff(core);
        const bool unhyphenated = core_text.starts_with("\\%");
        if (unhyphenated) {
            core_text.erase(0, 2);
        }
        shown += std::string(shown.empty() ? "" : "\\ ") + (unhyphenated ? "\\%" : "") + before +
                 font + core_text + "\\fR" + after;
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
        const std::string head = row.short_name.empty()
                                     ? roff_word(row.name)
                                     : roff_word(row.short_name) + ", " + roff_word(row.name);
        // The help texts carry line breaks; they are joined first, as roff() guards only the first
        // line against a leading dot or quote.
        text += ".TP\n" + head + "\n" + roff(unwrapped(row.help)) + "\n";
    }
    return text;
}

// A tagged paragraph per row: the tag in bold, then its text.
struct ManItem {
    std::string tag;
    std::string text;
};

// .TP takes the one line after it as the tag, so a tag must not hold a line break.
std::string man_items(const std::vector<ManItem>& items) {
    std::string text;
    for (const ManItem& item : items) {
        text += ".TP\n\\fB" + roff(item.tag) + "\\fR\n" + roff(item.text) + "\n";
    }
    return text;
}

std::string man_exit_statuses() {
    std::vector<ManItem> items;
    for (const ExitStatusRow& row : exit_status_rows()) {
        items.push_back({row.mode, row.meaning});
    }
    return man_items(items);
}

// The files the program keeps, as the state, history and SoundFont code names them.
std::string man_files() {
    return man_items({
        {"$XDG_STATE_HOME/veltric/last-report.json",
         "The report of the last check run without --json, which --show-report without a file "
         "shows (by default in ~/.local/state/veltric/)."},
        {"$XDG_STATE_HOME/veltric/history/",
         "Every finished check and soak, one report file each; the newest 100 stay. --history "
         "lists them."},
        {"/var/cache/veltric/reference.sf2",
         "The reference SoundFont the check plays, generated when the package is installed "
         "(PREFIX/var/cache/veltric/ for an installation below another prefix)."},
        {"$XDG_CACHE_HOME/veltric/reference.sf2",
         "The user's own copy of the reference SoundFont, made by the first check where the "
         "installed one is missing (by default in ~/.cache/veltric/)."},
    });
}

std::string man_environment() {
    return man_items({
        {"XDG_STATE_HOME",
         "Where the last report and the history are kept; unset or not an absolute path: "
         "~/.local/state."},
        {"XDG_CACHE_HOME",
         "Where the user's own reference SoundFont is made; unset or not an absolute path: "
         "~/.cache."},
        {"JACK_DEFAULT_SERVER", "The JACK server that --soak --jack plays through, as for every "
                                "JACK client (default: the server named default)."},
        {"VELTRIC_TELEMETRY",
         "off: the window sends no usage ping. Otherwise each start of the window sends one "
         "anonymous HTTPS request that carries only the program version."},
        {"VELTRIC_TELEMETRY_HOST", "host[:port] to send the usage ping to instead."},
        {"VELTRIC_TELEMETRY_CA",
         "A PEM file of the certificate authorities to trust for the usage ping instead of the "
         "system's."},
    });
}

// The completion kind of the word `distance` places after `row`.
const char* completion_kind(const OptionRow& row) {
    // An option without a completion of its own, such as --repeat, still answers "value": the
    // script then offers nothing, where an empty answer would make it offer the options.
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
        // Gives a line such as "--compare) ((distance <= 2)) && echo check ;;". Distance 1 is the
        // word right after the option: with "veltric --compare A" typed and a second operand
        // begun, three words less index 1 gives 2, which still fits.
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

// The bash completion script in pieces, one function each: the table fills in the cases of
// _veltric_operand and the words _veltric offers.
constexpr const char* COMPLETION_HEADER =
    R"sh(# bash completion for veltric, made at build time from the program's table of options.
)sh";

constexpr const char* OPERAND_FUNCTION_START =
    R"sh(# What the word `distance` places after option $1 is: file, output, check or value;
# nothing when the option takes no operand that far.
_veltric_operand() {
    local distance=$2
    case $1 in
)sh";

constexpr const char* OPERAND_FUNCTION_END = R"sh(    esac
}
)sh";

constexpr const char* DEQUOTE_FUNCTION =
    R"sh(# $1 as the shell will read it, its quotes and backslashes taken away; nothing in it is run
# or expanded.
_veltric_dequote() {
    local word=$1 text='' quote='' c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote='' || text+=$c
        elif [[ $c == '\' ]]; then
            i=$((i + 1))
            c=${word:i:1}
            # Within double quotes a backslash escapes only these.
            [[ $quote == '"' && $c != [\$\`\"\\] ]] && text+='\'
            text+=$c
        elif [[ $c == '"' ]]; then
            [[ -z $quote ]] && quote='"' || quote=''
        elif [[ $c == "'" && -z $quote ]]; then
            quote="'"
        else
            text+=$c
        fi
    done
    printf '%s' "$text"
}
)sh";

// `word` is not a parameter: bash lets a called function see its caller's locals, and _veltric
// sets `word` before it calls this. Matches are added to COMPREPLY, so _veltric can append file
// names after them.
constexpr const char* REPLY_FUNCTION =
    R"sh(# The lines of $1 that begin with the word being completed. Offered as file names are, so
# that the shell quotes them as the word was begun: "Veltric S, 'Vel or Veltric\ S.
_veltric_reply() {
    local line
    compopt -o filenames 2>/dev/null
    while IFS= read -r line; do
        [[ -n $line && $line == "$word"* ]] && COMPREPLY+=("$line")
    done <<<"$1"
}
)sh";

// _veltric, up to the words it offers and after them.
constexpr const char* COMPLETE_FUNCTION_START =
    R"sh(_veltric() {
    local cur=${COMP_WORDS[COMP_CWORD]} kind='' words=() word i
    COMPREPLY=()
    # The shell splits --json=FILE into three words; "=" is none of the command's. "--" ends
    # the options.
    for ((i = 0; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == = || ${COMP_WORDS[i]} == -- ]] || words+=("${COMP_WORDS[i]}")
    done
    [[ $cur == = ]] && cur=''
    word=$(_veltric_dequote "$cur")
    # The operand of the nearest option before this word, if it takes one that far.
    for ((i = ${#words[@]} - 1; i > 0; i--)); do
        if [[ ${words[i]} == -* ]]; then
            kind=$(_veltric_operand "${words[i]}" $((${#words[@]} - i)))
            break
        fi
    done
    if [[ $cur != -* ]]; then
        case $kind in
        file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$word")
            return ;;
        output)
            _veltric_reply "$("$1" --list-outputs 2>/dev/null)"
            return ;;
        check)
            _veltric_reply "$("$1" --history 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 }')"
            mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$word")
            return ;;
        value)
            return ;;
        esac
    fi
    mapfile -t COMPREPLY < <(compgen -W ")sh";

// Closes the double-quoted list that COMPLETE_FUNCTION_START leaves open for the option names.
// This last step is reached by a word that starts with a hyphen, or by one for which no operand is
// due; `$cur` is compared as typed.
constexpr const char* COMPLETE_FUNCTION_END = R"sh(" -- "$cur")
}
complete -F _veltric veltric
)sh";

} // namespace

std::string usage_error_text(const std::string& mistake) {
    return "veltric: " + mistake + "\nTry 'veltric --help' for more information.\n";
}

std::string help_text() {
    return synopsis() + "\n" + wrapped(PROGRAM_PURPOSE, "", 0) + "\n" +
           wrapped(WINDOW_AND_TERMINAL, "", 0) + help_list() + "\n" + help_exit_statuses();
}

// A macro counts only at the start of a line, so each part put before one must end in a line
// break; roff() adds none, which is why "\n.PP\n" and "\n.SH OPTIONS\n" begin with theirs.
std::string man_page(const std::string& date) {
    return ".\\\" Made at build time from the program's table of options.\n"
           ".TH VELTRIC 1 " +
           date + " \"Veltric " + VERSION + "\" \"User Commands\"\n" +
           ".SH NAME\n"
           "veltric \\- check whether this computer can run Orvalis music software\n"
           ".SH SYNOPSIS\n" +
           man_synopsis() + ".SH DESCRIPTION\n" + roff(unwrapped(PROGRAM_PURPOSE)) + "\n.PP\n" +
           roff(WINDOW_AND_TERMINAL) + "\n.SH OPTIONS\n" + man_options() + ".SH EXIT STATUS\n" +
           man_exit_statuses() + ".SH ENVIRONMENT\n" + man_environment() + ".SH FILES\n" +
           man_files() +
           ".SH SEE ALSO\n"
           "\\fBfluidsynth\\fR(1), \\fBjackd\\fR(1), \\fBpactl\\fR(1), \\fBpw\\-jack\\fR(1)\n";
}

// The order matters in two places: the cases belong between the two operand pieces, and the option
// names between the two pieces of _veltric, inside its quotes. Names go in unescaped, so an
// option's name must hold nothing that bash treats specially there.
std::string bash_completion() {
    return std::string(COMPLETION_HEADER) + "\n" + OPERAND_FUNCTION_START + completion_cases() +
           OPERAND_FUNCTION_END + "\n" + DEQUOTE_FUNCTION + "\n" + REPLY_FUNCTION + "\n" +
           COMPLETE_FUNCTION_START + completion_options() + COMPLETE_FUNCTION_END;
}

} // namespace veltric
