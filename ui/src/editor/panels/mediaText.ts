// The Media panel's small texts: the file's meta line and the elapsed counter.
import type { MediaInfo } from "../../model/media";

/** "Audio · MP3", or "1920×1080 · 30 fps · H264" (fps without decimals, codec in capitals). */
export function mediaMetaLine(info: MediaInfo): string {
  const codec = String(info.codec ?? "").toUpperCase();
  if (info.audio_only) return `Audio · ${codec}`;
  return `${info.width}×${info.height} · ${Math.round(info.fps)} fps · ${codec}`;
}

/** "59s", "1m 0s". */
export function elapsedText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  if (whole < 60) return `${whole}s`;
  return `${Math.floor(whole / 60)}m ${whole % 60}s`;
}
