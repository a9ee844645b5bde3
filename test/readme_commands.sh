#!/usr/bin/env bash
# Runs the README's shell blocks that use only the dravel tool (and ffmpeg),
# exactly as written, in a scratch folder laid out like the source tree:
#   readme_commands.sh README.md BUILD_DIR
# There build/native is BUILD_DIR (so the sanitizer build runs its own tool),
# examples/ is the source's, out/demo.y4m is a short demo clip and in.mp4 the
# same clip encoded by ffmpeg. Each block runs twice: a command that fails
# over its own earlier output fails a user the second time too. Blocks that
# call ffmpeg are skipped when it is absent; blocks that run anything else
# (make, ./run) are not the tool's and are left to the suites themselves.
set -u
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
src=$(dirname "$readme")
dir=$(mktemp -d "${TMPDIR:-/tmp}/dravel-readme.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/build" "$dir/blocks"
ln -s "$build" "$dir/build/native"
ln -s "$src/examples" "$dir/examples"
cd "$dir"

if ! build/native/dravel demo -q --frames 24 --out out >demo.log 2>&1; then
  echo "FAIL: the demo clip could not be made"; cat demo.log; exit 1
fi
ffmpeg=no
if command -v ffmpeg >/dev/null 2>&1; then
  ffmpeg=yes
  ffmpeg -loglevel error -nostdin -i out/demo.y4m in.mp4 || { echo "FAIL: ffmpeg could not encode the clip"; exit 1; }
fi

# One file per ```sh block, named by the README line the block starts on.
awk -v dir=blocks '
  /^```sh[[:space:]]*$/ { f = sprintf("%s/%04d", dir, NR); inside = 1; next }
  /^```/ && inside      { inside = 0; close(f); next }
  inside                { print > f }
' "$readme"

# The first word of every command in a block, continuation lines joined.
commands_of() {
  sed -e '/^[[:space:]]*#/d' -e 's/[[:space:]]#.*$//' "$1" |
    awk '{ line = line $0 " " } /(\||\\|&&)[[:space:]]*$/ { next } { print line; line = "" }
         END { if (line != "") print line }' |
    tr '|;&' '\n\n\n' | awk 'NF { print $1 }'
}

status=0
ran=0
for block in blocks/*; do
  [ -e "$block" ] || break
  where="README.md line $((10#${block##*/}))"
  verdict=tool
  for word in $(commands_of "$block"); do
    case $word in
      build/native/dravel) ;;
      ffmpeg) [ $ffmpeg = yes ] || verdict="skipped: ffmpeg is not installed" ;;
      *) verdict="not the tool's (runs $word)"; break ;;
    esac
  done
  if [ "$verdict" != tool ]; then
    echo "$where: $verdict"
    continue
  fi
  for pass in first second; do
    if ! timeout 300 bash -e -o pipefail "$block" </dev/null >"$block.log" 2>&1; then
      echo "FAIL: $where, on the $pass run:"
      sed 's/^/    /' "$block"
      tail -20 "$block.log"
      status=1
      continue 2
    fi
  done
  echo "ok: $where"
  ran=$((ran + 1))
done
if [ $ran -eq 0 ] && [ $status -eq 0 ]; then
  echo "FAIL: no block of $readme ran"; status=1
fi
exit $status
