#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `make install` does, and
# runs what was installed from there: the tool (which must find its plug-in
# library in the prefix) and the frei0r filter in ffmpeg.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-install.XXXXXX")
trap 'rm -rf "$dir"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
run() {  # every command with a deadline, its output kept for the message
  if ! timeout 300 "$@" >"$dir/log" 2>&1; then
    fail "$*"; tail -20 "$dir/log"; return 1
  fi
}

# Every file where its users look, below ROOT.
check_layout() {
  local root=$1 f
  for f in bin/dravel lib/dravel/libdravel.so lib/frei0r-1/dravel.so share/doc/dravel/README.md \
           share/doc/dravel/examples/zoom.keys; do
    [ -f "$root/$f" ] || fail "$root/$f was not installed"
  done
  [ -x "$root/bin/dravel" ] || fail "$root/bin/dravel is not executable"
  # Installed as a package's are, without the build's debugging sections.
  for f in bin/dravel lib/dravel/libdravel.so lib/frei0r-1/dravel.so; do
    [ -f "$root/$f" ] || continue
    if readelf -S "$root/$f" | grep -q '\.debug_'; then
      fail "$root/$f was installed with its debugging sections"
    fi
  done
  # What the tree has of the editors' descriptions, the man page and the completion.
  for f in "$src"/frei0r/kdenlive/*.xml; do
    [ -e "$f" ] || continue
    [ -f "$root/share/kdenlive/effects/${f##*/}" ] || fail "${f##*/} not in share/kdenlive/effects"
  done
  if [ -d "$src/frei0r/shotcut" ]; then
    (cd "$src/frei0r/shotcut" && find . -type f) | while read -r f; do
      [ -f "$root/share/shotcut/qml/filters/dravel/$f" ] || echo "$f"
    done >"$dir/missing"
    [ -s "$dir/missing" ] && fail "not in share/shotcut/qml/filters/dravel: $(cat "$dir/missing")"
  fi
  if [ -f "$src/docs/dravel.1" ]; then
    [ -f "$root/share/man/man1/dravel.1" ] || fail "the man page was not installed"
  fi
  if [ -f "$src/docs/dravel-completion.bash" ]; then
    [ -f "$root/share/bash-completion/completions/dravel" ] || fail "the completion was not installed"
  fi
}

# Each install is of the default component, all that `make install`
# installs, so that its manifest is not the one a `sudo make install` in
# the same build leaves behind as root's.

# Staged as a package build does: DESTDIR before the prefix, nothing outside it.
run env DESTDIR="$dir/stage" cmake --install "$build" --component Unspecified --strip \
  --prefix /opt/dravel-install-test &&
  check_layout "$dir/stage/opt/dravel-install-test"
[ -e /opt/dravel-install-test ] && fail "DESTDIR was not honoured: /opt/dravel-install-test exists"

prefix=$dir/prefix
run cmake --install "$build" --component Unspecified --strip --prefix "$prefix" && check_layout "$prefix"
[ -e "$prefix/bin/libdravel.so" ] && fail "the plug-in library was installed beside the tool"

# The installed tool: its plug-in is the prefix's, with no help from the build.
cd "$dir"
if run "$prefix/bin/dravel" demo -q --frames 2 --out "$dir/out"; then
  [ -s "$dir/out/demo.y4m" ] || fail "the installed tool wrote no demo clip"
fi

# The installed filter in ffmpeg, found through its folder alone (HOME too
# is the test's, so no ~/.frei0r-1 of the user's stands in).
if command -v ffmpeg >/dev/null 2>&1; then
  frames="-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3"
  run ffmpeg -v error $frames -f rawvideo -pix_fmt rgba "$dir/source.rgba" &&
    run env HOME="$dir" FREI0R_PATH="$prefix/lib/frei0r-1" ffmpeg -v error $frames \
      -vf "format=rgba,frei0r=filter_name=dravel:filter_params=0.1|0.1|0.1|0.1" \
      -f rawvideo -pix_fmt rgba "$dir/filtered.rgba" &&
    if [ ! -s "$dir/filtered.rgba" ] || cmp -s "$dir/source.rgba" "$dir/filtered.rgba"; then
      fail "ffmpeg's frames did not go through the installed filter"
    fi
else
  fail "ffmpeg is not installed"
fi

[ $status -eq 0 ] && echo "installed into a temporary prefix and ran the tool and the filter from it"
exit $status
