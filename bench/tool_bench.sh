#!/usr/bin/env bash
# The dravel tool end to end beside ffmpeg's crop and Lanczos scale, on one
# generated 1080p clip per format, to 1280x720:
#   tool_bench.sh DRAVEL WORKDIR [FRAMES] [RUNS]
# Prints the best of RUNS wall times per frame and dravel's time over each
# ffmpeg row's (below 1 is faster). The clips are made once with ffmpeg's
# testsrc2 and kept in WORKDIR.
set -eu
dravel=$1 dir=$2 frames=${3:-60} runs=${4:-3}
mkdir -p "$dir"

# Margins top 10.25, bottom 20.5, left 30.75, right 40.1: the clip is
# 1849.15 x 1049.25 from (30.75, 10.25); ffmpeg crops the whole pixels.
keys=$dir/margins.keys
printf '0 10.25 20.5 30.75 40.1\n%d 10.25 20.5 30.75 40.1\n' $((frames - 1)) >"$keys"
vf=crop=1849:1049:30:10,scale=1280:720:flags=lanczos

# dravel's frame threads, where this build has them.
one_thread=()
has_threads=0
if "$dravel" process --help 2>/dev/null | grep -q -- --threads; then
  one_thread=(--threads 1)
  has_threads=1
fi

# Best wall time of $runs runs of the command, in seconds.
best_of() {
  local best="" t
  for ((r = 0; r < runs; r++)); do
    t=$( { TIMEFORMAT=%R; time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "failed: $*" >&2; exit 1; }
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$t
    fi
  done
  echo "$best"
}

ms() { awk -v s="$1" -v n="$frames" 'BEGIN { printf "%.2f", 1000 * s / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "dravel tool: ${frames} frames of 1920x1080 to 1280x720, best of ${runs}, ms per frame"
printf '%-12s %9s %9s %9s %9s %8s %8s\n' format dravel-1 dravel-N ffmpeg-1 ffmpeg-N d1/f1 dN/fN
for spec in 420jpeg:yuv420p 420p10:yuv420p10le 444p16:yuv444p16le; do
  name=${spec%%:*} pix=${spec#*:}
  clip=$dir/testsrc2-$name-$frames.y4m
  if [[ ! -s $clip ]]; then
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
      -pix_fmt "$pix" -strict -1 -f yuv4mpegpipe "$clip.part"
    mv "$clip.part" "$clip"
  fi
  out=$dir/out-$name.y4m
  d1=$(best_of "$dravel" process -q "${one_thread[@]}" --keys "$keys" --size 1280x720 "$clip" "$out")
  dn=""
  if ((has_threads)); then
    dn=$(best_of "$dravel" process -q --keys "$keys" --size 1280x720 "$clip" "$out")
  fi
  f1=$(best_of ffmpeg -loglevel error -y -threads 1 -filter_threads 1 -i "$clip" -vf "$vf" -strict -1 \
    -f yuv4mpegpipe "$out")
  fn=$(best_of ffmpeg -loglevel error -y -i "$clip" -vf "$vf" -strict -1 -f yuv4mpegpipe "$out")
  rm -f "$out"
  dn_ms=- dn_ratio=-
  if [[ -n $dn ]]; then
    dn_ms=$(ms "$dn") dn_ratio=$(ratio "$dn" "$fn")
  fi
  printf '%-12s %9s %9s %9s %9s %8s %8s\n' "$name" "$(ms "$d1")" "$dn_ms" "$(ms "$f1")" "$(ms "$fn")" \
    "$(ratio "$d1" "$f1")" "$dn_ratio"
done
if ((!has_threads)); then
  echo "(this dravel has no --threads: one thread only)"
fi
