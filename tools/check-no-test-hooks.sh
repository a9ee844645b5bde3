#!/usr/bin/env bash
# A shipped library or tool carries no test aid: no replaceable table
# allocator, no vector-run counters, no band count, no entry point that only
# a test calls.
#   check-no-test-hooks.sh NM FILE [ANCHOR]
# The file is built with its symbol table, so an aid's function would show;
# ANCHOR (AllocateTable by default, which every library has) is a function
# it must list, or its symbols could not show one.
set -u
nm=$1 lib=$2 anchor=${3:-AllocateTable}
symbols=$("$nm" -C "$lib" 2>/dev/null) || { echo "FAIL: cannot read the symbols of $lib"; exit 1; }
[ -n "$symbols" ] || { echo "FAIL: $lib has no symbol table to check"; exit 1; }
printf '%s\n' "$symbols" | grep -q "$anchor" ||
  { echo "FAIL: $lib does not list $anchor; its symbols cannot show a hook"; exit 1; }
fail=0
for aid in SetTableAllocator SetTableArenaEnabled CountVectorPass VectorPassCount gVectorPasses CountRgbaVectorRun \
           RgbaVectorRuns gVectorRuns ComputeFrameGeometry BandCount \
           HoldPool CountPool CountConvertVectorRun ConvertVectorRuns WriterFrames LimitWriterRooms \
           ConversionHelperParts LimitConversionThreadStarts NoteHandLoop TakeHandLoops gHandLoops; do
  if printf '%s\n' "$symbols" | grep -qw "$aid"; then
    echo "FAIL: $lib ships the test aid $aid"
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "OK: $lib has no test aid"
exit $fail
