#!/usr/bin/env bash
# The dravel tool end to end beside ffmpeg's crop and Lanczos scale, on one
# generated 1080p clip per format, to 1280x720:
#   tool_bench.sh DRAVEL WORKDIR [FRAMES] [RUNS]
# Each round runs every command of a format once, in turn, so that a change
# in the machine's load falls on all of them alike; a command's time is its
# best round. Prints milliseconds per frame and ratios (below 1: dravel is
# faster), then dravel with a pipe in and out beside its files, and the
# clip through the same pipes with no dravel between them. The clips are
# made once with ffmpeg's testsrc2 and kept in WORKDIR.
set -eu
dravel=$1 dir=$2 frames=${3:-120} runs=${4:-5}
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

# Wall seconds of one run of a shell command; the output is removed and the
# dirty pages written back first, so that no run pays for dropping or
# flushing the one before's.
seconds() {
  rm -f "$out"
  sync
  local t
  t=$( { TIMEFORMAT=%R; time bash -c "$1" >/dev/null 2>&1; } 2>&1 ) || { echo "failed: $1" >&2; exit 1; }
  echo "$t"
}

ms() { [[ -z $1 ]] && { echo -; return; }; awk -v s="$1" -v n="$frames" 'BEGIN { printf "%.2f", 1000 * s / n }'; }
ratio() { [[ -z $1 || -z $2 ]] && { echo -; return; }; awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

q() { printf '%q' "$1"; }

echo "dravel tool: ${frames} frames of 1920x1080 to 1280x720 on $(nproc) cores, best of ${runs} paired rounds, ms per frame"
printf '%-12s %9s %9s %9s %9s %8s %8s %8s %10s %10s %9s\n' format dravel-1 dravel-N ffmpeg-1 ffmpeg-N d1/f1 dN/fN d1/dN pipe-1 pipe-N cat-cat
for spec in 420jpeg:yuv420p 420p10:yuv420p10le 444p16:yuv444p16le; do
  name=${spec%%:*} pix=${spec#*:}
  clip=$dir/testsrc2-$name-$frames.y4m
  if [[ ! -s $clip ]]; then
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
      -pix_fmt "$pix" -strict -1 -f yuv4mpegpipe "$clip.part"
    mv "$clip.part" "$clip"
  fi
  out=$dir/out-$name.y4m
  d="$(q "$dravel") process -q --keys $(q "$keys") --size 1280x720"
  f="ffmpeg -loglevel error -y -i $(q "$clip") -vf $vf -strict -1 -f yuv4mpegpipe"
  commands=(
    "$d ${one_thread[*]} $(q "$clip") $(q "$out")"
    "$d $(q "$clip") $(q "$out")"
    "$f -threads 1 -filter_threads 1 $(q "$out")"
    "$f $(q "$out")"
    "cat $(q "$clip") | $d ${one_thread[*]} - - | cat > $(q "$out")"
    "cat $(q "$clip") | $d - - | cat > $(q "$out")"
    "cat $(q "$clip") | cat > $(q "$out")"
  )
  if ((!has_threads)); then
    commands[1]="" commands[5]=""
  fi
  best=()
  for ((r = 0; r < runs; r++)); do
    for i in "${!commands[@]}"; do
      [[ -z ${commands[$i]} ]] && continue
      t=$(seconds "${commands[$i]}")
      if [[ -z ${best[$i]:-} ]] || awk -v a="$t" -v b="${best[$i]}" 'BEGIN { exit !(a < b) }'; then
        best[$i]=$t
      fi
    done
  done
  rm -f "$out"
  printf '%-12s %9s %9s %9s %9s %8s %8s %8s %10s %10s %9s\n' "$name" "$(ms "${best[0]}")" "$(ms "${best[1]:-}")" \
    "$(ms "${best[2]}")" "$(ms "${best[3]}")" "$(ratio "${best[0]}" "${best[2]}")" \
    "$(ratio "${best[1]:-}" "${best[3]}")" "$(ratio "${best[0]}" "${best[1]:-}")" \
    "$(ms "${best[4]}")" "$(ms "${best[5]:-}")" "$(ms "${best[6]}")"
done
echo "(d1/dN: how many times faster the default threads are; pipe-1, pipe-N: dravel reading and writing"
echo " pipes, cat | cat in and out; cat-cat: the clip through those two pipes alone, what a pipe costs)"
if ((!has_threads)); then
  echo "(this dravel has no --threads: one thread only)"
fi
