#!/usr/bin/env bash
# One CPU detection for the whole tree: no source but resample/cpu_levels.h
# reads the CPU (cpuid, xgetbv) or the DRAVEL_CPU cap from the environment.
# Tests, fuzzers and the benchmark may set DRAVEL_CPU; none reads it.
#   check-one-cpu-detection.sh SOURCE_DIR
set -u
root=$1
own=resample/cpu_levels.h
[ -f "$root/$own" ] || { echo "FAIL: $root/$own is missing"; exit 1; }
# Not a vacuous pass: the one detection must itself match the patterns.
pattern='cpuid|xgetbv|getenv\("DRAVEL_CPU"\)'
grep -qE "$pattern" "$root/$own" || { echo "FAIL: $own reads neither the CPU nor DRAVEL_CPU"; exit 1; }
found=$(cd "$root" && find keyframes resample plugin host formats cli frei0r test fuzz bench -type f \
          \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print0 2>/dev/null |
        xargs -0 grep -nE "$pattern" | grep -v "^$own:")
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "FAIL: the lines above read the CPU or DRAVEL_CPU outside $own"
  exit 1
fi
echo "OK: only $own reads the CPU and DRAVEL_CPU"
