// Staging media on the start card in the real window: a clip cut short (its
// index at the start, so it probes whole) is told at once with how far it
// reads, and the project can still be created from it; a healthy clip whose
// subtitle track outlasts its picture, or an MP3 whose length only its
// packets tell, is not called damaged; a WebM written to a pipe, whose header
// tells no length, is dropped, shows its own length and exports whole; a
// phone's HDR or full-range clip and an interlaced PAL DV tape show in the
// preview as their exports show them.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { boxOf, frameRgba, probeFile } from "../media.mjs";
import { childProcesses } from "../processes.mjs";
import { screensDir } from "../kit.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const CUT_SHORT = /The video could only be read up to 0:0[2-4]\.\d of 0:12\.0\. The file may be damaged\./;

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 60000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

/** The first 30 % of a 12 s clip with its index at the start. */
function makeCutShort(file) {
  const whole = `${file}.whole.mp4`;
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x240:rate=25:duration=12",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=12",
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-preset",
    "ultrafast",
    "-c:a",
    "aac",
    "-shortest",
    "-movflags",
    "+faststart",
    whole,
  ]);
  const bytes = fs.readFileSync(whole);
  fs.writeFileSync(file, bytes.subarray(0, Math.floor((bytes.length * 3) / 10)));
  fs.rmSync(whole);
}

/** 5 s of picture and sound with a subtitle that ends at 9 s. */
function makeLateSubtitle(file) {
  const cues = `${file}.srt`;
  fs.writeFileSync(cues, "1\n00:00:08,000 --> 00:00:09,000\nlate\n");
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "testsrc=size=320x240:rate=25:duration=5",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:duration=5",
    "-i",
    cues,
    "-map",
    "0:v",
    "-map",
    "1:a",
    "-map",
    "2:s",
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-preset",
    "ultrafast",
    "-c:a",
    "aac",
    "-c:s",
    "srt",
    file,
  ]);
}

/**
 * 6 s of sound whose first 2 s are quiet, as a VBR MP3 without a length
 * header: the bit rate of its start tells about 11 s.
 */
function makeMp3WithoutLength(file) {
  ffmpeg([
    "-filter_complex",
    "anullsrc=r=44100:cl=mono:d=2[q];anoisesrc=r=44100:a=0.5:d=4:seed=1[n];[q][n]concat=n=2:v=0:a=1",
    "-c:a",
    "libmp3lame",
    "-q:a",
    "4",
    "-write_xing",
    "0",
    "-f",
    "mp3",
    file,
  ]);
}

/**
 * A picture (6 s of a flat one unless told) and a tone in a WebM written to a pipe, as a
 * browser's recorder saves it: neither its header nor a stream tells its length.
 */
function makePipedRecording(file, picture = "color=c=0x406080:size=640x360:rate=30:duration=6", seconds = 6) {
  const r = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-f",
      "lavfi",
      "-i",
      picture,
      "-f",
      "lavfi",
      "-i",
      `sine=frequency=330:duration=${seconds}`,
      "-c:v",
      "libvpx",
      "-deadline",
      "realtime",
      // libvpx's VP8 threads wait for each other by spinning: on a busy machine one thread is far faster.
      "-threads",
      "1",
      "-c:a",
      "libopus",
      "-f",
      "webm",
      "pipe:1",
    ],
    { timeout: 60000, maxBuffer: 64 << 20 },
  );
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
  fs.writeFileSync(file, r.stdout);
}

/**
 * 6 s of a 320×180 picture as Chromium's recorder writes it to a pipe (no index, no length): a 1 ms time
 * base, frames at the milliseconds they were captured (some 27 a second, in bursts), full range with BT.709
 * and the sRGB transfer, Opus in 60 ms packets; VP8 in WebM, or H.264 in Matroska. Its top half holds still
 * colour bars (black and white at the ends of the full range), its bottom half a moving test picture.
 */
