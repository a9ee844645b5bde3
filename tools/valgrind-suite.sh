#!/usr/bin/env bash
# Runs the native test programs under valgrind's memcheck, several at once:
#   valgrind-suite.sh BUILD_DIR
# Any invalid access, use of uninitialised memory or leak fails the run. The
# tool's tests follow the tool into its child processes. Each suite has
# VALGRIND_SECONDS (900) to finish; one that hangs is killed and fails.
set -u
build=$1
limit=${VALGRIND_SECONDS:-900}
# No gdb server: its pipes in TMPDIR would outlive a run the tests kill with
# SIGKILL, and the tests check that a killed run leaves nothing there.
memcheck=(valgrind -q --vgdb=no --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --show-leak-kinds=definite,indirect)
logs=$(mktemp -d "${TMPDIR:-/tmp}/dravel-valgrind.XXXXXX")
run() {
  local name=$1; shift
  local status=0 start=$SECONDS
  timeout --kill-after=30 "$limit" "$@" >"$logs/$name.log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    echo "memcheck clean: $name ($((SECONDS - start)) s)"
  elif [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "memcheck TIMED OUT: $name did not finish within $limit seconds and was killed"
    tail -40 "$logs/$name.log"; return 1
  else
    echo "memcheck FAILED: $name"; tail -40 "$logs/$name.log"; return 1
  fi
}
pids=()
run unit "${memcheck[@]}" "$build/test/dravel_unit_tests" & pids+=($!)
run host "${memcheck[@]}" "$build/test/dravel_host_tests" & pids+=($!)
run cli "${memcheck[@]}" "$build/test/dravel_cli_tests" & pids+=($!)
# Built where the frei0r header is installed (make test installs it).
if [ -x "$build/test/dravel_frei0r_tests" ]; then
  run frei0r "${memcheck[@]}" "$build/test/dravel_frei0r_tests" & pids+=($!)
fi
# The soak measures memory and would only measure valgrind's. The programs
# the tests run around the tool (script for a terminal, ffmpeg to make and
# convert video) are not ours to check. The tool's suite is the longest, a
# valgrind start for each run of the tool: in two halves, so that two cores
# share it.
for shard in 0 1; do
  run "tool-$((shard + 1))-of-2" env GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard \
      "${memcheck[@]}" --trace-children=yes --trace-children-skip='*/script,*/ffmpeg' \
      "$build/test/dravel_tool_tests" --gtest_filter=-LongRun.MemoryDoesNotGrowWithFrames & pids+=($!)
done
for t in boundary resample y4m keys block; do
  run "replay-$t" "${memcheck[@]}" "$build/replay_$t" fuzz/corpus/$t fuzz/regressions/$t & pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
rm -rf "$logs"
[ $status -eq 0 ] && echo "valgrind: the native suite is clean"
exit $status
