#!/usr/bin/env bash
# ./run as a user without a display runs it: the program says what the arguments would do, so
# the history is listed as it is, a check runs in the terminal, and only a run that plays
# gets the silent sound server when none is reachable. ./run works on a copy of the tree in
# which setup does nothing and the sound server only writes down what it was asked to run.
#
#   run_script_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$1
build=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d /tmp/veltric-run-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build" "$work/state"
cp "$source_dir/run" "$tree/run"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/setup"
# "run DIR -- COMMAND...": what would run beside the private server.
printf '#!/bin/sh\nshift 3\necho "$*" >"%s"\n' "$work/played" >"$tree/scripts/sound-server"
chmod +x "$tree/scripts/setup" "$tree/scripts/sound-server"
ln -s "$build/veltric" "$tree/build/veltric"

# No display and no sound server: a socket path that nothing listens on.
run() {
    rm -f "$work/played"
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME="$work/state" \
        PULSE_SERVER="unix:$work/none/native" PULSE_RUNTIME_PATH="$work/pulse" \
        TMPDIR="$work" "$tree/run" "$@" >"$work/out" 2>"$work/err"
}
played() {
    [ -f "$work/played" ] && cat "$work/played"
}

run --history
status=$?
[ "$status" -eq 0 ] || fail "--history: exit status $status: $(cat "$work/err")"
grep -q "No checks in the history yet" "$work/out" || fail "--history listed: $(cat "$work/out")"
[ -z "$(played)" ] || fail "--history ran beside a sound server: $(played)"

# A run that plays, with a check's options and without: in the terminal, beside the server.
for args in "" "--output Speakers" "--console --soak 40s"; do
    # shellcheck disable=SC2086 # the words of the case
    run $args
    expected="build/veltric --console ${args#--console }"
    [ -z "$args" ] && expected="build/veltric --console"
    [ "$(played)" = "$expected" ] || fail "'$args' played '$(played)', not '$expected'"
done

# A mistake is the program's own usage error, as it would be in the terminal.
run --bogus
status=$?
[ "$status" -eq 2 ] || fail "--bogus: exit status $status"
grep -q "unknown option --bogus" "$work/err" || fail "--bogus said: $(cat "$work/err")"
[ -z "$(played)" ] || fail "--bogus ran beside a sound server"

[ "$failures" -eq 0 ] && echo "run script: all cases passed"
exit $((failures > 0))
