#!/usr/bin/env bash
# The Windows build's sin, written out under wine, measured natively against
# MPFR:  dll_sine.sh NATIVE_SINE_CHECK WINDOWS_SINE_VALUES_EXE
set -eu
check=$1 values=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-sine.XXXXXX")
trap 'rm -rf "$dir"' EXIT
wine "$values" "$dir/sines.bin"
"$check" "$dir/sines.bin"
