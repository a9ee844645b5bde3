#!/usr/bin/env bash
# Runs every libFuzzer target for a while on a working copy of its corpus:
#   run-fuzzers.sh BUILD_DIR SECONDS
# New inputs stay under BUILD_DIR; a crash leaves its input there and fails
# the run. Prints the executions and coverage each target reached.
set -u
build=$1 seconds=$2
src=$(cd "$(dirname "$0")/.." && pwd)
targets="boundary resample y4m keys block"
status=0
summary=""
total=0
for t in $targets; do
  work=$build/fuzz-corpus/$t
  crashes=$build/fuzz-crashes/$t
  mkdir -p "$work" "$crashes"
  cp -n "$src/fuzz/corpus/$t/"* "$work/" 2>/dev/null || true
  log=$build/fuzz-$t.log
  # libFuzzer stops at a folder that is not there, and git keeps no empty
  # folder: a target without past findings has none.
  regressions=$src/fuzz/regressions/$t
  [ -d "$regressions" ] || regressions=
  echo "fuzzing $t for ${seconds}s"
  "$build/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2560 \
      -timeout=10 -artifact_prefix="$crashes/" "$work" ${regressions:+"$regressions"} >"$log" 2>&1
  rc=$?
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  total=$((total + ${runs:-0}))
  result=ok
  if [ $rc -ne 0 ]; then
    result="FAILED (see $log; inputs in $crashes)"
    status=1
  fi
  summary+=$(printf '%-10s %12s runs   %-22s %s' "$t" "${runs:-?}" "${cov:-}" "$result")$'\n'
done
printf '\n%s' "$summary"
printf 'total      %12s runs\n' "$total"
exit $status
