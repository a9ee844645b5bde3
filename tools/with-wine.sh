#!/usr/bin/env bash
# Runs a command (typically ctest) with a fresh, private wine prefix whose
# server is started first with no inherited stdio: otherwise wine's
# background services hold the test runner's pipes open and every test waits.
set -eu
prefix=$(mktemp -d "${TMPDIR:-/tmp}/dravel-wine.XXXXXX")
# No crash debugger: a program that crashes ends at once with its exception
# as its status (winedbg would hold the test runner's pipes for minutes).
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
"$@"
