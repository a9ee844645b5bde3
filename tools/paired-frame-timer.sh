#!/usr/bin/env bash
# The native and the 32-bit frame timer in turn, one round each at a time,
# both pinned to the same core, so each 32-bit round has a native round run
# beside it under the same load; then, the same way, the best level's frame
# on 1, 2 and 4 threads pinned to four cores (THREAD_CORES, the last four by
# default) and on the library's default threads with every core; the native
# timer also copies a frame's bytes on as many threads, the memory's ceiling
# for the speed-up. Run inside tools/with-wine.sh.
#   paired-frame-timer.sh NATIVE_TIMER WIN32_TIMER.exe OUT_DIR ROUNDS [CORE [THREAD_CORES]]
set -eu
native=$1 win32=$2 out=$3 rounds=$4
cores=$(nproc)
core=${5:-$((cores - 1))}
if [ "$cores" -ge 4 ]; then
  thread_cores=${6:-$((cores - 4))-$((cores - 1))}
else
  thread_cores=${6:-0-$((cores - 1))}
fi
rm -f "$out/native-rounds.txt" "$out/win32-rounds.txt"
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds on core $core"
  taskset -c "$core" "$native" --rounds 1 --first_round "$round" --out "$out/native-rounds.txt"
  taskset -c "$core" wine "$win32" --rounds 1 --first_round "$round" --out "$out/win32-rounds.txt"
done
for round in $(seq 1 "$rounds"); do
  echo "threads round $round of $rounds on cores $thread_cores, then on every core"
  for build in native win32; do
    copies=()
    if [ $build = native ]; then timer=("$native"); copies=(--copies); else timer=(wine "$win32"); fi
    taskset -c "$thread_cores" "${timer[@]}" --threads 1,2,4 "${copies[@]}" --rounds 1 --first_round "$round" \
      --out "$out/$build-rounds.txt"
    "${timer[@]}" --threads 0 --rounds 1 --first_round "$round" --out "$out/$build-rounds.txt"
  done
done