function makeChromiumRecording(file, codec) {
  const video =
    codec === "vp8"
      ? // libvpx's VP8 threads wait for each other by spinning: on a busy machine one thread is far faster.
        "-c:v libvpx -deadline realtime -threads 1 -b:v 2M -f webm"
      : "-c:v libx264 -preset ultrafast -pix_fmt yuvj420p -f matroska";
  const r = spawnSync(
    "ffmpeg",
    [
      ..."-hide_banner -loglevel error -f lavfi -i smptehdbars=size=320x90:rate=30:duration=6".split(" "),
      ..."-f lavfi -i testsrc2=size=320x90:rate=30:duration=6 -f lavfi -i sine=frequency=330:duration=6".split(" "),
      "-filter_complex",
      "[0][1]vstack,settb=1/1000,setpts='(37*N-11*eq(mod(N,3),1))/1000/TB'," +
        "scale=out_range=pc:out_color_matrix=bt709,format=yuv420p[v]",
      ..."-map [v] -map 2:a -fps_mode passthrough -enc_time_base:v 1:1000 -c:a libopus -frame_duration 60".split(" "),
      ..."-color_range pc -colorspace bt709 -color_primaries bt709 -color_trc iec61966-2-1".split(" "),
      ...video.split(" "),
      "pipe:1",
    ],
    { timeout: 60000, maxBuffer: 64 << 20 },
  );
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
  fs.writeFileSync(file, r.stdout);
}

/**
 * 2 s of a PAL DV tape as a camcorder's is captured: 720×576 16:9 DV in AVI with its 48 kHz sound, bottom
 * field first. A picture scrolling 7 pixels a field, shot at 50 moments a second, one for each field, so
 * every frame is woven of two moments and every movement combs where the two fields are shown together.
 */
function makeDvTape(file) {
  ffmpeg([
    ..."-f lavfi -i testsrc2=size=720x576:rate=50:duration=2,scroll=h=0.01".split(" "),
    ..."-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2".split(" "),
    ..."-vf tinterlace=mode=interleave_bottom,setfield=bff -c:v dvvideo -pix_fmt yuv420p -aspect 16:9".split(" "),
    ..."-c:a pcm_s16le -ac 2".split(" "),
    file,
  ]);
}

/**
 * How combed a w × h RGBA picture is: the mean luminance difference of neighbouring rows (one from each
 * field) against that of rows two apart (both of one field). A progressive picture's neighbours are the
 * closer (under 0.6 here); a woven one of a moving picture differs most between its fields (about 3).
 */
function combing(rgba, w, h) {
  const luma = (x, y) => {
    const i = (y * w + x) * 4;
    return 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
  };
  let next = 0;
  let twoApart = 0;
  for (let y = 0; y + 2 < h; y++) {
    for (let x = 0; x < w; x += 2) {
      const here = luma(x, y);
      next += Math.abs(here - luma(x, y + 1));
      twoApart += Math.abs(here - luma(x, y + 2));
    }
  }
  return next / Math.max(1, twoApart);
}

/**
 * The middle of each w × h RGBA picture at its own pixels (where combing shows), side by side in one
 * picture in build/screens, to look at.
 */
function sideBySide(name, pictures, w, h) {
  const [cw, ch] = [Math.round(w / 2), Math.round(h / 2)];
  const [x0, y0] = [Math.round((w - cw) / 2), Math.round((h - ch) / 2)];
  const gap = 8;
  const width = pictures.length * (cw + gap) - gap;
  const out = Buffer.alloc(width * ch * 4, 255);
  pictures.forEach((p, k) => {
    for (let y = 0; y < ch; y++) {
      const from = ((y0 + y) * w + x0) * 4;
      p.copy(out, (y * width + k * (cw + gap)) * 4, from, from + cw * 4);
    }
  });
  fs.mkdirSync(screensDir, { recursive: true });
  const r = spawnSync(
    "ffmpeg",
    [
      ..."-v error -y -f rawvideo -pix_fmt rgba".split(" "),
      "-s",
      `${width}x${ch}`,
      "-i",
      "-",
      path.join(screensDir, name),
    ],
    { input: out },
  );
  if (r.status !== 0) throw new Error(`writing ${name}: ${r.stderr}`);
}

/**
 * How far RGBA picture `a` is from `b`, sampled over the picture: the mean difference, and the share of
 * samples more than 8 levels off (at a test picture's sharp edges the window's and ffmpeg's chroma
 * upsampling differ by a pixel).
 */
function difference(a, b) {
  let off = 0;
  let sum = 0;
  let all = 0;
  for (let i = 0; i < a.length; i += 4 * 5) {
    for (let c = 0; c < 3; c++, all++) {
      const d = Math.abs(a[i + c] - b[i + c]);
      sum += d;
      if (d > 8) off++;
    }
  }
  return { mean: sum / all, off: off / all };
}

/**
 * Every frame of a 320×180 file as ffmpeg decodes it, RGBA, with each frame's time. `range` "pc" reads a
 * picture the file's container says is full range (ffmpeg's VP8 decoder does not carry that to its frames).
 */
