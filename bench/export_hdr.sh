#!/usr/bin/env bash
# Export cost of phone HDR video (run by hand): the same 1080p clip as an SDR
# source (8-bit HEVC, BT.709) and as HDR sources (10-bit HEVC in BT.2020 with
# the HLG and PQ transfers), each exported to MP4 with a caption band through
# the export commands; prints the median wall and processor time of each and
# the HDR ÷ SDR ratios; and the same HDR sources through ffmpeg's own
# tone-mapping chain (zscale and tonemap as its documentation gives them,
# hable) with the export's encoder settings and no captions, as the
# reference of what tone mapping costs.
#   bench/export_hdr.sh [build-dir] [SECONDS=10] [RUNS=3]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
runs=${3:-3}
invoke="$(cd "$build" && pwd)/morvela-invoke"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/data" "$work/cache"

source="testsrc2=size=1920x1080:rate=30:duration=$seconds"
hevc=(-c:v libx265 -preset ultrafast -x265-params log-level=error)
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$source" -f lavfi -i "sine=duration=$seconds" "${hevc[@]}" \
  -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:a aac "$work/sdr.mp4"
for t in arib-std-b67 smpte2084; do
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "$source" -f lavfi -i "sine=duration=$seconds" "${hevc[@]}" \
    -pix_fmt yuv420p10le -colorspace bt2020nc -color_primaries bt2020 -color_trc $t -c:a aac "$work/$t.mp4"
done

# One caption batch: every frame blank (record kind 0 and its count).
frames=$((seconds * 30))
printf "\\x00\\x$(printf %02x $((frames & 255)))\\x$(printf %02x $((frames >> 8 & 255)))\\x00\\x00" >"$work/blank.bin"

# One export of a source (sdr, arib-std-b67 or smpte2084); fails the bench
# when the export fails.
cat >"$work/one.sh" <<'SH'
set -euo pipefail
cat >"$work/script.jsonl" <<JSON
{"cmd":"export_stream_start","id":"job","args":{"videoPath":"$work/$1.mp4","outputPath":"$work/out.mp4","fps":30,"band":[0,680,1920,400]}}
{"cmd":"export_stream_frames","body_file":"$work/blank.bin","headers":{"x-job":"\$job"}}
{"cmd":"export_stream_finish","id":"fin","args":{"job":"\$job"}}
JSON
"$invoke" --script "$work/script.jsonl" 2>/dev/null | grep -q '"id":"fin","cmd":"export_stream_finish","ok"' || {
  echo "the export of $1 failed" >&2
  exit 1
}
SH
# ffmpeg's own chain over an HDR source, without captions.
cat >"$work/ffmpeg.sh" <<'SH'
set -euo pipefail
ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/$1.mp4" \
  -vf zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p \
  -c:v libx264 -preset medium -crf 23 -c:a copy "$work/ref.mp4"
SH
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A wall cpu
kinds=(sdr arib-std-b67 smpte2084 ffmpeg-arib-std-b67 ffmpeg-smpte2084)
for kind in "${kinds[@]}"; do : >"$work/$kind.wall"; : >"$work/$kind.cpu"; done
# Alternated, so a change in the machine's load falls on every kind alike.
for ((r = 0; r < runs; r++)); do
  for kind in "${kinds[@]}"; do
    script=one.sh source_kind=$kind
    [[ $kind == ffmpeg-* ]] && script=ffmpeg.sh source_kind=${kind#ffmpeg-}
    # Wall time, and the processor time of the harness and the ffmpeg it waited for.
    TIMEFORMAT='%R %U %S'
    { time work="$work" invoke="$invoke" bash "$work/$script" $source_kind 2>"$work/err" || { cat "$work/err" >&2; exit 1; }; } 2>"$work/time"
    read -r e u s <"$work/time"
    echo "$e" >>"$work/$kind.wall"
    echo "$u + $s" | bc -l >>"$work/$kind.cpu"
  done
done
for kind in "${kinds[@]}"; do
  wall[$kind]=$(median <"$work/$kind.wall")
  cpu[$kind]=$(median <"$work/$kind.cpu")
  printf '%-20s wall %6.2f s  processor %6.2f s\n' "$kind" "${wall[$kind]}" "${cpu[$kind]}"
done
for kind in arib-std-b67 smpte2084; do
  printf '%s ÷ SDR: wall %.3f, processor %.3f\n' "$kind" "$(echo "${wall[$kind]}/${wall[sdr]}" | bc -l)" \
    "$(echo "${cpu[$kind]}/${cpu[sdr]}" | bc -l)"
done
for kind in arib-std-b67 smpte2084; do
  printf '%s ÷ ffmpeg'"'"'s own chain: wall %.3f, processor %.3f\n' "$kind" \
    "$(echo "${wall[$kind]}/${wall[ffmpeg-$kind]}" | bc -l)" "$(echo "${cpu[$kind]}/${cpu[ffmpeg-$kind]}" | bc -l)"
done
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
