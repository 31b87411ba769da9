#!/usr/bin/env bash
# bench/fuzz_campaign over stand-in fuzzers: the workers' shares add up to the runs asked for,
# a finding counts as a crash, and a campaign stopped with Ctrl-C says so, leaves no fuzzer
# running and never reads as a success.
#
#   fuzz_campaign_test.sh SCRIPT
set -uo pipefail
script=$1
work=$(mktemp -d /tmp/veltric-fuzz-campaign-test-XXXXXX)
failures=0
trap 'pkill -f "$work/" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A stand-in for a libFuzzer target, ending as FAKE_FUZZ says, with libFuzzer's statuses.
for name in json_text output_label; do
    cat >"$work/fuzz_$name" <<'EOF'
#!/usr/bin/env bash
runs=0 prefix=
for a; do
    case $a in -runs=*) runs=${a#-runs=} ;; -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac
done
case $FAKE_FUZZ in
done) echo "stat::number_of_executed_units: $runs" ;;
crash) echo "stat::number_of_executed_units: 7"; echo x >"${prefix}crash-$$"; exit 77 ;;
wait)
    trap 'echo "stat::number_of_executed_units: 5"; exit 72' INT
    touch "$FAKE_STARTED.$$"
    while :; do sleep 0.1; done
    ;;
esac
EOF
    chmod +x "$work/fuzz_$name"
done

# The summary line of one target: executions crashes seconds ended.
line() { sed -n "s/^$1 \+\([0-9]\+\) \+\([0-9]\+\) \+[0-9]\+  \(.*\)$/\1 \2 \3/p" "$2"; }

# Cases: how the stand-ins end | options | expected status | expected line per target.
cases=(
    "done|--runs 1001 --workers 2 --jobs 3|0|1001 0 done"
    "crash|--runs 100 --workers 2|1|14 2 crash"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r how options want_status want_line <<<"$entry"
    # shellcheck disable=SC2086 # the options are words
    FAKE_FUZZ=$how "$script" $options --dir "$work" json_text output_label >"$work/out" 2>&1
    status=$?
    [ "$status" -eq "$want_status" ] || fail "$how: status $status, not $want_status"
    for name in json_text output_label; do
        got=$(line "$name" "$work/out")
        [ "$got" = "$want_line" ] || fail "$how: $name reads '$got', not '$want_line'"
    done
    cat "$work/out"
    rm -f "$work"/findings/*
done

# Ctrl-C reaches the script alone (the terminal's foreground group); both fuzzers of the
# first target must stop, report, and the second target must never start. Job control
# gives the campaign a group of its own with SIGINT not ignored, as at a terminal.
set -m
FAKE_FUZZ=wait FAKE_STARTED=$work/started "$script" --workers 2 --jobs 2 --dir "$work" \
    json_text output_label >"$work/out" 2>&1 &
campaign=$!
set +m
for _ in $(seq 100); do
    [ "$(ls "$work"/started.* 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.1
done
kill -INT "$campaign"
for _ in $(seq 100); do
    kill -0 "$campaign" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$campaign" 2>/dev/null; then
    fail "stop: the campaign still runs 10 s after Ctrl-C"
    kill -KILL -- "-$campaign"
fi
wait "$campaign"
status=$?
cat "$work/out"
[ "$status" -eq 1 ] || fail "stop: status $status, not 1"
[ "$(line json_text "$work/out")" = "10 0 stopped" ] || fail "stop: json_text not '10 0 stopped'"
[ "$(line output_label "$work/out")" = "0 0 stopped" ] || fail "stop: output_label not stopped"
pgrep -f "$work/fuzz_" >/dev/null && fail "stop: a fuzzer still runs"

"$script" --workers 0 --dir "$work" >/dev/null 2>&1
[ $? -eq 2 ] || fail "--workers 0 is not refused as a usage error"

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
