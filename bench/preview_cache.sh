#!/usr/bin/env bash
# What the preview's cache costs (run by hand): for each media file, the time
# prepare_preview takes from a cold cache to the file the preview plays (the
# seekable copy of a recording written to a pipe, or the tone-mapped proxy of
# an HDR clip), the time it answers once that is made, and the disk it takes.
# The window asks for it as soon as the dropped file is probed; until it
# answers, the preview plays the original.
#   bench/preview_cache.sh [build-dir] MEDIA_FILE...
# Without files, it generates into $TMPDIR/morvela-bench-preview (several
# minutes, kept for the next run): one hour of a piped 320x180 VP8/Opus WebM,
# some 1 GB of a piped 1280x720 VP8/Opus WebM (15 minutes) and one minute of
# 3840x2160 10-bit HLG HEVC.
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
  [ -s "$dir/uhd_hlg.mp4" ] || gen -y -f lavfi -i testsrc2=s=3840x2160:r=30:d=60 -f lavfi -i sine=d=60 \
    -vf format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le \
    -color_trc arib-std-b67 -color_primaries bt2020 -colorspace bt2020nc -c:a aac "$dir/uhd_hlg.mp4"
  files=("$dir/hour.webm" "$dir/1gb.webm" "$dir/uhd_hlg.mp4")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
now() { date +%s.%N; }
for f in "${files[@]}"; do
  sync
  t0=$(now)
  answer=$("$invoke" prepare_preview "{\"path\":\"$f\"}")
  t1=$(now)
  "$invoke" prepare_preview "{\"path\":\"$f\"}" >/dev/null
  t2=$(now)
  made=$(printf '%s' "$answer" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["path"] or "")')
  size=$([ -n "$made" ] && stat -c %s "$made" || echo 0)
  printf '%s (%d MB): %s\n  made in %.2f s, answered again in %.3f s, %d MB on disk\n' "$(basename "$f")" \
    $(($(stat -c %s "$f") >> 20)) "$answer" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)" $((size >> 20))
done
