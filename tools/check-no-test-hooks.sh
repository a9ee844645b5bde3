#!/usr/bin/env bash
# A shipped library carries no test hook: no replaceable table allocator, no
# band count.
#   check-no-test-hooks.sh NM LIBRARY
# The library is built with its symbol table, so a hook's function would show.
set -u
nm=$1 lib=$2
symbols=$("$nm" -C "$lib" 2>/dev/null) || { echo "FAIL: cannot read the symbols of $lib"; exit 1; }
[ -n "$symbols" ] || { echo "FAIL: $lib has no symbol table to check"; exit 1; }
printf '%s\n' "$symbols" | grep -q 'AllocateTable' ||
  { echo "FAIL: $lib does not list AllocateTable; its symbols cannot show a hook"; exit 1; }
if printf '%s\n' "$symbols" | grep -q 'SetTableAllocator'; then
  echo "FAIL: $lib ships the test allocator hook"
  exit 1
fi
if printf '%s\n' "$symbols" | grep -q 'BandCount'; then
  echo "FAIL: $lib ships the test band count"
  exit 1
fi
echo "OK: $lib has no test allocator hook and no band count"
