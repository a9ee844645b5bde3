#!/usr/bin/env bash
# The man page renders without a warning, and it and the bash completion
# know every command and option the tool's own help lists; the completion
# offers what the cases below expect.
#   docs_test.sh SOURCE_DIR DRAVEL
set -u
src=$(cd "$1" && pwd) tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
page=$src/docs/dravel.1 completion=$src/docs/dravel-completion.bash
failed=0
fail() { echo "FAIL: $*"; failed=1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed on $page"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l warns: $warnings"
fi

# The words completion offers for the command line "$@", the last word the
# one being completed, run in a folder of two files and two folders.
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-docs.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/clips" "$dir/out dir"
touch "$dir/in.y4m" "$dir/in.keys"
offered() {
  (cd "$dir" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _dravel; [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    bash "$completion" "$@")
}
expect() {
  local want=$1; shift
  local got; got=$(offered "$@")
  [ "$got" = "$want" ] || fail "completing '$*': offered '$got', not '$want'"
}
expect "demo " dravel d
expect "--aspect " dravel process --keys in.keys --as
expect "1 2 3 4 " dravel process --aspect ""
expect "444 " dravel process --chroma ""
expect "1280x720 " dravel preview --size 12
expect "in.keys in.y4m " dravel process --keys in.
expect "clips out dir " dravel demo --out ""
expect "" dravel preview --frame ""
expect "" dravel demo ""
# An option given already is not offered again.
case " $(offered dravel process --keys in.keys --) " in
  *" --keys "*) fail "--keys offered a second time" ;;
  *" --block "*) ;;
  *) fail "process options not offered after --keys" ;;
esac

# Every command and option of the help, in the page and in the completion.
commands=$("$tool" --help | awk '/^  [a-z]+ / { print $1 }')
[ -n "$commands" ] || fail "no commands found in dravel --help"
for command in $commands; do
  grep -q "^\.B $command\$" "$page" || fail "the man page has no entry for $command"
  expect "$command " dravel "$command"
  options=$("$tool" "$command" --help | awk '/^  -/ { print $1 }')
  [ -n "$options" ] || fail "no options found in dravel $command --help"
  all=" $(offered dravel "$command" -) "
  for option in $options; do
    sed 's/\\-/-/g' "$page" | grep -q -- "$option\b" || fail "the man page does not name $option ($command)"
    case $all in *" $option "*) ;; *) fail "completion does not offer $option for $command" ;; esac
  done
done

[ $failed -eq 0 ] && echo "OK: the man page and the completion match the tool"
exit $failed
