#!/bin/sh
# tools/install-deps.sh as a user without the packages sees it: the one
# command it prints, pasted as printed, must reach apt-get whole, with
# debconf told to ask nothing. dpkg, id, sudo, su and apt-get are stand-ins
# that only record what they are asked.
#   install_deps_test.sh SOURCE_DIR
set -u
unset DEBIAN_FRONTEND  # the user's shell need not set it
script=$1/tools/install-deps.sh
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-deps.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
stub() { printf '#!/bin/sh\n%s\n' "$2" > "$dir/bin/$1"; chmod +x "$dir/bin/$1"; }
stub dpkg-query 'exit 1'                      # nothing is installed
stub dpkg 'exit 0'                            # no foreign architecture yet
stub id 'case $1 in -u) echo 1000 ;; -Gn) echo "user $GROUPS_OF_USER" ;; esac'
stub sudo '[ "$1" = -n ] && exit 1; "$@"'     # a password would be asked
stub su '[ "$1" = -c ] && sh -c "$2"'
stub apt-get 'echo "apt-get $* frontend=${DEBIAN_FRONTEND:-unset}" >> "$LOG"'
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# check GROUPS WANT NAMES...: for a user in GROUPS, the printed command starts
# with WANT, and run as printed it installs $expected without questions.
check() {
  groups=$1 want=$2; shift 2
  out=$(PATH="$dir/bin:$PATH" GROUPS_OF_USER=$groups sh "$script" "$@" 2>&1) && fail "$*: status 0"
  line=$(printf '%s\n' "$out" | sed -n 's/^  //p')
  case $line in "$want "*) ;; *) fail "$* ($groups): printed '$line', not a $want command" ;; esac
  : > "$dir/log"
  (cd "$dir" && PATH="$dir/bin:$PATH" LOG="$dir/log" sh -c "$line") || fail "$*: the printed command failed"
  got=$(cat "$dir/log")
  case $got in
    *"apt-get update frontend="*"apt-get install -y --no-install-recommends "*" frontend=noninteractive") ;;
    *) fail "$* ($groups): apt-get was run as '$got'" ;;
  esac
  for pkg in $expected; do
    case " $got " in *" $pkg "*) ;; *) fail "$*: $pkg is not installed by '$got'" ;; esac
  done
}
expected="make cmake ninja-build g++ libpng-dev"
check sudo "sudo sh -c" demo
check staff "su -c" demo
expected="wine wine32:i386 valgrind"
check sudo "sudo sh -c" test

[ $failed -eq 0 ] && echo "OK: the printed install commands run as printed"
exit $failed
