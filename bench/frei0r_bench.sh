#!/usr/bin/env bash
# The frei0r filter in ffmpeg beside ffmpeg's own crop and Lanczos scale of
# the same clip back to the frame's size, in RGBA, pinned to one core and
# to four:
#   frei0r_bench.sh FREI0R_DIR WORKDIR [FRAMES] [ROUNDS] [ONE_CORE] [FOUR_CORES]
# FREI0R_DIR holds the built dravel.so. The cores are taskset lists; by
# default the last one and the last four this process may use. Each round
# runs every command once on each set of cores, in turn, so that a change
# in the machine's load falls on all of them alike; a command's time is its
# best round, and each ratio is also given as its range over the rounds.
# "source" is the clip read and passed on with no filter, ffmpeg's start
# included: what both of the others pay too. Without four cores to run on
# the four-core row is left out. The clip is ten frames of ffmpeg's
# testsrc2, made once in WORKDIR and read again and again.
set -eu
frei0r_dir=$1 dir=$2 frames=${3:-120} rounds=${4:-5}
mkdir -p "$dir"

# The cores this process may use, one a line, from a list such as 0-3,8.
allowed_cores() {
  local list part
  list=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
  IFS=, read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
mapfile -t cores < <(allowed_cores)
one=${5:-${cores[-1]}}
sets=(one)
if [[ -n ${6:-} ]] || ((${#cores[@]} >= 4)); then
  four=${6:-$(IFS=,; echo "${cores[*]: -4}")}
  sets+=(four)
fi

clip=$dir/testsrc2-1080p-rgba-10.raw
if [[ ! -s $clip ]]; then
  ffmpeg -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 10 \
    -pix_fmt rgba -f rawvideo "$clip.part"
  mv "$clip.part" "$clip"
fi

# Margins top 0.1, bottom 0.05, left 0.1, right 0.05 of the frame: the clip
# is 1632 x 918 from (192, 108) in whole pixels, which ffmpeg's crop takes
# as they are.
filters=(
  "format=rgba"
  "format=rgba,frei0r=filter_name=dravel:filter_params=0.1|0.05|0.1|0.05"
  "format=rgba,crop=1632:918:192:108,scale=1920:1080:flags=lanczos,format=rgba"
)
names=(source frei0r ffmpeg)

# Microseconds of one run on the cores `$1` with filter `$2`.
micros() {
  local start end
  start=${EPOCHREALTIME/./}
  FREI0R_PATH=$frei0r_dir taskset -c "$1" ffmpeg -loglevel error -nostdin -f rawvideo -pix_fmt rgba \
    -s 1920x1080 -r 25 -stream_loop -1 -i "$clip" -frames:v "$frames" -vf "$2" -f null - ||
    { echo "frei0r_bench.sh: failed on cores $1: $2" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

declare -A best lo hi
for ((r = 0; r < rounds; r++)); do
  for set in "${sets[@]}"; do
    declare -A t=()
    for i in "${!filters[@]}"; do
      t[$i]=$(micros "${!set}" "${filters[$i]}")
      key=$set.$i
      if [[ -z ${best[$key]:-} ]] || ((t[$i] < best[$key])); then best[$key]=${t[$i]}; fi
    done
    # This round's ratio frei0r / ffmpeg, whole and net of the source.
    for kind in whole net; do
      if [[ $kind == whole ]]; then a=${t[1]} b=${t[2]}; else a=$((t[1] - t[0])) b=$((t[2] - t[0])); fi
      q=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')
      key=$set.$kind
      if [[ -z ${lo[$key]:-} ]] || awk -v a="$q" -v b="${lo[$key]}" 'BEGIN { exit !(a < b) }'; then lo[$key]=$q; fi
      if [[ -z ${hi[$key]:-} ]] || awk -v a="$q" -v b="${hi[$key]}" 'BEGIN { exit !(a > b) }'; then hi[$key]=$q; fi
    done
  done
done

ms() { awk -v us="$1" -v n="$frames" 'BEGIN { printf "%.2f", us / 1000 / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "frei0r filter in ffmpeg: ${frames} frames of 1920x1080 RGBA, a 1632x918 clip scaled back," \
  "best of ${rounds} paired rounds, ms per frame"
row='%-6s %-12s %8s %8s %8s %14s %12s %6s %12s\n'
printf "$row" cores taskset source frei0r ffmpeg frei0r/ffmpeg "(rounds)" net "(rounds)"
for set in "${sets[@]}"; do
  s=${best[$set.0]} f=${best[$set.1]} g=${best[$set.2]}
  printf "$row" "$([[ $set == one ]] && echo 1 || echo 4)" "${!set}" "$(ms "$s")" "$(ms "$f")" "$(ms "$g")" \
    "$(ratio "$f" "$g")" "${lo[$set.whole]}-${hi[$set.whole]}" "$(ratio $((f - s)) $((g - s)))" \
    "${lo[$set.net]}-${hi[$set.net]}"
done
if ((${#sets[@]} > 1)); then
  echo "4 cores against 1: frei0r $(ratio "${best[one.1]}" "${best[four.1]}")x," \
    "ffmpeg $(ratio "${best[one.2]}" "${best[four.2]}")x;" \
    "net of the source: frei0r $(ratio $((best[one.1] - best[one.0])) $((best[four.1] - best[four.0])))x"
else
  echo "(fewer than four cores to run on: no four-core row)"
fi
echo "(frei0r/ffmpeg below 1: the filter is faster; net: the source's time taken off both;" \
  "(rounds): the range of the rounds' own ratios)"
