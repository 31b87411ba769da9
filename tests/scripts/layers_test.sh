#!/usr/bin/env bash
# The libraries' layers: a source file includes the project's headers only from its own layer
# and the layers it stands on, so every dependency points down.
#
#   layers_test.sh SOURCE_DIR
#
# The layers, each with what it may include (its own files and those listed):
#   base                  base
#   platform              base
#   records               base             (the records and their JSON text in diagnostic_core/)
#   engine                base platform    (fluid_sequencer_engine/)
#   diagnostic            base platform records engine
#   core                  base platform records     (veltric/core/ but worker mode)
#   worker_mode           base platform records engine diagnostic core
#   visual                base platform records core
#   app                   everything but tests/ (veltric/ and veltric/console/)
set -uo pipefail
top=$1
cd "$top" || exit 2

RECORDS="json_text log_reader records why_records headroom_records record_codec pass_rule trial_ladder received_report"

layer_of() {
    local path=$1 name
    case $path in
    base/*) echo base ;;
    platform/*) echo platform ;;
    fluid_sequencer_engine/*) echo engine ;;
    diagnostic_core/*)
        name=$(basename "$path")
        name=${name%.*}
        case " $RECORDS " in
        *" $name "*) echo records ;;
        *) echo diagnostic ;;
        esac
        ;;
    veltric/core/worker_mode.*) echo worker_mode ;;
    veltric/core/*) echo core ;;
    veltric_visual/*) echo visual ;;
    veltric/*) echo app ;;
    tests/*) echo tests ;;
    *) echo other ;;
    esac
}

allowed() {
    case $1 in
    base) echo "base" ;;
    platform) echo "base platform" ;;
    records) echo "base records" ;;
    engine) echo "base platform engine" ;;
    diagnostic) echo "base platform records engine diagnostic" ;;
    core) echo "base platform records core" ;;
    worker_mode) echo "base platform records engine diagnostic core worker_mode" ;;
    visual) echo "base platform records core visual" ;;
    app) echo "base platform records engine diagnostic core worker_mode visual app" ;;
    esac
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
