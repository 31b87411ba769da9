#!/usr/bin/env bash
# The libraries' layers: a source file includes the project's headers only from its own layer
# and the layers it stands on, so every dependency points down.
#
#   layers_test.sh SOURCE_DIR
#
# The layers are the top-level folders, each a library of its own; each may include its own
# files and those of the folders listed. Other folders (tools/, bench/, fuzz/, tests/) may
# include anything.
#   base                  base
#   platform              base
#   diagnostic_records    base
#   fluid_sequencer_engine  base platform
#   diagnostic_core       base platform diagnostic_records fluid_sequencer_engine
#   veltric_core          base platform diagnostic_records
#   veltric_worker_mode   base platform diagnostic_records fluid_sequencer_engine diagnostic_core
#                         veltric_core
#   veltric_visual        base platform diagnostic_records veltric_core
#   veltric               everything but tests/ (the window, the console and the entry point)
# Within veltric/ the window stands beside the console, not on it: no file of veltric/ outside
# veltric/console/ includes a veltric/console/ header, but for the entry that dispatches to
# either (front_main.cpp). What both need (the history store, the soak's plan, the status
# words) lives in veltric/ or below.
set -uo pipefail
top=$1
cd "$top" || exit 2

layer_of() {
    echo "${1%%/*}"
}

allowed() {
    local below
    case $1 in
    base) below="" ;;
    platform) below="base" ;;
    diagnostic_records) below="base" ;;
    fluid_sequencer_engine) below="base platform" ;;
    diagnostic_core) below="base platform diagnostic_records fluid_sequencer_engine" ;;
    veltric_core) below="base platform diagnostic_records" ;;
    veltric_worker_mode)
        below="base platform diagnostic_records fluid_sequencer_engine diagnostic_core veltric_core"
        ;;
    veltric_visual) below="base platform diagnostic_records veltric_core" ;;
    veltric)
        below="base platform diagnostic_records fluid_sequencer_engine diagnostic_core"
        below="$below veltric_core veltric_worker_mode veltric_visual"
        ;;
    *) return ;;
    esac
    echo "$below $1"
}

failures=0
checked=0
while IFS= read -r file; do
    from=$(layer_of "$file")
    may=$(allowed "$from")
    [ -n "$may" ] || continue
    checked=$((checked + 1))
    while IFS= read -r header; do
        # Only the project's own headers: a folder of the tree before the first slash.
        [ -e "$header" ] || continue
        to=$(layer_of "$header")
        if [ "$from" = veltric ] && [[ $file != veltric/console/* ]] &&
            [ "$file" != veltric/front_main.cpp ] && [[ $header == veltric/console/* ]]; then
            echo "FAIL: $file (the window's side) includes $header (the console's)" >&2
            failures=$((failures + 1))
            continue
        fi
        case " $may " in
        *" $to "*) ;;
        *)
            echo "FAIL: $file ($from) includes $header ($to)" >&2
            failures=$((failures + 1))
            ;;
        esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')

if [ "$checked" -lt 50 ]; then
    echo "FAIL: only $checked files found below $top" >&2
    exit 1
fi
[ "$failures" -eq 0 ] || exit 1
echo "layers hold in $checked files"
