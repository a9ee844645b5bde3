#!/usr/bin/env bash
# The cores know no host: every quoted include in keyframes/ and resample/
# names a header of the cores themselves, never one of plugin/, host/, formats/, cli/
# or a front end.
#   check-core-includes.sh SOURCE_DIR
set -u
root=$1
fail=0
checked=0
while IFS= read -r -d '' file; do
  checked=$((checked + 1))
  while IFS= read -r line; do
    header=$(printf '%s\n' "$line" | sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/')
    case "$header" in
      keyframes/*|resample/*) ;;
      *) echo "FAIL: ${line%%:*} includes \"$header\", which is not a core header"; fail=1 ;;
    esac
  done < <(grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find "$root/keyframes" "$root/resample" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

[ "$checked" -gt 0 ] || { echo "FAIL: no core sources found under $root"; exit 1; }
[ $fail -eq 0 ] && echo "OK: $checked core files include nothing but the cores"
exit $fail
