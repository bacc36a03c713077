#!/bin/sh
# Checks a Windows setup library's export table: exactly Install, Upgrade and
# Remove undecorated and DllMain@12, and no mingw runtime DLL among its
# imports (it must load on a machine that has none of them).
# usage: check_exports.sh OBJDUMP LIBRARY.dll
set -eu
objdump="$1"
library="$2"
table="$("$objdump" -p "$library")"

exports="$(printf '%s\n' "$table" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' ')"
expected="DllMain@12 Install Remove Upgrade "
if [ "$exports" != "$expected" ]; then
  echo "$library exports: $exports"
  echo "expected:         $expected"
  exit 1
fi

runtime="$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -i '^lib' || true)"
if [ -n "$runtime" ]; then
  echo "$library needs mingw runtime DLLs: $runtime"
  exit 1
fi
echo "$library: exports $exports; imports only system DLLs"
