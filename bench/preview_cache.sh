#!/usr/bin/env bash
# What the preview's cache costs (run by hand): for each media file, the time
# prepare_preview takes from a cold cache to the file the preview plays (the
# seekable copy of a recording written to a pipe, the tone-mapped proxy of an
# HDR clip, the Matroska copy or proxy of a full-range one), and, where a
# better file follows (its answer names `next`), the time to that one too; the
# time it answers once they are made; and the disk they take. The window asks
# as soon as the dropped file is in the editor; until it answers, the preview
# plays the original.
#   bench/preview_cache.sh [build-dir] MEDIA_FILE...
# Without files, it generates into $TMPDIR/morvela-bench-preview (several
# minutes, kept for the next run): one hour of a piped 320x180 VP8/Opus WebM,
# some 1 GB of a piped 1280x720 one (15 minutes), one hour of a piped
# 1920x1080 full-range VP8/Opus WebM at 2.5 Mbit/s (as Chromium records), and
# one minute of 3840x2160 10-bit HLG HEVC.
set -euo pipefail
build=${1:-build}
shift || true
invoke="$(cd "$build" && pwd)/morvela-invoke"
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  dir="${TMPDIR:-/tmp}/morvela-bench-preview"
  mkdir -p "$dir"
  gen() { ffmpeg -hide_banner -loglevel error -nostdin "$@"; }
  vp8=(-c:v libvpx -deadline realtime -cpu-used 8 -threads 1 -c:a libopus -f webm pipe:1)
  [ -s "$dir/hour.webm" ] || gen -f lavfi -i testsrc2=s=320x180:r=30:d=3600 -f lavfi -i sine=d=3600 \
    -b:v 200k "${vp8[@]}" >"$dir/hour.webm"
  if [ ! -s "$dir/1gb.webm" ]; then
    gen -f lavfi -i testsrc2=s=1280x720:r=30:d=300 -f lavfi -i sine=d=300 -b:v 28M -minrate 28M -maxrate 28M \
      "${vp8[@]}" >"$dir/part.webm"
    gen -stream_loop 2 -i "$dir/part.webm" -c copy -f webm pipe:1 >"$dir/1gb.webm"
    rm "$dir/part.webm"
  fi
  if [ ! -s "$dir/hour_1080_full.webm" ]; then
    gen -f lavfi -i testsrc2=s=1920x1080:r=30:d=120 -f lavfi -i sine=d=120:r=48000 \
      -vf scale=out_range=pc:out_color_matrix=bt709,format=yuv420p -c:v libvpx -deadline realtime -cpu-used 8 \
      -threads 4 -b:v 2500k -color_range pc -colorspace bt709 -color_primaries bt709 -color_trc iec61966-2-1 \
      -c:a libopus -f webm pipe:1 >"$dir/part.webm"
    gen -stream_loop 29 -i "$dir/part.webm" -c copy -f webm pipe:1 >"$dir/hour_1080_full.webm"
    rm "$dir/part.webm"
  fi
  [ -s "$dir/uhd_hlg.mp4" ] || gen -y -f lavfi -i testsrc2=s=3840x2160:r=30:d=60 -f lavfi -i sine=d=60 \
    -vf format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le \
    -color_trc arib-std-b67 -color_primaries bt2020 -colorspace bt2020nc -c:a aac "$dir/uhd_hlg.mp4"
  files=("$dir/hour.webm" "$dir/1gb.webm" "$dir/hour_1080_full.webm" "$dir/uhd_hlg.mp4")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
now() { date +%s.%N; }
field() { /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)[sys.argv[1]] or "")' "$1"; }
for f in "${files[@]}"; do
  sync
  t0=$(now)
  answer=$("$invoke" prepare_preview "{\"path\":\"$f\"}")
  t1=$(now)
  answers=$answer
  made=$(printf '%s' "$answer" | field path)
  next=$(printf '%s' "$answer" | field next)
  size=$([ -n "$made" ] && stat -c %s "$made" || echo 0)
  t2=$t1
  while [ -n "$next" ]; do
    answer=$("$invoke" prepare_preview "{\"path\":\"$f\",\"kind\":\"$next\"}")
    t2=$(now)
    answers="$answers $answer"
    made=$(printf '%s' "$answer" | field path)
    next=$(printf '%s' "$answer" | field next)
    size=$((size + $([ -n "$made" ] && stat -c %s "$made" || echo 0)))
  done
  t3=$(now)
  "$invoke" prepare_preview "{\"path\":\"$f\"}" >/dev/null
  t4=$(now)
  printf '%s (%d MB): %s\n  first file in %.2f s, last in %.2f s, answered again in %.3f s, %d MB on disk\n' \
    "$(basename "$f")" $(($(stat -c %s "$f") >> 20)) "$answers" "$(echo "$t1 - $t0" | bc)" \
    "$(echo "$t2 - $t0" | bc)" "$(echo "$t4 - $t3" | bc)" $((size >> 20))
done
