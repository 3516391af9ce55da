// The video export as a person runs it: a seeded project opened in the
// editor, the export sheet's format and button, the save dialog answered
// through the shell's hook, the export dialog's ring, result and failure,
// and the files checked with ffprobe and decoded pixels.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { boxOf, frameRgba, probeFile } from "../media.mjs";

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 120000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

function makeClip(file, seconds, extra = []) {
  ffmpeg([
    // A flat picture: any change the export makes stands out from the encoder's own.
    "-f",
    "lavfi",
    "-i",
    `color=c=0x406080:size=640x360:rate=30:duration=${seconds}`,
    "-f",
    "lavfi",
    "-i",
    `sine=frequency=330:duration=${seconds}`,
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    ...extra,
    file,
  ]);
}

/** The first 30 % of a 12 s clip whose index is at its start: it probes as 12 s and reads to about 3.6 s. */
export function makeCutShort(file) {
  const whole = `${file}.whole.mp4`;
  makeClip(whole, 12, ["-movflags", "+faststart"]);
  const bytes = fs.readFileSync(whole);
  fs.writeFileSync(file, bytes.subarray(0, Math.floor(bytes.length * 0.3)));
  fs.rmSync(whole);
}

/** The sentence of an export whose source stopped being readable. */
export const DAMAGED = /^The video could only be read up to 0:0\d\.\d of 0:12\.0\. The file may be damaged\.$/;

const WORDS = ["every", "moment", "counts", "today", "and", "always", "keep", "going"];
/** Words over the clip: 0.5 s each from 0.2 s. */
const words = (seconds) =>
  Array.from({ length: Math.floor((seconds - 0.4) / 0.5) }, (_, i) => ({
    text: WORDS[i % WORDS.length],
    start: 0.2 + i * 0.5,
    end: 0.6 + i * 0.5,
    confidence: 1,
  }));

