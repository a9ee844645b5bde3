#!/usr/bin/env bash
# The native and the 32-bit frame timer in turn, one round each at a time,
# both pinned to the same core, so each 32-bit round has a native round run
# beside it under the same load. Run inside tools/with-wine.sh.
#   paired-frame-timer.sh NATIVE_TIMER WIN32_TIMER.exe OUT_DIR ROUNDS [CORE]
set -eu
native=$1 win32=$2 out=$3 rounds=$4
core=${5:-$(($(nproc) - 1))}
rm -f "$out/native-rounds.txt" "$out/win32-rounds.txt"
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds on core $core"
  taskset -c "$core" "$native" --rounds 1 --first_round "$round" --out "$out/native-rounds.txt"
  taskset -c "$core" wine "$win32" --rounds 1 --first_round "$round" --out "$out/win32-rounds.txt"
done
