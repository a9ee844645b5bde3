#!/usr/bin/env bash
# dravel.exe under wine on the cases where the Windows build has code of its
# own (file identity, replacing a file, directories) and on its messages and
# exit statuses, against the native tool:
#   windows_tool.sh NATIVE_DRAVEL WINDOWS_DRAVEL_EXE
set -u
native=$1 windows=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-exe.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

{ printf 'YUV4MPEG2 W64 H48 F25:1 Im\nFRAME It\n'; head -c 4608 /dev/zero; printf 'FRAME Ib\n'; head -c 4608 /dev/zero; } > in.y4m
printf '\xef\xbb\xbf0 0 0 0 0\r\n1 1.5 2 3 -0\r\n' > bom.keys
cp in.y4m in.copy
mkdir adir

# exe ARGS...: runs dravel.exe; sets $status and $err (its standard error).
exe() { wine "$windows" "$@" >exe.out 2>exe.err; status=$?; err=$(cat exe.err); }

exe --version
[ "$status" = 0 ] && [ "$(tr -d '\r' < exe.out)" = "$("$native" --version)" ] || fail "--version: $status $(cat exe.out)"

"$native" process -q --keys bom.keys in.y4m native.y4m || fail "the native run"
echo old > out.y4m
exe process -q --keys bom.keys in.y4m out.y4m
[ "$status" = 0 ] && cmp -s native.y4m out.y4m || fail "process: status $status, $err"

# expect STATUS MESSAGE ARGS...: the exit status, the message, and nothing harmed.
expect() {
  local want=$1 message=$2; shift 2
  exe "$@"
  [ "$status" = "$want" ] || fail "$*: status $status, not $want ($err)"
  case $err in *"$message"*) ;; *) fail "$*: '$err' does not say '$message'" ;; esac
  local lines; lines=$(wc -l < exe.err)
  [ "$lines" = "$((want == 2 ? 2 : 1))" ] || fail "$*: $lines lines of messages"
  cmp -s in.y4m in.copy || fail "$*: the input was changed"
  cmp -s native.y4m out.y4m || fail "$*: the output was changed"
  ls | grep -q partial && fail "$*: a partial file was left"
  return 0
}
expect 2 "--save-block in.y4m is the input" process -q --keys bom.keys --save-block in.y4m in.y4m new.y4m
expect 2 "--save-block out.y4m is the output" process -q --keys bom.keys --save-block out.y4m in.y4m ./out.y4m
expect 2 "--save-block new.y4m is the output" process -q --keys bom.keys --save-block new.y4m in.y4m ./new.y4m
expect 1 "adir: is a directory" process -q --keys bom.keys in.y4m adir
expect 2 "--size '12': expected WIDTHxHEIGHT" process -q --keys bom.keys --size 12 in.y4m new.y4m
expect 2 "--keys is given twice" process --keys bom.keys --keys bom.keys in.y4m new.y4m
[ -e new.y4m ] && fail "new.y4m was written"

# A 32-bit process has no room for two or three frame threads at the largest
# frame: the run stops before its first frame with the amount asked for,
# and never aborts.
printf 'YUV4MPEG2 W8192 H4320 F25:1 C444p16\n' > huge.y4m
for threads in 2 3; do
  expect 1 "cannot allocate " process -q --threads $threads --keys bom.keys huge.y4m out.y4m
done

# The same path as input and output.
exe process -q --keys bom.keys in.copy in.copy
[ "$status" = 0 ] && cmp -s native.y4m in.copy || fail "IN and OUT one path: status $status, $err"

# Frame threads, each with its private copy of the DLL: the same bytes as
# the native tool for every count, from a file and from a pipe.
"$native" demo -q --frames 9 --out demo >/dev/null || fail "the native demo"
"$native" process -q --keys bom.keys --size 200x112 demo/demo.y4m clip.y4m || fail "the native clip"
printf '0 0 0 0 0\n4 10.5 3.25 20 7.75\n8 1 30.5 4 0.01\n' > pan.keys
"$native" process -q --threads 1 --keys pan.keys --size 96x64 clip.y4m native-pan.y4m || fail "the native pan"
for threads in 1 2 7; do
  exe process -q --threads $threads --keys pan.keys --size 96x64 clip.y4m pan.y4m
  [ "$status" = 0 ] && cmp -s native-pan.y4m pan.y4m || fail "--threads $threads: status $status, $err"
  wine "$windows" process -q --threads $threads --keys pan.keys --size 96x64 - - < clip.y4m > piped.y4m 2>exe.err
  cmp -s native-pan.y4m piped.y4m || fail "--threads $threads through a pipe: $(cat exe.err)"
done
# Each copy of the DLL is removed once unloaded. Copies go to the Windows
# temporary folder, inside the wine prefix, which tests running beside this
# one share: a copy found must be gone within a few seconds (the library
# lets go of its file once its idle threads have ended, a moment after the
# unload); one that stays was left.
drive=${WINEPREFIX:-$HOME/.wine}/drive_c
if [ -z "$(find "$drive" -type d -iname temp 2>/dev/null)" ]; then
  fail "no temporary folder in $drive"