export default async function exportChecks({ driver, kit, check, assert, equal, home, restart }) {
  const work = path.join(home, "export work");
  fs.mkdirSync(work, { recursive: true });
  const clip = path.join(work, "clip.mp4");
  makeClip(clip, 4);
  const long = path.join(work, "long clip.mp4");
  makeClip(long, 40);

  /** Stores a project over a clip and opens it in the editor. */
  async function openProject(id, file, seconds, extra = {}) {
    await driver.value(
      `const [id, file, words, extra] = args;
       const B = window.morvelaBridge;
       const info = await B.invoke("get_video_info", { path: file });
       const now = new Date().toISOString();
       const meta = { version: 1, id, name: id, createdAt: now, updatedAt: now, videoPath: file, videoFilename: info.filename,
         durationSeconds: info.duration, width: info.width, height: info.height, wordCount: words.length, language: "en",
         hasTranslation: false, exportedAt: null };
       const data = { version: 1, id, videoPath: file, videoInfo: info, words,
         style: { font_name: "Anton", font_size: 44, outline_size: 3, position: "bottom", words_per_caption: 3 }, ...extra };
       await B.invoke("write_project", { id, meta, data });
       await window.morvelaShell.projects.reload();
       await window.morvelaShell.openProjectById(id);
       return null;`,
      id,
      file,
      words(seconds),
      extra,
    );
    await kit.find(`.editor[data-project="${id}"] .topbar__export:not([disabled])`);
  }

  /** Picks the format (and resolution) in the export sheet and presses its export button. */
  async function exportFromSheet(format, outputPath, quality = "source") {
    const answer = await kit.answerDialog("save", outputPath);
    await kit.click(".topbar__export");
    await kit.click(`.export-sheet .sheet-row[data-value="${quality}"]`);
    await kit.click(`.export-sheet .sheet-row[data-value="${format}"]`);
    await kit.click(".export-sheet__go");
    return answer.asked();
  }

  const doneDialog = () => kit.find(".export-modal--done", { timeoutMs: 90000 });
  const closeDialog = async () => {
    await kit.press("Escape");
    await kit.until(
      "the dialog to close",
      async () => !(await driver.value(`return !!document.querySelector(".export-modal");`)),
    );
  };
  /** Each check starts with no dialog or sheet left over from one that failed. */
  const fresh = async () => {
    for (let i = 0; i < 3; i++) {
      const open = await driver.value(
        `return !!document.querySelector(".export-modal--done, .export-modal--error, .export-sheet");`,
      );
      if (!open) return;
      await kit.press("Escape");
      await kit.settle();
    }
  };
  const leftovers = (dir) => fs.readdirSync(dir).filter((n) => n.includes(".part") || n.endsWith(".ffgraph"));
  /** The home page through the sidebar, leaving the editor by its Back button when it shows. */
  const goHome = async () => {
    if (!(await driver.value(`return !!document.querySelector(".sidebar");`)))
      await kit.click('.topbar [aria-label="Back"]');
    await kit.click('.sidebar__entry[data-route="overview"]');
    await kit.find(".home");
  };
  const exportedTile = () => kit.text(".home-tiles .home-tile:nth-child(3) .home-tile__value");
  /** The animations running inside the export dialog, by name ("transition" for a transition). */
  const dialogMotion = () =>
    driver.value(`return document.getAnimations()
      .filter((a) => a.playState === "running" && a.effect?.target?.closest?.(".export-modal"))
      .map((a) => a.animationName ?? "transition");`);

  await check("an MP4 export burns the captions into the band and shows the result", async () => {
    await fresh();
    await goHome();
    const exportedBefore = Number(await exportedTile());
    await openProject("p-export-mp4", clip, 4);
    const out = path.join(work, "burned.mp4");
    const asked = await exportFromSheet("mp4", out);
    equal(asked.title, "Export MP4 video", "save dialog title");
    equal(path.basename(asked.defaultPath), "clip_subtitled.mp4", "proposed name");
    await doneDialog();
    await kit.waitForText("Export complete", { within: ".export-modal" });
    assert(await kit.focused(".export-modal .btn--accent"), "Open video is not focused");
    await kit.screenshot("export-mp4-done");
    const src = await driver.value(`return document.querySelector(".export-preview video").getAttribute("src");`);
    assert(/\?v=\d+$/.test(src), `preview source ${src}`);

    const j = probeFile(out);
    const v = j.streams.find((s) => s.codec_type === "video");
    equal([v.codec_name, v.width, v.height, v.nb_read_frames], ["h264", 640, 360, "120"], "video stream");
    assert(Math.abs(Number(j.format.duration) - 4) < 0.1, `duration ${j.format.duration}`);
    assert(
      j.streams.some((s) => s.codec_type === "audio"),
      "no sound",
    );
    // At a caption time the picture differs from the source only in the lower band.
    const a = frameRgba(out, 45);
    const b = frameRgba(clip, 45);
    const changed = boxOf(
      640,
      360,
      (i) => Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 90,
    );
    assert(changed && changed.y > 180 && changed.w > 40, `changed area ${JSON.stringify(changed)}`);
    await closeDialog();
    equal(leftovers(work), [], "partial files");
    // The home page counts it without being reloaded.
    await goHome();
    await kit.until("the counted export", async () => Number(await exportedTile()) === exportedBefore + 1, 10000);
    await kit.screenshot("export-counted-home");
    await driver.value(`await window.morvelaShell.openProjectById("p-export-mp4"); return null;`);
    await kit.find('.editor[data-project="p-export-mp4"] .topbar__export:not([disabled])');
  });

  for (const [format, name, codec, pixFmt] of [
    ["prores", "layer.mov", null, "yuva444p12le"],
    // ffprobe reads VP9 without its alpha plane; the frames are decoded with libvpx to get it.
    ["webm", "layer.webm", "libvpx-vp9", null],
  ]) {
    await check(`a ${format} export holds the captions alone, transparent outside the band`, async () => {
      await fresh();
      const out = path.join(work, name);
      await exportFromSheet(format, out);
      await doneDialog();
      await kit.screenshot(`export-${format}-done`);
      const j = probeFile(out);
      const v = j.streams.find((s) => s.codec_type === "video");
      equal(j.streams.filter((s) => s.codec_type === "audio").length, 0, "sound streams");
      if (format === "prores") equal(v.pix_fmt, pixFmt, "pixel format");
      else equal(v.tags?.alpha_mode ?? v.tags?.ALPHA_MODE, "1", "alpha mode");
      const f = frameRgba(out, 45, codec);
      const opaque = boxOf(v.width, v.height, (i) => f[i + 3] > (format === "webm" ? 64 : 0));
      assert(opaque && opaque.y > 180, `visible area ${JSON.stringify(opaque)}`);
      equal([f[3], f[(v.width - 1) * 4 + 3]], [0, 0], "alpha in the top corners");
      if (format === "prores") {
        const note = await kit.text(".export-preview__note");
        assert(note.startsWith("ProRes 4444 cannot play here."), note);
        equal(await kit.text(".export-modal .btn--accent"), "Open file", "primary button");
      }
      await closeDialog();
    });
  }

  await check("a PNG sequence is one RGBA file a frame, the same from the worker and from the page", async () => {
    await fresh();
    const runs = [];
    for (const [i, hide] of [
      [1, ""],
      [2, "OffscreenCanvas"],
      [3, "CompressionStream"],
    ].entries()) {
      if (hide) await driver.value(`window[args[0]] = undefined; return null;`, hide);
      const out = path.join(work, `frames ${i}`);
      const asked = await exportFromSheet("png", out);
      if (i === 0) equal(asked.title, "Name the folder for the PNG frames", "save dialog title");
      await doneDialog();
      if (i === 0) {
        const alt = await driver.value(`return document.querySelector(".export-preview img").alt;`);
        equal(alt, "First frame of the PNG sequence", "preview");
        equal(await kit.text(".export-modal .btn--accent"), "Open folder", "primary button");
        await kit.screenshot("export-png-done");
      }
      await closeDialog();
      const files = fs.readdirSync(out).sort();
      equal([files.length, files[0], files[119]], [120, "000001.png", "000120.png"], `frames of run ${i}`);
      runs.push(files.map((f) => fs.readFileSync(path.join(out, f)).toString("base64")).join(","));
    }
    const j = probeFile(path.join(work, "frames 0", "000046.png"));
    equal(j.streams[0].pix_fmt, "rgba", "frame pixel format");
    assert(runs[1] === runs[0] && runs[2] === runs[0], "the page's frames differ from the worker's");
    await driver.call("POST", driver.s("/refresh"), {});
    await kit.until("the interface again", () => driver.value(`return !!window.morvelaShell;`), 20000);
  });

  await check("Escape waits for the render; cancel closes the dialog and leaves nothing", async () => {
    await fresh();
    await openProject("p-export-long", long, 40);
    const out = path.join(work, "cancelled.mp4");
    await exportFromSheet("mp4", out);
    await kit.find(".export-modal--rendering");
    await kit.press("Escape");
    await kit.click({ x: 20, y: 20 });
    assert(
      await driver.value(`return !!document.querySelector(".export-modal--rendering");`),
      "the dialog closed while rendering",
    );
    // Another job's progress leaves the ring alone.
    await driver.value(
      `await window.morvelaBridge.invoke("plugin:automation|emit", { event: "export-progress", payload: { percent: 77, current_time: 1, total_duration: 2, job: "another-job" } }); return null;`,
    );
    await new Promise((r) => setTimeout(r, 300));
    assert((await kit.text(".export-ring__number")) !== "77", "a foreign job moved the ring");
    assert((await dialogMotion()).includes("export-glow"), "the rendering ring does not glow");
    await kit.screenshot("export-rendering");
    await kit.click(".export-modal .btn--soft");
    await kit.until(
      "the dialog to close",
      async () => !(await driver.value(`return !!document.querySelector(".export-modal");`)),
      20000,
    );
    equal(await driver.value(`return document.querySelectorAll(".toast--error").length;`), 0, "error toasts");
    assert(!fs.existsSync(out), "the output exists");
    equal(leftovers(work), [], "partial files");
  });

  await check("a failed export shows the backend's text and Try again starts over at 0 %", async () => {
    await fresh();
    const folder = path.join(work, "gone");
    fs.mkdirSync(folder);
    const out = path.join(folder, "lost.mp4");
    await exportFromSheet("mp4", out);
    await kit.find(".export-modal--rendering");
    // Mid-way: once the encoder reports progress.
    await kit.until("progress", async () => Number(await kit.text(".export-ring__number")) > 0, 60000);
    fs.rmSync(folder, { recursive: true, force: true });
    await kit.find(".export-modal--error", { timeoutMs: 120000 });
    const message = await kit.text(".export-modal__message");
    assert(message.includes(out) || message.includes("No such file"), `message ${message}`);
    assert(await kit.focused(".export-modal .btn--accent"), "Try again is not focused");
    await kit.screenshot("export-failed");
    fs.mkdirSync(folder);
    await kit.click(".export-modal .btn--accent");
    await kit.find(".export-modal--rendering");
    const ring = await kit.text(".export-ring__number");
    assert(Number(ring) < 50, `ring after retry ${ring}`);
    await kit.click(".export-modal .btn--soft");
    await kit.until(
      "the dialog to close",
      async () => !(await driver.value(`return !!document.querySelector(".export-modal");`)),
      20000,
    );
  });

  await check(
    "a source cut short fails with where it stopped, leaves no file, and Try again fails the same way",
    async () => {
      await fresh();
      const damaged = path.join(work, "cut short.mp4");
      makeCutShort(damaged);
      await openProject("p-export-damaged", damaged, 12);
      const out = path.join(work, "damaged.mp4");
      await exportFromSheet("mp4", out);
      await kit.find(".export-modal--error", { timeoutMs: 120000 });
      await kit.waitForText("Export failed", { within: ".export-modal" });
      const message = await kit.text(".export-modal__message");
      assert(DAMAGED.test(message), `message ${message}`);
      assert(await kit.focused(".export-modal .btn--accent"), "Try again is not focused");
      equal(await kit.text(".export-modal .btn--accent"), "Try again", "the primary button");
      await kit.screenshot("export-damaged");
      assert(!fs.existsSync(out), "a file under the chosen name");
      equal(leftovers(work), [], "partial files");
      await kit.click(".export-modal .btn--accent");
      await kit.find(".export-modal--rendering");
      await kit.find(".export-modal--error", { timeoutMs: 120000 });
      equal(await kit.text(".export-modal__message"), message, "the message after Try again");
      assert(!fs.existsSync(out), "a file under the chosen name after the retry");
      equal(leftovers(work), [], "partial files after the retry");
      await kit.click(".export-modal .btn--soft");
      await kit.until(
        "the dialog to close",
        async () => !(await driver.value(`return !!document.querySelector(".export-modal");`)),
        20000,
      );
    },
  );

  await check("exporting twice to one name shows the new file; Open video on a moved file is a toast", async () => {
    await fresh();
    await openProject("p-export-twice", clip, 4, { cuts: [{ start: 1, end: 2 }] });
    const out = path.join(work, "twice.mp4");
    await exportFromSheet("mp4", out);
    await doneDialog();
    const first = await driver.value(`return document.querySelector(".export-preview video").getAttribute("src");`);
    await closeDialog();
    await exportFromSheet("mp4", out, "720");
    await doneDialog();
    const second = await driver.value(`return document.querySelector(".export-preview video").getAttribute("src");`);
    assert(first !== second, "the preview kept the first file's address");
    const shown = await kit.until(
      "the new preview",
      () =>
        driver.value(
          `const v = document.querySelector(".export-preview video"); return v && v.videoWidth ? [v.videoWidth, v.videoHeight] : null;`,
        ),
      20000,
    );
    equal(shown, [1280, 720], "preview size");
    // The cut export lasts the kept three seconds.
    assert(Math.abs(Number(probeFile(out).format.duration) - 3) < 0.1, "cut duration");
    fs.renameSync(out, path.join(work, "moved.mp4"));
    await kit.click(".export-modal .btn--accent");
    await kit.waitForText("The exported file is no longer there.");
    assert(await driver.value(`return !!document.querySelector(".export-modal--done");`), "the dialog closed");
    await closeDialog();
  });

  await check("Ctrl+E exports the video and Ctrl+Shift+S saves the subtitles on the cut timeline", async () => {
    await fresh();
    await openProject("p-export-keys", clip, 4, { cuts: [{ start: 1, end: 2 }] });
    const out = path.join(work, "keyed.mp4");
    const answer = await kit.answerDialog("save", out);
    await kit.press("Control+e");
    equal(path.basename((await answer.asked()).defaultPath).split("_")[0], "clip", "proposed name");
    await doneDialog();
    await closeDialog();
    assert(Math.abs(Number(probeFile(out).format.duration) - 3) < 0.1, "cut duration");

    const srt = path.join(work, "keyed.srt");
    const subs = await kit.answerDialog("save", srt);
    await kit.press("Control+Shift+s");
    equal(path.basename((await subs.asked()).defaultPath), "clip.srt", "proposed subtitle name");
    await kit.waitForText(`Subtitles saved to ${srt}`, { within: ".toast-host" });
    // The words after the cut second come one second earlier: the last ends at 2.6 s, not 3.6 s.
    const text = fs.readFileSync(srt, "utf8");
    const times = [...text.matchAll(/(\d\d):(\d\d):(\d\d),(\d{3})/g)].map(
      (m) => m[1] * 3600 + m[2] * 60 + Number(m[3]) + m[4] / 1000,
    );
    assert(times.length > 0 && times[0] === 0.2 && Math.max(...times) <= 3, `subtitle times ${times}`);
  });

  // Last: it restarts the application twice.
  await check("with the desktop's animations off the export dialog holds still", async () => {
    await fresh();
    // GTK's setting, read by the web view at start, is what prefers-reduced-motion reports.
    const ini = path.join(home, ".config", "gtk-3.0", "settings.ini");
    fs.mkdirSync(path.dirname(ini), { recursive: true });
    fs.writeFileSync(ini, "[Settings]\ngtk-enable-animations=false\n");
    try {
      await restart();
      assert(
        await driver.value(`return matchMedia("(prefers-reduced-motion: reduce)").matches;`),
        "the web view does not report reduced motion",
      );
      await openProject("p-export-still", long, 40);
      await exportFromSheet("mp4", path.join(work, "still.mp4"));
      await kit.find(".export-modal--rendering");
      equal(await dialogMotion(), [], "animations in the dialog");
      await kit.click(".export-modal .btn--soft");
      await kit.until(
        "the dialog to close",
        async () => !(await driver.value(`return !!document.querySelector(".export-modal");`)),
        20000,
      );
    } finally {
      fs.rmSync(ini, { force: true });
      await restart();
    }
  });
}
