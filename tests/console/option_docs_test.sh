#!/usr/bin/env bash
# --help, the man page and the bash completion, all made from the one table of options, list
# the same options; the man page renders without a warning and its installed gzip form is the
# same page; the completion completes operands by what they are.
#
#   option_docs_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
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

# Completes the words of a command line (the last one being completed) with `fake` as the
# program, in a private folder with two report files; prints the candidates one a line.
complete_words() {
    local dir=$1
    shift
    (
        cd "$dir" || exit 1
        # shellcheck disable=SC1090
        source "$completion"
        COMP_WORDS=("$dir/fake" "$@")
        COMP_CWORD=$#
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

# Each row: the words typed, then (after " => ") the candidates, separated by ";".
while IFS= read -r row; do
    words=${row%% => *}
    expected=${row#* => }
    read -r -a typed <<<"$words"
    [ "${words: -1}" = " " ] && typed+=("")
    got=$(complete_words "$dir" "${typed[@]}" | paste -sd ';')
    [ "$got" = "$expected" ] || fail "completing '$words': '$got', expected '$expected'"
done <<'EOF'
--output  => Speakers;Studio\ Monitor\ \(USB\ Audio\)
--output St => Studio\ Monitor\ \(USB\ Audio\)
--console --output S => Speakers;Studio\ Monitor\ \(USB\ Audio\)
--json  => a.json;b.json;fake
--show-report a => a.json
--compare  => 1;2;a.json;b.json;fake
--compare 1  => 1;2;a.json;b.json;fake
--repeat  => 
--show-report --te => --technical
--li => --list-outputs
EOF

# The gap between two words is the operand of none: options again.
[ "$(complete_words "$dir" --compare 1 2 "" | options_in)" = "$help_options" ] ||
    fail "after --compare's two operands the completion offers no options"

[ "$failures" -eq 0 ] || exit 1
echo "option docs agree: $(echo "$help_options" | wc -l) options"
