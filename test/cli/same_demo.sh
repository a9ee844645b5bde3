#!/usr/bin/env bash
# The native tool and dravel.exe under wine write the same demo clip:
#   same_demo.sh NATIVE_DRAVEL WINDOWS_DRAVEL_EXE
set -eu
native=$1 windows=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-demo.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$native" demo -q --frames 4 --out "$dir/native" >/dev/null
wine "$windows" demo -q --frames 4 --out "$dir/windows" >/dev/null
if cmp "$dir/native/demo.y4m" "$dir/windows/demo.y4m"; then
  echo "OK: both builds wrote $(stat -c %s "$dir/native/demo.y4m") identical bytes"
else
  echo "FAIL: the native and the Windows demo clips differ"
  exit 1
fi
