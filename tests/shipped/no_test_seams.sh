#!/bin/sh
# Checks that shipped files (setup libraries, tools) hold none of the test
# seams: no table of swappable operations, no scoped override, no switch a
# test flips. Their symbol tables are read with nm (for a file stripped for
# shipping, from its .debug file, which keeps the symbol table of the same
# link). A test program, which links the seams, must show them, so that a
# pattern gone stale cannot pass unnoticed.
# usage: no_test_seams.sh NM TEST_PROGRAM FILE...
# Exit status 77 (skipped) for a file without a symbol table.
set -eu
nm="$1"
control="$2"
shift 2

seams='ClockOverride|LzOverride|ServiceOverride|VersionOverride|FileFaultOverride'
seams="$seams|ScopedOverride|SetServiceDeletionRefused|RealClock|RealLz|RealServices|RealVersion"

symbols() { "$nm" -C "$1" 2>/dev/null || true; }

found="$(symbols "$control" | grep -cE "$seams" || true)"
if [ "$found" -eq 0 ]; then
  echo "$control shows none of the seams ($seams): the pattern no longer names them"
  exit 1
fi

status=0
for file in "$@"; do
  table="$(symbols "$file")"
  # Every build that keeps a symbol table names the platform's calls.
  if ! printf '%s\n' "$table" | grep -q 'platform::'; then
    echo "$file has no symbol table to check (stripped?)"
    exit 77
  fi
  held="$(printf '%s\n' "$table" | grep -E "$seams" || true)"
  if [ -n "$held" ]; then
    echo "$file holds test seams:"
    printf '%s\n' "$held"
    status=1
  else
    echo "$file: no test seams"
  fi
done
exit $status
