#!/bin/sh
# A crash under Wine, symbolized from the symbol files the release ships:
# the shipped setup host runs the probe setup library with Crash=0, Wine's
# debugger prints the backtrace, and scripts/symbolize-backtrace names the
# functions of both from their .debug files.
# usage: crash_backtrace_test.sh RUN-IN-PREFIX zentris-setup.exe probe_setup.dll
set -u
here="$(cd "$(dirname "$0")" && pwd)"
run="$1" host="$2" library="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/zentris-crash-XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$run" "$host" --no-callback install "$library" Options=PROBE Crash=0 >"$work/out" 2>"$work/err"
status=$?
[ $status -ne 0 ] || { echo "the crashing run ended with status 0"; cat "$work/out" "$work/err"; exit 1; }
# winedbg prints its report on the program's standard output.
cat "$work/out" "$work/err" | sed -n '/^Backtrace:/,/^0x/p' |
  "$here/../../scripts/symbolize-backtrace" "$(dirname "$host")" "$(dirname "$library")" >"$work/backtrace"
cat "$work/backtrace"
for want in "RunProbe" "tests/probe_setup/probe_setup.cpp" "tools/zentris-setup/main.cpp"; do
  grep -q -F "$want" "$work/backtrace" || { echo "the backtrace does not name $want"; cat "$work/out" "$work/err"; exit 1; }
done
