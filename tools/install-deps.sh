#!/bin/sh
# Installs, in one round, the Debian packages that the commands or package
# groups named need and that are missing:
#   install-deps.sh NAME...
# As root with apt-get (after `apt-get update`, adding the i386 architecture
# when an i386 package is wanted); otherwise it prints the one command to run
# (with sudo where this user may use it, else su) and fails.
set -eu

# Package groups, and the commands as unions of them. make and cmake come
# with every command: ./run calls make, make calls cmake.
group() {
  case $1 in
    base) echo make cmake ninja-build ;;
    tool) echo g++ libpng-dev ;;
    # xmllint reads the Kdenlive description as Kdenlive's XML parser would;
    # groff renders the man page for its test.
    tests) echo libgtest-dev libmpfr-dev libxml2-utils groff-base ;;
    win32) echo g++-mingw-w64-i686-posix ;;
    wine) echo wine wine32:i386 ;;
    valgrind) echo valgrind ;;
    bench-libs) echo libbenchmark-dev libzimg-dev libswscale-dev ffmpeg libmpfr-dev frei0r-plugins-dev ;;
    clang) echo clang libclang-rt-14-dev libpng-dev ;;
    # The frei0r filter's header, and the hosts its tests run it in
    # (GStreamer's frei0r element is in plugins-bad, rawvideoparse in -base).
    frei0r) echo frei0r-plugins-dev ffmpeg melt gstreamer1.0-tools gstreamer1.0-plugins-base \
                 gstreamer1.0-plugins-bad ;;
    # Commands.
    demo) group base; group tool ;;
    native | install) group base; group tool; group tests; group frei0r ;;
    dll) group base; group win32 ;;
    test-win32) group native; group win32; group wine ;;
    test-valgrind) group native; group valgrind ;;
    test) group native; group win32; group wine; group valgrind ;;
    bench) group base; group tool; group win32; group wine; group bench-libs ;;
    fuzz) group base; group clang ;;
    *) echo "install-deps.sh: no package group '$1'" >&2; return 1 ;;
  esac
}

wanted=
for name in "$@"; do
  wanted="$wanted $(group "$name")"
done

missing=
need_i386=no
for pkg in $wanted; do
  case " $missing " in *" $pkg "*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] && continue
  missing="${missing:+$missing }$pkg"
  case $pkg in *:i386) need_i386=yes ;; esac
done
[ -n "$missing" ] || exit 0

steps=
if [ $need_i386 = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  steps="dpkg --add-architecture i386"
fi
# In the command itself, so that it also holds pasted into a root shell:
# debconf asks nothing and complains of no terminal.
steps="${steps:+$steps && }apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing"

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: $missing"
  sh -c "$steps"
  exit 0
fi

# sudo only where it would let this user in: without a password, or through
# the group Debian's sudoers names. Otherwise the root password, through su.
sudo_ok=no
if command -v sudo >/dev/null 2>&1; then
  if sudo -n true 2>/dev/null; then
    sudo_ok=yes
  else
    for g in $(id -Gn); do
      case $g in sudo | admin | wheel) sudo_ok=yes ;; esac
    done
  fi
fi
echo "Missing packages: $missing" >&2
echo "Install them with this command, then run this again:" >&2
if [ $sudo_ok = yes ]; then
  printf '  %s\n' "sudo sh -c '$steps'" >&2
else
  printf '  %s\n' "su -c '$steps'" >&2
fi
exit 1
