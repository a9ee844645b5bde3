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

# The same path as input and output.
exe process -q --keys bom.keys in.copy in.copy
[ "$status" = 0 ] && cmp -s native.y4m in.copy || fail "IN and OUT one path: status $status, $err"

[ "$failed" = 0 ] && echo "OK: dravel.exe agrees with the native tool"
exit "$failed"
