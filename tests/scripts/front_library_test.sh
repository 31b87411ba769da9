#!/usr/bin/env bash
# The executable maps no Qt, curl or TLS library of its own: every mode but the worker is in
# the front library beside it. Without that library the worker still runs to its own error
# record, and every other mode says what is missing instead of failing in the loader.
#
#   front_library_test.sh BUILD_DIR
set -uo pipefail
build=$1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

needed=$(readelf -d "$build/veltric" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf gave no NEEDED entries for $build/veltric"
if echo "$needed" | grep -E -q 'Qt6|curl|ssl|gnutls'; then
    fail "the executable needs $(echo "$needed" | grep -E 'Qt6|curl|ssl|gnutls' | tr '\n' ' ')"
fi
readelf -d "$build/veltric_front.so" | grep -q 'NEEDED.*libQt6Widgets' ||
    fail "the front library does not need Qt's widgets"

work=$(mktemp -d /tmp/veltric-front-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$build/veltric" "$work/veltric"
mkdir -p "$work/runtime"
ln -s "$build/runtime/fluidsynth" "$work/runtime/fluidsynth"

"$work/veltric" --version >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "--version without the front library exited $status"
grep -q 'veltric: .*veltric_front.so' "$work/err" || fail "no message names the library: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "--version printed: $(cat "$work/out")"

"$work/veltric" --worker "$work/log.jsonl" veltric_null "$work/missing.sf2" >/dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the worker without the front library exited $status"
grep -q '"kind": "error"' "$work/log.jsonl" 2>/dev/null ||
    fail "the worker wrote no error record: $(cat "$work/log.jsonl" 2>/dev/null)"

[ "$failures" -eq 0 ] || exit 1
echo "the worker needs: $(echo "$needed" | tr '\n' ' ')"
