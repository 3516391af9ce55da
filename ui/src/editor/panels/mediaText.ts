// The Media panel's small texts: the file's meta line, the elapsed counter
// and whether a cloud engine still lacks its key.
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

/** A cloud engine without a usable key. */
export function keyMissing(source: string, transcribeKey: string): boolean {
  return source !== "whisper" && transcribeKey.trim() === "";
}

/** The folder of a path, or "" for a bare name. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : "";
}

/** The last component of a path split at a slash or a backslash. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}
