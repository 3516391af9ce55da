// Staging media on the start card in the real window: a clip cut short (its
// index at the start, so it probes whole) is told at once with how far it
// reads, and the project can still be created from it; a healthy clip whose
// subtitle track outlasts its picture, or an MP3 whose length only its
// packets tell, is not called damaged.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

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

export default async function stagingChecks({ driver, kit: k, check, assert, equal, waitFor, root }) {
  const media = path.join(root, "staging media");
  fs.mkdirSync(media, { recursive: true });
  const cut = path.join(media, "holiday cut short.mp4");
  const late = path.join(media, "late subtitle.mkv");
  const voice = path.join(media, "voice note.mp3");
  makeCutShort(cut);
  makeLateSubtitle(late);
  makeMp3WithoutLength(voice);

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
    // The same check asked again, after the one the staging started: by its answer that one has answered too.
    equal(
      await shell(`return await window.morvelaBridge.invoke("check_media_end", { path: args[0] });`, late),
      null,
      "the check's answer",
    );
    await k.click(".media-panel__create .btn:enabled");
    await k.toast("Loaded late subtitle.mkv");
    const shown = await toastText();
    assert(!/could only be read/.test(shown), `a warning for a healthy file: ${shown}`);
    await k.screenshot("staging-late-subtitle");
  });

  await check("staging: an MP3 without a length header is not called damaged, and shows its own length", async () => {
    await dismissToasts();
    await stage(voice);
    equal(
      await shell(`return await window.morvelaBridge.invoke("check_media_end", { path: args[0] });`, voice),
      null,
      "the check's answer",
    );
    await k.click(".media-panel__create .btn:enabled");
    await k.toast("Loaded voice note.mp3");
    await k.waitForText(/(^|\n)6\.0s/, { within: ".file-card__figures" });
    const shown = await toastText();
    assert(!/could only be read/.test(shown), `a warning for a healthy file: ${shown}`);
    await k.screenshot("staging-mp3-without-length");
  });
}
