#!/usr/bin/env bash
# Checks the built plug-in library as a loader sees it:
#   check-exports.sh dll|so LIBRARY OBJECT...
# - it exports GetFilterTable alone (on Windows at ordinal 1, undecorated);
# - the DLL imports nothing but system DLLs;
# - none of our objects carries a load-time initialiser (.ctors/.init_array),
#   and the library has no _GLOBAL__sub_I_ symbol.
set -u
kind=$1 lib=$2
shift 2
fail=0
complain() { echo "FAIL: $*"; fail=1; }

if [ "$kind" = dll ]; then
  objdump=i686-w64-mingw32-objdump
  nm=i686-w64-mingw32-nm
  dump=$("$objdump" -p "$lib") || { echo "FAIL: cannot read $lib"; exit 1; }

  # The name table lists every named export; the address table every ordinal.
  names=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          grep -E '^[[:space:]]+\[' | awk '{print $NF}')
  [ "$names" = GetFilterTable ] || complain "named exports are '$(echo $names)', not GetFilterTable alone"
  base=$(printf '%s\n' "$dump" | awk '/^Ordinal Base/ {print $3; exit}')
  [ "$base" = 1 ] || complain "ordinal base is '$base', not 1"
  count=$(printf '%s\n' "$dump" | awk '/Export Address Table/ && NF == 4 {print $4; exit}')
  [ $((16#${count:-0})) -eq 1 ] || complain "export address table has '$count' entries, not 1"
  ordinal=$(printf '%s\n' "$dump" | sed -n '/^Export Address Table/,/^$/p' |
            grep -oE '\+base\[ *[0-9]+\]' | grep -oE '[0-9]+')
  [ "$ordinal" = 1 ] || complain "GetFilterTable is at ordinal '$ordinal', not 1"

  allowed='^(kernel32|msvcrt|ntdll|user32|advapi32)\.dll$'
  imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print $3}')
  [ -n "$imports" ] || complain "no import table found"
  for dll in $imports; do
    echo "$dll" | tr 'A-Z' 'a-z' | grep -qE "$allowed" || complain "imports $dll, not a system DLL"
  done
  ctors='\.ctors'
else
  objdump=objdump
  nm=nm
  exports=$("$nm" -D --defined-only "$lib" | awk '{print $NF}' | sort -u)
  [ "$exports" = GetFilterTable ] || complain "exports are '$(echo $exports)', not GetFilterTable alone"
  ctors='\.(init_array|ctors)'
fi

[ $# -gt 0 ] || complain "no object files given"
for obj in "$@"; do
  headers=$("$objdump" -h "$obj") || { complain "cannot read $obj"; continue; }
  if printf '%s\n' "$headers" | grep -qE "$ctors"; then
    complain "$(basename "$obj") has a load-time initialiser section"
  fi
done
if "$nm" "$lib" 2>/dev/null | grep -q '_GLOBAL__sub_I_'; then
  complain "$lib runs initialisers of its own: $("$nm" "$lib" | grep _GLOBAL__sub_I_ | head -3)"
fi

[ $fail -eq 0 ] && echo "OK: $lib exports GetFilterTable alone and runs nothing at load"
exit $fail