function allFrames(file, range) {
  const times = spawnSync(
    "ffprobe",
    ["-v", "error", "-select_streams", "v", "-show_entries", "frame=pts_time", "-of", "csv=p=0", file],
    { maxBuffer: 16 << 20 },
  )
    .stdout.toString()
    .trim()
    .split("\n")
    .map(Number);
  const read = range === "pc" ? ["-vf", "scale=in_range=pc:in_color_matrix=bt709"] : [];
  // Every frame once, as the file times them (not on a grid of the rate ffmpeg guesses).
  const once = ["-fps_mode", "passthrough"];
  const r = spawnSync(
    "ffmpeg",
    ["-v", "error", "-i", file, ...read, ...once, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
    {
      maxBuffer: 256 << 20,
    },
  );
  if (r.status !== 0) throw new Error(`decoding ${file}: ${r.stderr}`);
  const size = 320 * 180 * 4;
  return times.map((t, i) => ({ t, data: r.stdout.subarray(i * size, (i + 1) * size) }));
}

/** Three words from 0.4 s and three from 4.0 s: two captions with 2.4 s between them, more than close-gaps holds. */
const RECORDING_WORDS = ["every", "moment", "counts", "keep", "going", "today"].map((text, i) => {
  const start = (i < 3 ? 0.4 : 4.0) + (i % 3) * 0.4;
  return { text, start, end: start + 0.4, confidence: 1 };
});

export default async function stagingChecks({ driver, kit: k, check, assert, equal, waitFor, root, app, appPid }) {
  const media = path.join(root, "staging media");
  fs.mkdirSync(media, { recursive: true });
  const cut = path.join(media, "holiday cut short.mp4");
  const late = path.join(media, "late subtitle.mkv");
  const voice = path.join(media, "voice note.mp3");
  makeCutShort(cut);
  makeLateSubtitle(late);
  makeMp3WithoutLength(voice);
  const recording = path.join(media, "screen recording.webm");
  makePipedRecording(recording);
  // As Chromium's recorder writes it: a 1 ms time base, each frame at the millisecond it was captured (20 to
  // 30 a second), no durations and no length; ffprobe reads its rate as 1000/1.
  const chromium = path.join(media, "chromium recording.webm");
  const written = spawnSync(path.join(path.dirname(app), "morvela-test-recording"), [chromium, "vp8", "6"], {
    encoding: "utf8",
    timeout: 60000,
  });
  if (written.status !== 0) throw new Error(`the recording tool failed: ${written.error ?? written.stderr}`);
  const moving = path.join(media, "browser recording.webm");
  // A moving test picture, 12 s at 320×180: a frame at the wrong time shows.
  makePipedRecording(moving, "testsrc2=size=320x180:rate=30:duration=12", 12);
  // 2 s of a moving test picture and a tone at 320×180 and 25 fps, as phones save them: a full-range
  // H.264 clip, and an HLG one (10-bit HEVC, BT.2020).
  const phoneClip = (file, picture) =>
    ffmpeg([
      ..."-f lavfi -i testsrc2=size=320x180:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2".split(" "),
      ...picture.split(" "),
      "-c:a",
      "aac",
      file,
    ]);
  const fullRange = path.join(media, "phone full range.mp4");
  phoneClip(
    fullRange,
    "-c:v libx264 -preset ultrafast -pix_fmt yuvj420p -color_range pc -colorspace bt709 -color_primaries bt709 -color_trc bt709",
  );
  const fullRangeH264 = path.join(media, "browser full range.mkv");
  makeChromiumRecording(fullRangeH264, "h264");
  const fullRangeVp8 = path.join(media, "browser full range.webm");
  makeChromiumRecording(fullRangeVp8, "vp8");
  // 12 s of a 1280×720 full-range phone clip shot upright in portrait, whose proxy takes a few seconds.
  const turned = path.join(media, "phone turned.mov");
  ffmpeg([
    ..."-f lavfi -i testsrc2=size=1280x720:rate=25:duration=12 -c:v libx264 -preset ultrafast".split(" "),
    ..."-pix_fmt yuvj420p -color_range pc -metadata:s:v:0 rotate=90".split(" "),
    turned,
  ]);
  const hlg = path.join(media, "phone hdr.mp4");
  phoneClip(
    hlg,
    "-vf format=yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le " +
      "-color_trc arib-std-b67 -color_primaries bt2020 -colorspace bt2020nc",
  );

  const shell = (body, ...args) => driver.value(body, ...args);
  const toastText = () => shell(`return document.querySelector(".toast-host")?.innerText ?? "";`);
  const dismissToasts = () => shell(`document.querySelectorAll(".toast__close").forEach((b) => b.click());`);
  const stage = async (file) => {
    await shell(`window.morvelaShell.startNewProject();`);
    await k.waitForText("Add a video to get started");
    const dialog = await k.answerDialog("open", file);
    await k.click(".dropzone");
    await dialog.asked();
    await k.waitForText(path.basename(file), { within: ".staged" });
  };

  /**
   * A healthy file: the end check, asked again after the one the staging started (by its answer that one
   * has answered too), says nothing; Create project loads the file and no warning shows.
   */
  const createUnwarned = async (file) => {
    equal(
      await shell(`return await window.morvelaBridge.invoke("check_media_end", { path: args[0] });`, file),
      null,
      "the check's answer",
    );
    await k.click(".media-panel__create .btn:enabled");
    await k.toast(`Loaded ${path.basename(file)}`);
    const shown = await toastText();
    assert(!/could only be read/.test(shown), `a warning for a healthy file: ${shown}`);
  };

  /** A new project from a real drop of the file on the start card, made with Create project (unwarned). */
  const dropAndCreate = async (file) => {
    await dismissToasts();
    await shell(`window.morvelaShell.startNewProject();`);
    await k.waitForText("Add a video to get started");
    await k.until("the start card taking the drop", async () => {
      await k.dragFilesOver([file], ".dropzone");
      return shell(`return !!document.querySelector(".dropzone--over");`);
    });
    await k.dropFiles([file], ".dropzone");
    await k.waitForText(path.basename(file), { within: ".staged" });
    await createUnwarned(file);
  };

  /** The MP4 export as a person runs it, to `out`; `shot` names a screenshot of its done sheet. */
  const exportMp4 = async (out, shot) => {
    const answer = await k.answerDialog("save", out);
    await k.click(".topbar__export:not([disabled])");
    await k.click('.export-sheet .sheet-row[data-value="mp4"]');
    await k.click(".export-sheet__go");
    await answer.asked();
    await k.find(".export-modal--done", { timeoutMs: 90000 });
    if (shot) await k.screenshot(shot);
    await k.press("Escape");
  };

  const video = `document.querySelector(".editor .stage__video")`;
  /** A click on the editor's ruler at `t` seconds; waits for the video to have sought there. */
  const clickRuler = async (t) => {
    const ruler = await k.rect(".editor .timeline__ruler");
    const pps = Number(
      await shell(`return document.querySelector('.editor input[aria-label="Timeline zoom"]').value;`),
    );
    const scroll = await shell(`return document.querySelector(".editor .timeline__scroll").scrollLeft;`);
    await k.click({ x: Math.round(ruler.x + t * pps - scroll), y: Math.round(ruler.y + ruler.height / 2) });
    await k.until("the video at the click", () =>
      shell(
        `const v = ${video}; return !v.seeking && v.readyState >= 2 && Math.abs(v.currentTime - args[0]) < 0.1;`,
        t,
      ),
    );
    await sleep(300);
  };

  /**
   * The picture the element shows, against each frame of `frames` (ffmpeg's): the closest is the one at the
   * clock when seeking works.
   */
  const shownPicture = (w = 320, h = 180) =>
    shell(
      `const [w, h] = args; const v = ${video}; const c = document.createElement("canvas"); c.width = w; c.height = h;
       const g = c.getContext("2d"); g.drawImage(v, 0, 0, w, h);
       return Array.from(g.getImageData(0, 0, w, h).data);`,
      w,
      h,
    );
  const shownFrame = async (frames) => {
    const shown = await shownPicture();
    const clock = await shell(`return ${video}.currentTime;`);
    let best = null;
    for (const f of frames) {
      let diff = 0;
      let n = 0;
      for (let i = 0; i < shown.length; i += 4 * 7) {
        diff += Math.abs(shown[i] - f.data[i]) + Math.abs(shown[i + 1] - f.data[i + 1]);
        n += 2;
      }
      if (!best || diff / n < best.diff) best = { t: f.t, diff: diff / n };
    }
    const atClock = frames.filter((f) => f.t <= clock + 0.001).at(-1);
    return { clock, best, atClock: atClock.t };
  };
  /**
   * Clicks the ruler at each time and checks the picture is the frame at the clock, or one that starts a few
   * milliseconds after it (the player shows a frame that near as at the clock).
   */
  const seeksToTheFrameAtTheClock = async (frames, times) => {
    for (const t of times) {
      await clickRuler(t);
      const seen = await shownFrame(frames);
      assert(
        (Math.abs(seen.best.t - seen.atClock) < 0.04 || seen.best.t - seen.clock < 0.01) && seen.best.diff < 12,
        `at the clock ${seen.clock.toFixed(3)} s the picture is the frame at ${seen.best.t} s (off by ${seen.best.diff.toFixed(1)}), not the one at ${seen.atClock} s`,
      );
    }
  };

  await waitFor("the shell's hooks", () => shell(`return !!window.morvelaShell?.startNewProject;`), 20000);
  await shell(`window.morvelaShell.settings.updateSettings(args[0]);`, { autoTranscribe: false, autosave: true });

  await check("staging: a clip cut short says how far it reads, and a project can still be made of it", async () => {
    await dismissToasts();
    await stage(cut);
    const said = await k.toast(CUT_SHORT, { timeoutMs: 20000 });
    assert(CUT_SHORT.test(said), `the warning: ${said}`);
    // Told, not refused: the file stays staged and Create project works.
    await k.waitForText("holiday cut short.mp4", { within: ".staged" });
    await k.find(".media-panel__create .btn:enabled");
    await k.screenshot("staging-cut-short");
    await k.click(".media-panel__create .btn:enabled");
    await k.toast("Loaded holiday cut short.mp4");
    await k.waitForText("320×240 · 25 fps · H264", { within: ".file-card__meta" });
    await waitFor(
      "the Transcribe step",
      () => shell(`return document.querySelector('.step[aria-current="step"]')?.dataset.step === "transcribe";`),
      10000,
    );
    await k.screenshot("staging-cut-short-created");
  });

  await check("staging: a clip whose subtitle track outlasts its picture is not called damaged", async () => {
    await dismissToasts();
    await stage(late);
    await createUnwarned(late);
    await k.screenshot("staging-late-subtitle");
  });

  await check("staging: an MP3 without a length header is not called damaged, and shows its own length", async () => {
    await dismissToasts();
    await stage(voice);
    await createUnwarned(voice);
    await k.waitForText(/(^|\n)6\.0s/, { within: ".file-card__figures" });
    await k.screenshot("staging-mp3-without-length");
  });

  await check("staging: a WebM written to a pipe, dropped, shows its own length and exports whole", async () => {
    await dropAndCreate(recording);
    await k.waitForText(/(^|\n)6\.0s/, { within: ".file-card__figures" });
    await k.waitForText(/\/ 00:06\.0$/, { within: ".editor [data-clock]" });
    await k.screenshot("staging-piped-webm");

    // Words as a transcription would leave them, then the export as a person runs it.
    await shell(`window.morvelaShell.editor.store.updateDoc({ words: args[0] });`, RECORDING_WORDS);
    const out = path.join(media, "screen recording captioned.mp4");
    await exportMp4(out, "staging-piped-webm-exported");

    const j = probeFile(out);
    const v = j.streams.find((st) => st.codec_type === "video");
    assert(Math.abs(Number(j.format.duration) - 6) < 0.1, `exported ${j.format.duration} s of 6`);
    assert(Math.abs(Number(v.nb_read_frames) - 180) <= 2, `${v.nb_read_frames} frames of 180`);
    // Caption ink, where the export differs from the recording, shows while the words are said and only then.
    const ink = (n) => {
      const a = frameRgba(out, n);
      const b = frameRgba(recording, n);
      return boxOf(
        640,
        360,
        (i) => Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 90,
      );
    };
    const seen = [6, 30, 84, 138, 174].map((n) => !!ink(n));
    equal(seen, [false, true, false, true, false], "captions at 0.2 s, 1.0 s, 2.8 s, 4.6 s and 5.8 s");
  });

  await check("staging: a WebM written to a pipe seeks to the frame at the clock, and plays from there", async () => {
    await dropAndCreate(moving);
    // The seekable copy from the cache takes the original's place once it is made.
    await k.until(
      "the seekable copy playing",
      () => shell(`const v = ${video}; return v.currentSrc.includes("/preview/") && v.readyState >= 2;`),
      30000,
    );
    equal(
      await shell(`return window.morvelaShell.editor.store.state.doc.videoInfo.path;`),
      moving,
      "the project's media stays the recording",
    );
    const frames = allFrames(moving);
    await seeksToTheFrameAtTheClock(frames, [6.1, 2.5, 9.8]);
    await k.screenshot("staging-piped-webm-seek");
    // Space plays from the playhead, and pauses again.
    await clickRuler(6.1);
    await k.press("Space");
    await k.until("playing", () => shell(`return !${video}.paused;`));
    await sleep(800);
    await k.press("Space");
    await k.until("paused", () => shell(`return ${video}.paused;`));
    const played = await shell(`return ${video}.currentTime;`);
    assert(played > 6.4 && played < 8.5, `Space played from 6.1 s to ${played} s`);
    await sleep(300);
    const after = await shownFrame(frames);
    // Paused after playing (not after a seek), the player on a loaded two-core machine can show a
    // frame or two past the clock; a picture left at the start or far from the playhead is seconds off.
    assert(Math.abs(after.best.t - after.atClock) < 0.11, `after playing: ${JSON.stringify(after)}`);
  });

  await check("staging: a browser's recording shows its own rate, steps and exports by its frames", async () => {
    await dropAndCreate(chromium);
    await k.waitForText("320×180 · 30 fps · VP8", { within: ".file-card__meta" });
    const line = await shell(`return document.querySelector(".file-card__meta").innerText;`);
    assert(!/1000 fps/.test(line), `the Media panel says ${line}`);
    await k.screenshot("staging-browser-recording");
    // It has no seek index: the seekable copy takes its place once made.
    await k.until(
      "the seekable copy playing",
      () => shell(`const v = ${video}; return v.currentSrc.includes("/preview/") && v.readyState >= 2;`),
      30000,
    );

    // Ruler clicks seek the picture; comma and period step one frame of 30 fps from where it stands.
    const state = () => shell(`return window.morvelaShell.editor.store.state.currentTime;`);
    const stepped = async (key, frames) => {
      const from = await shell(`return ${video}.currentTime;`);
      await k.press(key);
      const want = (Math.round(from * 30) + frames) / 30;
      await k.until(`${key} stepping ${frames} frames`, async () => Math.abs((await state()) - want) < 1e-6);
      await k.until("the video at the step", () =>
        shell(`const v = ${video}; return !v.seeking && Math.abs(v.currentTime - args[0]) < 0.002;`, want),
      );
    };
    for (const t of [4.2, 1.5]) {
      await clickRuler(t);
      await stepped(".", 1);
      await stepped(".", 1);
      await stepped(",", -1);
      await stepped("Shift+.", 10);
    }
    await k.screenshot("staging-browser-recording-stepped");

    await shell(`window.morvelaShell.editor.store.updateDoc({ words: args[0] });`, RECORDING_WORDS);
    const out = path.join(media, "chromium recording captioned.mp4");
    await exportMp4(out, "staging-browser-recording-exported");
    const info = await shell(`return window.morvelaShell.editor.store.state.doc.videoInfo;`);
    const v = probeFile(out).streams.find((st) => st.codec_type === "video");
    // The interface drew ceil(length × 30) caption frames; the picture ends
    // with its last frame, and the sound, a few milliseconds longer, may
    // leave the last of them without a picture frame under it.
    const drawn = Math.ceil(info.duration * 30);
    const frames = Number(v.nb_read_frames);
    assert(
      frames === drawn || frames === drawn - 1,
      `${frames} frames of ${info.duration} s at 30 fps (${drawn} drawn)`,
    );
    assert(
      Number(v.r_frame_rate.split("/")[0]) / Number(v.r_frame_rate.split("/")[1]) === 30,
      `the export's rate ${v.r_frame_rate}`,
    );
  });

  await check("staging: a piped recording whose copy cannot be made plays as it is, with a toast", async () => {
    // Where the cache's folder for the preview should be there is a file: nothing can be written there.
    const folder = path.join(root, "cache", "com.morvela.app", "preview");
    const aside = `${folder}.aside`;
    if (fs.existsSync(folder)) fs.renameSync(folder, aside);
    fs.writeFileSync(folder, "in the way");
    try {
      await dropAndCreate(recording);
      const said = await k.toast(/Seeking is approximate in this recording: /);
      assert(/Cannot create/.test(said), `the toast: ${said}`);
      await k.until("the recording itself playing", () =>
        shell(`const v = ${video}; return v.readyState >= 1 && v.currentSrc.endsWith("screen%20recording.webm");`),
      );
      await k.screenshot("staging-piped-webm-no-copy");
    } finally {
      fs.rmSync(folder);
      if (fs.existsSync(aside)) fs.renameSync(aside, folder);
    }
  });

  /**
   * Drops a 2 s clip at 25 fps, reads the preview's picture at 1.02 s at w × h (the clip's shown size) and
   * exports it: gives the three pictures (the preview's, the export's decoded frame and the source's own
   * frame, scaled to w × h) and how far the preview lies from the other two, sampled over the picture.
   * `served` says whether a file from the preview cache takes the clip's place.
   */
  const previewBesideExport = async (file, served, shotName, [w, h] = [320, 180]) => {
    await dropAndCreate(file);
    await k.until(
      served ? "the file served in its place playing" : "the clip playing",
      () =>
        shell(
          `const v = ${video}; return v.currentSrc.includes("/preview/") === args[0] && v.readyState >= 2;`,
          served,
        ),
      60000,
    );
    await clickRuler(1.02);
    const clock = await shell(`return ${video}.currentTime;`);
    const shown = await shownPicture(w, h);
    await k.screenshot(shotName);

    // One word, said and gone before that time, so the export has captions to carry and none over the frame.
    await shell(`window.morvelaShell.editor.store.updateDoc({ words: args[0] });`, [
      { text: "hello", start: 0.1, end: 0.4, confidence: 1 },
    ]);
    const out = file.replace(/\.[a-z0-9]+$/, " captioned.mp4");
    await exportMp4(out);
    const n = Math.floor(clock * 25 + 1e-6);
    const exported = frameRgba(out, n, null, w, h);
    const untouched = frameRgba(file, n, null, w, h);
    return {
      shown: Buffer.from(shown),
      exported,
      untouched,
      againstExport: difference(shown, exported),
      againstSource: difference(shown, untouched),
    };
  };

  await check("staging: an HLG clip dropped shows in the preview as its export shows it", async () => {
    const { againstExport, againstSource } = await previewBesideExport(hlg, true, "staging-hlg-preview");
    console.log("HDR preview against its export:", againstExport, "against the untouched source:", againstSource);
    assert(
      againstExport.mean <= 3 && againstExport.off <= 0.06,
      `the preview against the export: ${JSON.stringify(againstExport)}`,
    );
    assert(againstSource.mean > 6, `the untouched picture is as close: ${JSON.stringify(againstSource)}`);
  });

  await check("staging: a full-range phone clip shows in the preview as its export shows it", async () => {
    const { againstExport, againstSource } = await previewBesideExport(fullRange, true, "staging-full-range-preview");
    console.log("full-range preview against its export:", againstExport, "against the source:", againstSource);
    assert(
      againstExport.mean <= 3 && againstExport.off <= 0.06,
      `the preview against the export: ${JSON.stringify(againstExport)}`,
    );
  });

  /**
   * The still colour bars of the top half of a 320×180 picture, black and white at the ends of the full
   * range among them: how far the window's picture lies from `frame` there.
   */
  const barsApart = (shown, frame) => {
    const bars = (p) => Array.prototype.slice.call(p, 4 * 320 * 4, 86 * 320 * 4);
    return difference(bars(shown), bars(frame));
  };
  /** Waits for the seekable copy of the file just dropped, and checks it is a copy: the same codecs. */
  const servedCopy = async (file, codecs) => {
    const served = await k.until(
      "the seekable copy playing",
      () =>
        shell(`const v = ${video}; return v.currentSrc.includes("/preview/") && v.readyState >= 2 && v.currentSrc;`),
      30000,
    );
    const copy = path.join(root, "cache", "com.morvela.app", "preview", decodeURIComponent(served).split("/").at(-1));
    equal(
      probeFile(copy).streams.map((st) => st.codec_name),
      codecs,
      `the streams of the copy of ${path.basename(file)}`,
    );
  };

  await check("staging: a browser's full-range recording seeks at once, and shows as its export does", async () => {
    // Its stream copy, in Matroska (which carries its range to the window's player), not a re-encode.
    await dropAndCreate(fullRangeH264);
    await servedCopy(fullRangeH264, ["h264", "opus"]);
    await seeksToTheFrameAtTheClock(allFrames(fullRangeH264), [4.3, 1.2, 2.9]);
    const shown = await shownPicture();
    await k.screenshot("staging-browser-full-range");

    await shell(`window.morvelaShell.editor.store.updateDoc({ words: args[0] });`, [
      { text: "hello", start: 0.1, end: 0.4, confidence: 1 },
    ]);
    const out = fullRangeH264.replace(/\.mkv$/, " captioned.mp4");
    await exportMp4(out);
    const againstExport = barsApart(shown, frameRgba(out, 30));
    console.log("browser full-range preview against its export:", againstExport);
    assert(
      againstExport.mean <= 3 && againstExport.off <= 0.06,
      `the preview against the export: ${JSON.stringify(againstExport)}`,
    );

    // Its VP8 recording: the range is in the container alone, which ffmpeg's decoder does not carry to its
    // frames; the window reads it.
    await dropAndCreate(fullRangeVp8);
    await servedCopy(fullRangeVp8, ["vp8", "opus"]);
    await seeksToTheFrameAtTheClock(allFrames(fullRangeVp8, "pc"), [3.3]);
    const right = barsApart(await shownPicture(), allFrames(fullRangeVp8, "pc")[20].data);
    const limited = barsApart(await shownPicture(), allFrames(fullRangeVp8)[20].data);
    console.log("VP8 full-range preview against its own levels:", right, "read as limited:", limited);
    assert(right.mean <= 3 && right.off <= 0.06, `the preview against its own levels: ${JSON.stringify(right)}`);
    assert(limited.mean > 4, `read as limited it is as close: ${JSON.stringify(limited)}`);
  });

  await check("staging: a proxy nobody waits for any more stops when another file is opened", async () => {
    const proxyOf = (c) => {
      try {
        // Not the filmstrip's, the waveform's or the thumbnail's: the one writing into the preview's cache.
        const line = fs.readFileSync(`/proc/${c.pid}/cmdline`, "utf8");
        return c.name === "ffmpeg" && line.includes(turned) && line.includes("/preview/");
      } catch {
        return false;
      }
    };
    await dropAndCreate(turned);
    const started = await k.until("its proxy being made", () => childProcesses(appPid()).find(proxyOf), 30000);
    // Below the window's priority.
    const nice = Number(fs.readFileSync(`/proc/${started.pid}/stat`, "utf8").split(") ")[1].split(" ")[16]);
    assert(nice >= 10, `the proxy's ffmpeg runs at nice ${nice}`);
    await dropAndCreate(recording);
    await sleep(1000);
    equal(childProcesses(appPid()).filter(proxyOf).length, 0, "ffmpeg runs for the file left a second later");
    const folder = path.join(root, "cache", "com.morvela.app", "preview");
    const partial = fs.readdirSync(folder).filter((n) => n.includes(".part"));
    equal(partial, [], "partial files left");
  });
  await check(
    "staging: an interlaced PAL DV tape dropped shows deinterlaced in the preview, as its export shows it",
    async () => {
      const tape = path.join(media, "camcorder tape.avi");
      makeDvTape(tape);
      // Compared at the picture's shown size (16:9 of 576 rows), row for row, so the fields stay apart.
      const [w, h] = [1024, 576];
      const seen = await previewBesideExport(tape, false, "staging-dv-preview", [w, h]);
      const combed = { preview: combing(seen.shown, w, h), export: combing(seen.exported, w, h) };
      const woven = combing(seen.untouched, w, h);
      const wovenAgainstExport = difference(seen.untouched, seen.exported);
      sideBySide("staging-dv-preview-export-woven.png", [seen.shown, seen.exported, seen.untouched], w, h);
      console.log(
        `     DV: combing ${JSON.stringify(combed)} against the tape's woven ${woven.toFixed(3)};`,
        `the preview against its export ${JSON.stringify(seen.againstExport)}, against the woven frame`,
        `${JSON.stringify(seen.againstSource)}; the woven frame against the export ${JSON.stringify(wovenAgainstExport)}`,
      );
      // Both measures hold the tape's own woven frame to the same bounds, so that a preview or an export
      // showing it woven fails them: the first field's moment and the second's lie 7 pixels apart.
      const alike = (d) => d.mean <= 4 && d.off <= 0.08;
      assert(woven > 1.5 && !alike(wovenAgainstExport), `the woven frame passes: ${woven.toFixed(3)}`);
      assert(combed.preview < 1 && combed.export < 1, `combing: ${JSON.stringify(combed)}`);
      assert(alike(seen.againstExport), `the preview against the export: ${JSON.stringify(seen.againstExport)}`);
    },
  );
}
