// Reading what an export wrote, with the real ffprobe and ffmpeg: streams,
// decoded frames, sound, and pictures saved by the window.
import { spawnSync } from "node:child_process";

function tool(name, args, what) {
  const r = spawnSync(name, args, { maxBuffer: 256 << 20, timeout: 120000 });
  if (r.status !== 0) throw new Error(`${what} failed: ${r.error ?? r.stderr}`);
  return r.stdout;
}

/** ffprobe's streams and format, frames counted. */
export function probeFile(file) {
  const args = ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", "-count_frames", file];
  return JSON.parse(tool("ffprobe", args, `ffprobe of ${file}`).toString("utf8"));
}

/** Frame `n` decoded as RGBA (with `codec` as the decoder when given, scaled to w × h when given). */
export function frameRgba(file, n, codec, w, h) {
  const args = ["-v", "error"];
  if (codec) args.push("-c:v", codec);
  const scale = w && h ? `,scale=${w}:${h}` : "";
  args.push(
    "-i",
    file,
    "-vf",
    `select=eq(n\\,${n})${scale}`,
    "-frames:v",
    "1",
    "-f",
    "rawvideo",
    "-pix_fmt",
    "rgba",
    "-",
  );
  return tool("ffmpeg", args, `decoding frame ${n} of ${file}`);
}

/** A PNG as { width, height, data } with RGBA data. */
export function decodePng(file) {
  const probe = JSON.parse(
    tool("ffprobe", ["-v", "error", "-print_format", "json", "-show_streams", file], `ffprobe of ${file}`).toString(
      "utf8",
    ),
  );
  const { width, height } = probe.streams[0];
  const data = tool(
    "ffmpeg",
    ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
    `decoding ${file}`,
  );
  return { width, height, data };
}

/** The bounding box of pixels where `test(i)` holds, over a w × h RGBA frame. */
export function boxOf(w, h, test) {
  let x0 = w,
    y0 = h,
    x1 = -1,
    y1 = -1;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (!test((y * w + x) * 4)) continue;
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
    }
  }
  return x1 < 0 ? null : { x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1 };
}

/** `seconds` of the file's sound from `start`, as 16 kHz mono samples in [-1, 1]. */
export function pcmOf(file, start, seconds) {
  const raw = tool(
    "ffmpeg",
    [
      "-v",
      "error",
      "-ss",
      String(start),
      "-t",
      String(seconds),
      "-i",
      file,
      "-vn",
      "-ac",
      "1",
      "-ar",
      "16000",
      "-f",
      "f32le",
      "-",
    ],
    `the sound of ${file}`,
  );
  return new Float32Array(raw.buffer, raw.byteOffset, Math.floor(raw.length / 4));
}

/** The amplitude of the `hz` component of `samples` (a full-scale sine gives about 1). */
export function goertzel(samples, rate, hz) {
  const k = (2 * Math.PI * hz) / rate;
  const c = 2 * Math.cos(k);
  let s1 = 0,
    s2 = 0;
  for (const x of samples) {
    const s = x + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return samples.length ? (2 * Math.sqrt(Math.max(0, power))) / samples.length : 0;
}
