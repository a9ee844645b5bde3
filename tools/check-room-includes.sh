#!/usr/bin/env bash
# The rooms above the cores include only what they may: formats/ reads the
# formats, the stand-in host's records and the one CPU detection, never a
# front end or the cores' code;
# the front ends plugin/ and frei0r/ never include the tool or each other,
# and frei0r/ compiles no source of another room into itself.
#   check-room-includes.sh SOURCE_DIR
set -u
root=$1
fail=0
checked=0
check() {  # ROOM ALLOWED-PREFIX-REGEX
  local room=$1 allowed=$2 file line header
  while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    while IFS= read -r line; do
      header=$(printf '%s\n' "$line" | sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/')
      if ! printf '%s\n' "$header" | grep -qE "^($allowed)"; then
        echo "FAIL: ${line%%:*} includes \"$header\", outside what $room/ may include"
        fail=1
      fi
    done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
  done < <(find "$root/$room" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
}
check formats 'formats/|host/|resample/cpu_levels\.h$'
check frei0r 'frei0r/|formats/|keyframes/|resample/'
check plugin 'plugin/|keyframes/|resample/'
if grep -nE '(cli|plugin)/[A-Za-z0-9_]+\.cpp' "$root/frei0r/CMakeLists.txt"; then
  echo "FAIL: frei0r/CMakeLists.txt compiles another room's sources"
  fail=1
fi
[ "$checked" -gt 0 ] || { echo "FAIL: no sources found under $root"; exit 1; }
[ $fail -eq 0 ] && echo "OK: $checked files of formats/, frei0r/ and plugin/ include only what they may"
exit $fail
