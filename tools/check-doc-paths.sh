#!/usr/bin/env bash
# Every path a page names in backticks is there in the tree: a path with a
# slash, such as `cli/main.cpp` or `resample/x86/rows_*.cpp` (a pattern must
# match a file). Placeholders such as `test/<folder>/` are passed over.
#   check-doc-paths.sh SOURCE_DIR PAGE
set -u
root=$1 page=$2
[ -f "$page" ] || { echo "FAIL: no page $page"; exit 1; }
shopt -s nullglob
fail=0 checked=0
while IFS= read -r path; do
  case "$path" in *'<'*|*'::'*|*' '*) continue ;; esac
  checked=$((checked + 1))
  matches=("$root"/$path)
  if [ ${#matches[@]} -eq 0 ] || [ ! -e "${matches[0]}" ]; then
    echo "FAIL: $page names $path, which is not in the tree"
    fail=1
  fi
done < <(grep -oE '`[^`]*/[^`]*`' "$page" | tr -d '`' | sort -u)

[ "$checked" -gt 0 ] || { echo "FAIL: $page names no path"; exit 1; }
[ $fail -eq 0 ] && echo "OK: the $checked paths $page names are in the tree"
exit $fail
