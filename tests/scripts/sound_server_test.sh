#!/usr/bin/env bash
# scripts/sound-server in both modes: a start that works leaves nothing behind after stop, a
# server that never gets ready makes start give up and stop everything it started, and the
# daemons never go looking for a D-Bus of the user's.
#
#   sound_server_test.sh SCRIPT
set -uo pipefail
script=$1
work=$(mktemp -d /tmp/veltric-sound-test-XXXXXX)
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The processes still running with the folder in their environment: everything start
# launches gets the folder's runtime directory there.
leftovers() {
    local file pid
    for file in /proc/[0-9]*/environ; do
        pid=${file#/proc/}
        pid=${pid%/environ}
        [ "$pid" != $$ ] || continue
        grep -q -a -F -- "$1" "$file" 2>/dev/null && tr '\0' ' ' <"/proc/$pid/cmdline" && echo
    done
}

cleanup() {
    local dir
    for dir in "$work"/case-*; do
        [ -d "$dir" ] && "$script" stop "$dir" >/dev/null 2>&1
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A stand-in daemon that runs forever, never answers and shrugs off the polite stop.
mkdir -p "$work/bin"
for name in pulseaudio wireplumber; do
    printf '%s\n' '#!/bin/sh' "trap '' TERM" 'while :; do sleep 1; done' >"$work/bin/$name"
    chmod +x "$work/bin/$name"
done

# Cases: name | options | stand-in daemons on PATH (yes/no) | seconds start may wait |
# expected status | expected text in stderr (giving up) or in the sink list (working).
# Without a session manager the real PipeWire must still start and answer within the wait
# before the missing default can be told: 10 s leave a loaded machine room for that.
cases=(
    "pulse-works||no|30|0|veltric_null"
    "pipewire-works|--pipewire|no|30|0|veltric_null"
    "pulse-never-answers||yes|3|1|PulseAudio did not answer within 3 s"
    "pipewire-no-session-manager|--pipewire|yes|10|1|did not take the null sink as default within 10 s"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name options stand_in wait want_status want_text <<<"$entry"
    dir=$work/case-$name
    path=$PATH
    if [ "$stand_in" = yes ]; then
        path=$work/bin:$PATH
    fi
    # A display in the environment is what once made the daemon launch a bus of its own.
    status=0
    PATH=$path DISPLAY=:97 VELTRIC_SOUND_SERVER_WAIT=$wait \
        "$script" $options start "$dir" >"$dir.out" 2>"$dir.err" || status=$?
    [ "$status" = "$want_status" ] || fail "$name: start ended with $status, not $want_status: $(cat "$dir.err")"
    if [ "$want_status" = 0 ]; then
        sinks=$(PULSE_SERVER=unix:$dir/native pactl list short sinks 2>&1)
        grep -q -F -- "$want_text" <<<"$sinks" || fail "$name: no $want_text in: $sinks"
        grep -q -i -E 'dbus-launch|autolaunch' "$dir/server.log" &&
            fail "$name: the server looked for a bus: $(grep -i -E 'dbus-launch|autolaunch' "$dir/server.log")"
        "$script" stop "$dir" || fail "$name: stop failed"
    else
        grep -q -F -- "$want_text" "$dir.err" || fail "$name: no \"$want_text\" in: $(cat "$dir.err")"
    fi
    left=$(leftovers "$dir")
    [ -z "$left" ] || fail "$name: still running: $left"
    pid_files=$(find "$dir" -name '*.pid')
    [ -z "$pid_files" ] || fail "$name: pid files left: $pid_files"
done

[ $failures -eq 0 ] && echo "all sound-server cases passed"
exit $((failures > 0))
