#!/usr/bin/env bash
# Voice clean-up benchmark (run by hand): real-time factor of the noise
# suppression and polish stages on 10 minutes of generated stereo audio,
# against ffmpeg's own afftdn denoiser, and the noise reduction each achieves
# on a tone-in-noise clip.
#   bench/enhance.sh [build-dir]
set -euo pipefail
build=${1:-build}
invoke="$(cd "$build" && pwd)/morvela-invoke"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" TMPDIR="$work"
mkdir -p "$work/data" "$work/cache"

ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=600" \
  -f lavfi -i "anoisesrc=color=white:amplitude=0.05:sample_rate=48000:duration=600:seed=1" \
  -filter_complex "[0:a]volume=0.3[t];[t][1:a]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c0" -c:a pcm_s16le "$work/long.wav"

secs() { local s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc -l; }
t_supp=$(secs "$invoke" enhance_audio "{\"path\":\"$work/long.wav\",\"cleanup\":{\"enhance\":true,\"strength\":\"medium\"}}")
t_pol=$(secs "$invoke" enhance_audio "{\"path\":\"$work/long.wav\",\"cleanup\":{\"enhance\":false,\"strength\":\"medium\",\"hum\":\"50\",\"boost\":true,\"loudness\":true}}")
t_afftdn=$(secs ffmpeg -hide_banner -loglevel error -y -i "$work/long.wav" -af "aresample=48000,afftdn=nr=24:nf=-25:tn=1" -c:a flac "$work/afftdn.flac")
printf 'suppression: %.1f s  (real-time factor %.4f)\n' "$t_supp" "$(echo "$t_supp/600" | bc -l)"
printf 'polish:      %.1f s  (real-time factor %.4f)\n' "$t_pol" "$(echo "$t_pol/600" | bc -l)"
printf 'afftdn:      %.1f s  (real-time factor %.4f)\n' "$t_afftdn" "$(echo "$t_afftdn/600" | bc -l)"
printf 'suppression / afftdn time: %.2f\n' "$(echo "$t_supp/$t_afftdn" | bc -l)"

# Noise reduction on the first 20 s: noise level above 2 kHz (the tone sits at 440 Hz).
ffmpeg -hide_banner -loglevel error -y -i "$work/long.wav" -t 20 "$work/short.wav"
ours=$("$invoke" enhance_audio "{\"path\":\"$work/short.wav\",\"cleanup\":{\"enhance\":true,\"strength\":\"medium\"}}" 2>/dev/null | tr -d '"')
ffmpeg -hide_banner -loglevel error -y -i "$work/short.wav" -af "aresample=48000,afftdn=nr=24:nf=-25:tn=1" "$work/short_afftdn.wav"
level() { ffmpeg -hide_banner -nostats -i "$1" -ss 2 -af "highpass=f=2000,highpass=f=2000,astats=metadata=0:measure_overall=RMS_level" -f null - 2>&1 | awk '/Overall/{o=1} o && /RMS level dB/{print $NF; exit}'; }
in=$(level "$work/short.wav"); a=$(level "$ours"); b=$(level "$work/short_afftdn.wav")
printf 'noise reduction: ours %.1f dB, afftdn %.1f dB\n' "$(echo "$in - $a" | bc -l)" "$(echo "$in - $b" | bc -l)"