else
  left=$(find "$drive" -iname 'dravel-tool-*.dll' 2>/dev/null)
  deadline=$((SECONDS + 10))
  while [ -n "$left" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
    left=$(printf '%s\n' "$left" | while IFS= read -r f; do [ -e "$f" ] && printf '%s\n' "$f"; done)
  done
  [ -n "$left" ] && fail "copies of the DLL were left: $left"
fi
head -c 50000 clip.y4m > short.y4m
"$native" process -q --threads 1 --keys pan.keys short.y4m short-out.y4m 2>native.err
for threads in 1 7; do
  exe process -q --threads $threads --keys pan.keys short.y4m short-out.y4m
  [ "$status" = 1 ] && [ "$(tr -d '\r' < exe.err)" = "$(cat native.err)" ] || fail "--threads $threads, a short clip: $status, $err"
  [ -e short-out.y4m ] && fail "--threads $threads: a short clip left an output"
done

# One frame thread on frames large enough to be cut: the conversion's parts
# on the spare cores make the bytes of the native tool converting on one.
for spec in 420paldv:465450 422:620172 mono:310086 420p10:930900 444p16:1860516; do
  tag=${spec%%:*} bytes=${spec#*:}
  { printf 'YUV4MPEG2 W642 H483 F25:1 C%s\nFRAME\n' "$tag"; head -c "$bytes" /dev/urandom
    printf 'FRAME\n'; head -c "$bytes" /dev/urandom; } > cut.y4m
  DRAVEL_THREADS=1 "$native" process -q --threads 1 --keys pan.keys --size 600x401 cut.y4m native-cut.y4m ||
    fail "the native $tag run"
  env -u DRAVEL_THREADS wine "$windows" process -q --threads 1 --keys pan.keys --size 600x401 cut.y4m exe-cut.y4m \
    2>exe.err && cmp -s native-cut.y4m exe-cut.y4m || fail "$tag cut over the cores: $(cat exe.err)"
done

# Ctrl-C (and a kill) at moments spread over the start-up of many threads
# and the first frames: no temporary output and no copy of the DLL is left,
# the old output stays (or, once replaced, is the whole new one). A run that
# outlives its deadline is killed and fails. The moments count from the
# tool's first copy of the DLL, so that they fall in the tool's start-up and
# not in wine's own (a signal there is wine's to handle, before the tool runs).
temps=$(find "$drive" -type d -iname temp 2>/dev/null)
"$native" process -q --threads 1 --keys pan.keys --size 1920x1080 clip.y4m big.y4m || fail "the native big clip"
seed=${DRAVEL_SEED:-$RANDOM}
echo "moments from seed $seed"
RANDOM=$seed
for sig in INT INT INT INT KILL KILL; do
  delay=$(printf '0.%03d' $((RANDOM % 600)))
  echo old > out.y4m
  wine "$windows" process -q --threads 48 --keys pan.keys --size 1920x1080 clip.y4m out.y4m 2>exe.err & pid=$!
  # The first copy within a minute, or the run has ended.
  for _ in $(seq 6000); do
    kill -0 "$pid" 2>/dev/null || break
    for t in $temps; do
      [ -n "$(find "$t" -maxdepth 1 -iname 'dravel-tool-*.dll' 2>/dev/null | head -n 1)" ] && break 2
    done
    sleep 0.01
  done
  sleep "$delay"
  kill -s "$sig" "$pid" 2>/dev/null
  # The deadline: two minutes for the run to end.
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -s KILL "$pid"
    fail "SIG$sig after ${delay}s: the run outlived its deadline"
  fi
  { wait "$pid"; } 2>/dev/null
  ended=$?
  # Ctrl-C ends the run with 3 after its clean-up, or it had ended by then;
  # wine itself now and then dies of SIGSEGV (139) as it ends a process
  # whose threads are still starting, and the files below tell whether the
  # clean-up ran. Anything else, a crash of ours on the way out, say, fails.
  [ "$sig" = KILL ] || [ "$ended" = 3 ] || [ "$ended" = 0 ] || [ "$ended" = 139 ] ||
    fail "SIG$sig after ${delay}s: status $ended, not 3 ($(tr -d '\r' < exe.err))"
  cmp -s out.y4m big.y4m || [ "$(cat out.y4m)" = old ] || fail "SIG$sig after ${delay}s: the output is neither old nor whole"
  # No handler runs on SIGKILL: its temporary output stays (the DLL copies
  # go with the process, which the wine server ends within moments).
  [ "$sig" = KILL ] || ! ls | grep -q partial || fail "SIG$sig after ${delay}s: a partial file was left: $(ls | grep partial)"
  rm -f ./*.partial-*
  for _ in $(seq 100); do
    left=$(find "$drive" -iname 'dravel-tool-*.dll' 2>/dev/null)
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "SIG$sig after ${delay}s: copies of the DLL were left: $left"
done

[ "$failed" = 0 ] && echo "OK: dravel.exe agrees with the native tool"
exit "$failed"
