#!/usr/bin/env bash
# --help, the man page and the bash completion, all made from the one table of options, list
# the same options; --help fits in 80 columns; the man page renders without a warning, with
# its date and every section, no synopsis line breaks inside an option's brackets, and its
# installed gzip form is the same page; the completion completes operands by what they are,
# also in a word begun with a quote or a backslash.
#
#   option_docs_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
program=$build/veltric
man_page=$build/option-docs/veltric.1
completion=$build/option-docs/veltric
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

options_in() {
    grep -o -- '--[a-z][a-z-]*' | sort -u
}

help_options=$("$program" --help | options_in)
rendered=$(MANWIDTH=80 man --warnings -l "$man_page" 2>"$build/option-docs/man-warnings")
man_options=$(printf '%s\n' "$rendered" | sed -n '/^OPTIONS/,/^EXIT STATUS/p' | options_in)
synopsis_options=$(printf '%s\n' "$rendered" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | options_in)

# Completes the words of a command line (the last one being completed, as typed: quotes
# and backslashes kept) with `fake` as the program, as bash calls the completion, in a private
# folder with two report files; prints the candidates one a line.
complete_words() {
    local dir=$1
    shift
    (
        cd "$dir" || exit 1
        # shellcheck disable=SC1090
        source "$completion"
        COMP_WORDS=("$dir/fake" "$@")
        COMP_CWORD=$#
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _veltric "$dir/fake" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/fake" <<'EOF'
#!/bin/sh
case $1 in
--list-outputs) printf 'Speakers\nStudio Monitor (USB Audio)\n' ;;
--history) printf '  #  When              Verdict\n  1  2026-12-15 08:01  passed\n  2  2026-12-14 07:00  passed\n' ;;
esac
EOF
chmod +x "$dir/fake"
touch "$dir/a.json" "$dir/b.json"

completion_options=$(complete_words "$dir" "--" | options_in)

[ -n "$help_options" ] || fail "--help names no options"
[ "$man_options" = "$help_options" ] ||
    fail "the man page's options differ from --help's:" $'\n'"$(diff <(echo "$help_options") <(echo "$man_options"))"
[ "$synopsis_options" = "$(printf '%s\n' "$("$program" --help | sed '/^$/q')" | options_in)" ] ||
    fail "the man page's synopsis differs from --help's"
[ "$completion_options" = "$help_options" ] ||
    fail "the completion's options differ from --help's:" $'\n'"$(diff <(echo "$help_options") <(echo "$completion_options"))"
[ ! -s "$build/option-docs/man-warnings" ] ||
    fail "man warns about the page: $(cat "$build/option-docs/man-warnings")"
printf '%s\n' "$rendered" | grep -q '^NAME' || fail "the man page renders no NAME section"
gzip -dc "$man_page.gz" | cmp -s - "$man_page" || fail "veltric.1.gz is not veltric.1"

# Each row: the words typed, separated by "|", then (after " => ") the candidates, separated
# by ";". The candidates are the texts themselves: the shell quotes them as the word began
# (the completion asks it to, as for file names), so "Studio M gets its closing quote.
# bash splits --json=a into --json, = and a.
while IFS= read -r row; do
    words=${row%% => *}
    expected=${row#* => }
    IFS='|' read -r -a typed <<<"$words"
    [ "${words: -1}" = "|" ] && typed+=("")
    got=$(complete_words "$dir" "${typed[@]}" | paste -sd ';')
    [ "$got" = "$expected" ] || fail "completing '$words': '$got', expected '$expected'"
done <<'EOF'
--output| => Speakers;Studio Monitor (USB Audio)
--output|St => Studio Monitor (USB Audio)
--output|Studio\ M => Studio Monitor (USB Audio)
--output|"Studio M => Studio Monitor (USB Audio)
--output|'Stu => Studio Monitor (USB Audio)
--output|St"udio "\M => Studio Monitor (USB Audio)
--output|'Studio M'o => Studio Monitor (USB Audio)
--output|Studio\ Monitor\ \(U => Studio Monitor (USB Audio)
--output|$(touch pwned)S => 
--console|--output|S => Speakers;Studio Monitor (USB Audio)
--output|=|Sp => Speakers
--json| => a.json;b.json;fake
--json|=|"a => a.json
--json|= => a.json;b.json;fake
--show-report|a => a.json
--compare| => 1;2;a.json;b.json;fake
--compare|1| => 1;2;a.json;b.json;fake
--repeat| => 
--show-report|--te => --technical
--li => --list-outputs
EOF
# A word is read, never run.
[ ! -e "$dir/pwned" ] || fail "completing ran the command substitution in a word"

# The gap between two words is the operand of none: options again.
[ "$(complete_words "$dir" --compare 1 2 "" | options_in)" = "$help_options" ] ||
    fail "after --compare's two operands the completion offers no options"

# --help fits a terminal of 80 columns.
"$program" --help | awk 'length > 80 { print; bad = 1 } END { exit bad }' >"$dir/wide" ||
    fail "--help lines wider than 80 columns:"$'\n'"$(cat "$dir/wide")"

# The page is dated as the release is in the changelog and has every section a reader looks
# for.
release_date=$(sed -n 's/^## [0-9][^ ]* (\([0-9-]*\))$/\1/p' "$source/CHANGELOG.md" | head -n 1)
[ -n "$release_date" ] && printf '%s\n' "$rendered" | tail -n 1 | grep -q " $release_date " ||
    fail "the man page is not dated $release_date: $(printf '%s\n' "$rendered" | tail -n 1)"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' ENVIRONMENT FILES 'SEE ALSO'; do
    printf '%s\n' "$rendered" | grep -qx "$section" || fail "the man page has no $section section"
done
for name in XDG_STATE_HOME XDG_CACHE_HOME JACK_DEFAULT_SERVER VELTRIC_TELEMETRY \
    /var/cache/veltric/reference.sf2; do
    printf '%s\n' "$rendered" | grep -qx -- "       $name" || fail "the man page does not list $name"
done
# Every mode's exit status: each option that chooses one.
for mode in --console --repeat --soak --show-report --compare --list-outputs --history; do
    printf '%s\n' "$rendered" | sed -n '/^EXIT STATUS/,/^ENVIRONMENT/p' | grep -q -- "^       $mode" ||
        fail "EXIT STATUS says nothing of $mode"
done
# At any width, no synopsis line ends inside an option's brackets.
for width in 60 80 100; do
    MANWIDTH=$width man -l "$man_page" 2>/dev/null | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' |
        awk '{ open = gsub(/\[/, "["); shut = gsub(/\]/, "]") } open != shut { print; bad = 1 }
             END { exit bad }' >"$dir/broken" ||
        fail "at $width columns the synopsis breaks inside brackets:"$'\n'"$(cat "$dir/broken")"
done

[ "$failures" -eq 0 ] || exit 1
echo "option docs agree: $(echo "$help_options" | wc -l) options"
