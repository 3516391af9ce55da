// Batch mode as a person runs it, with the real backend and the generated tiny
// speech model: files added through the dialog and by a drop, settings through
// the steps (the template cards in their own faces, with no editor opened since
// the start), one file proofed and played, the run file by file, a stop and a
// continue, a failure and its retry, and a visit elsewhere while the run goes
// on. The written files are checked on disk with ffprobe.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { cardFaces } from "../cardFaces.mjs";
import { childProcesses } from "../processes.mjs";
import { DAMAGED, makeCutShort } from "./export.mjs";

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 120000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

/** A small clip with a tone the tiny model hears as speech, or with digital silence. */
function makeClip(file, seconds, { silent = false, faststart = true } = {}) {
  const sound = silent ? "anullsrc=r=44100:cl=mono" : "sine=frequency=330";
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `color=c=0x305070:size=640x360:rate=30:duration=${seconds}`,
    "-f",
    "lavfi",
    "-t",
    String(seconds),
    "-i",
    sound,
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    ...(faststart ? ["-movflags", "+faststart"] : []),
    file,
  ]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function probe(file) {
  const r = spawnSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", file], {
    encoding: "utf8",
    timeout: 60000,
  });
  if (r.status !== 0) throw new Error(`ffprobe ${file} failed: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

/** The cue times of an SRT file, in seconds. */
function srtTimes(text) {
  const t = (s) => {
    const [h, m, rest] = s.split(":");
    const [sec, ms] = rest.split(",");
    return Number(h) * 3600 + Number(m) * 60 + Number(sec) + Number(ms) / 1000;
  };
  return [...text.matchAll(/(\d\d:\d\d:\d\d,\d{3}) --> (\d\d:\d\d:\d\d,\d{3})/g)].map((m) => [t(m[1]), t(m[2])]);
}

export default async function batchChecks({
  driver,
  kit: k,
  check,
  assert,
  equal,
  waitFor,
  restart,
  installTestModels,
  root,
  env,
  appPid,
}) {
  // Outside the test's home: the shell admits the picked files' folder for tests and new files only.
  const media = path.join(root, "batch media");
  fs.mkdirSync(media, { recursive: true });
  const a = path.join(media, "a.mp4");
  const b = path.join(media, "b.mp4");
  const broken = path.join(media, "broken.mp4");
  const silent = path.join(media, "quiet room.mp4");
  const one = path.join(media, "one.mp4");
  const two = path.join(media, "two.mp4");
  const damaged = path.join(media, "cut short.mp4");
  makeClip(a, 4);
  makeClip(b, 20);
  makeClip(silent, 3, { silent: true });
  makeClip(one, 3);
  makeClip(two, 3);
  makeCutShort(damaged);
  // Without faststart the index sits at the end; half the file has none.
  const whole = path.join(root, "whole.mp4");
  makeClip(whole, 4, { faststart: false });
  const bytes = fs.readFileSync(whole);
  fs.writeFileSync(broken, bytes.subarray(0, bytes.length >> 1));
  const notes = path.join(media, "clip.mp4");
  fs.writeFileSync(notes, "These are my notes, not a video.\n");
  const empty = path.join(media, "empty.mov");
  fs.writeFileSync(empty, "");
  const inTheWay = {
    [path.join(media, "a_subtitled_720p.srt")]: "1\n00:00:00,000 --> 00:00:01,000\nalready here\n",
    [path.join(media, "b_subtitled_720p.mp4")]: "not a video, and it must stay so",
  };
  for (const [file, text] of Object.entries(inTheWay)) fs.writeFileSync(file, text);

  installTestModels("tiny");
  const data = path.join(env.XDG_DATA_HOME, "com.morvela.app");
  const shell = (body, ...args) => driver.value(body, ...args);
  // A fresh start: no editor has loaded the caption fonts before batch mode opens.
  await restart();
  await waitFor("the shell's hooks", () => shell(`return !!window.morvelaShell?.settings;`), 20000);
  await shell(`window.morvelaShell.settings.updateSettings(args[0]);`, {
    source: "whisper",
    whisperModel: "tiny",
    defaultLanguage: "en",
  });
  // Earlier checks may leave the editor showing; these start from the sidebar frame.
  await shell(`window.morvelaShell.navigate("overview");`);
  await k.find(".sidebar");

  const toast = (text, timeoutMs = 30000) => k.toast(text, { timeoutMs });
  const dismissToasts = () => shell(`document.querySelectorAll(".toast__close").forEach((b) => b.click());`);
  const rowStatus = (name) =>
    shell(`return document.querySelector('.brun__row[data-file="' + args[0] + '"]')?.dataset.status ?? null;`, name);
  const rowText = (name) => k.text(`.brun__row[data-file="${name}"] .brun__status`);
  const next = async (label) => {
    // A toast left by an earlier check sits over the footer's corner.
    await dismissToasts();
    await k.click(".batch__moves .btn--accent");
    await k.waitForText(label, { within: ".bstep__heading" });
  };
  /** The shown button whose text is `text`, as a selector-free element. */
  const button = (text) =>
    k.until(`the button "${text}"`, async () => {
      for (const el of await k.findAll("button")) {
        const shown = await driver.value(`return args[0].offsetParent !== null ? args[0].innerText.trim() : null;`, el);
        if (shown === text) return el;
      }
      return null;
    });
  const metas = () =>
    fs
      .readdirSync(path.join(data, "projects"))
      .map((id) => JSON.parse(fs.readFileSync(path.join(data, "projects", id, "meta.json"), "utf8")));

  await check(
    "batch: files come in through the dialog; the unreadable ones say why at once and are left out",
    async () => {
      await k.click('.sidebar__entry[data-route="batch"]');
      await k.waitForText("Caption and export many files with one set of settings", { within: ".batch__head" });
      equal(
        await shell(`return document.querySelector(".batch__moves .btn--accent").disabled;`),
        true,
        "Next without files",
      );
      const dialog = await k.answerDialog("open", [a, b, broken, notes, empty]);
      await k.click(".bdrop");
      equal((await dialog.asked()).multiple, true, "several files asked for");
      await k.waitForText("3 could not be read.", { timeoutMs: 20000 });
      await k.waitForText("0:20 · 640×360", { within: '.bfile[data-file="b.mp4"]' });
      const lines = {
        "broken.mp4": "FFprobe failed. The file is damaged.",
        "clip.mp4": "FFprobe failed. The file is not a video or audio file that can be read.",
        "empty.mov": "FFprobe failed. The file is empty.",
      };
      for (const [name, line] of Object.entries(lines))
        await k.waitForText(line, { within: `.bfile[data-file="${name}"] .bfile__line` });
      await k.waitForText("2 files · 0:24 of media", { within: ".batch__head" });
      await k.screenshot("batch-files");
    },
  );

  await check("batch: settings through the steps, and one file proofed", async () => {
    await next("Transcription");
    await k.waitForText("Local Whisper · Tiny", { within: '[data-card="Engine"]' });
    await next("Captions");
    await k.find(".tcard__line");
    await k.until(
      "the cards' faces loaded",
      async () => {
        const faces = await cardFaces(driver);
        return faces.length > 10 && faces.every(([, checked, loaded]) => checked && loaded);
      },
      20000,
    );
    await k.screenshot("batch-captions");
    await next("Sound & frame");
    await next("Output");
    // One folder for every export, then back to beside each file.
    const folder = path.join(root, "batch exports");
    fs.mkdirSync(folder, { recursive: true });
    const picked = await k.answerDialog("folder", folder);
    await k.click(await button("One folder"));
    await picked.asked();
    await k.waitForText(folder, { within: ".bfolder" });
    await k.waitForText(/a_subtitled_1080p\.mp4\s+b_subtitled_1080p\.mp4/, { within: ".bnames" });
    await k.click(await button("Beside each file"));
    equal(await shell(`return !!document.querySelector(".bfolder");`), false, "the folder cleared");
    await k.click(await button("720p"));
    await k.waitForText("a.mp4: 1280×720", { within: '[data-card="Resolution"]' });
    await k.click('[data-card="Subtitle files"] .boption:first-child');
    equal(
      await shell(
        `return document.querySelector('[data-card="Subtitle files"] .boption').getAttribute("aria-pressed");`,
      ),
      "true",
      "SRT chosen",
    );
    await k.waitForText("a_subtitled_720p.mp4", { within: ".bnames" });
    await k.screenshot("batch-output");
    await next("Preview one file");
    await k.click(await button("Run preview"));
    await k.waitForText("Run again", { within: ".bpreview__bar", timeoutMs: 90000 });
    await k.waitForText("reused when the batch runs", { within: ".bpreview__facts" });
    await k.find(".bpreview__player canvas");
    await k.screenshot("batch-preview");
  });

  await check(
    "batch: a second file proofed plays and pauses by its button, a click on the picture, Space and K, and seeks along its bar",
    async () => {
      // b lasts 20 s: a slow machine has time to see it play before it ends.
      await k.click(
        await driver.value(
          `return [...document.querySelectorAll('select[aria-label="File to preview"] option')].find((o) => o.textContent === "b.mp4");`,
        ),
      );
      await k.click(await button("Run preview"));
      await k.waitForText("Run again", { within: ".bpreview__bar", timeoutMs: 90000 });
      await k.find(".bpreview__player canvas");
      const media = () =>
        shell(
          `const v = document.querySelector(".bplayer video"); return { t: v.currentTime, paused: v.paused, clock: document.querySelector(".bplayer__clock").textContent };`,
        );
      const playing = async (from) => {
        try {
          return await k.until(
            "the file playing",
            async () => {
              const m = await media();
              return !m.paused && m.t > from + 0.2 && m;
            },
            15000,
          );
        } catch (e) {
          throw new Error(`${e.message}; the player: ${JSON.stringify(await media())}`);
        }
      };
      const paused = async () => {
        const m = await k.until(
          "the file paused",
          async () => {
            const m = await media();
            return m.paused && m;
          },
          5000,
        );
        await sleep(300);
        const t = (await media()).t;
        assert(Math.abs(t - m.t) < 0.001, `the time stands while paused: ${m.t} s, then ${t} s`);
        return m;
      };
      await dismissToasts();
      let at = (await media()).t;
      await k.click('.bplayer__play[aria-label="Play"]');
      await playing(at);
      await k.find('.bplayer__play[aria-label="Pause"]');
      await k.screenshot("batch-preview-playing");
      // A click on the picture pauses, as on a video player.
      const picture = await k.rect(".bplayer .stage__box");
      await k.click({ x: Math.round(picture.x + picture.width / 2), y: Math.round(picture.y + picture.height / 3) });
      at = (await paused()).t;
      await shell(
        `document.activeElement && document.activeElement !== document.body && document.activeElement.blur();`,
      );
      await k.press("Space");
      await playing(at);
      await k.press("Space");
      at = (await paused()).t;
      // K too, as in the editor; the button names the key the editor's table gives.
      await k.press("k");
      await playing(at);
      equal(
        await shell(`return document.querySelector(".bplayer__play").title;`),
        "Pause (Space)",
        "the button's title",
      );
      await k.press("k");
      at = (await paused()).t;
      // The bar: a press three quarters along it seeks there.
      const bar = await k.rect(".bplayer__scrub");
      await k.click({ x: Math.round(bar.x + bar.width * 0.75), y: Math.round(bar.y + bar.height / 2) });
      await k.until("the seek", async () => Math.abs((await media()).t - 15) < 1, 5000);
      await k.waitForText(/^0:1[456] \/ 0:20$/, { within: ".bplayer__clock" });
      equal((await media()).paused, true, "a seek does not play");
      await k.screenshot("batch-preview-sought");
      await next("Review and start");
      await k.waitForText("2 previewed files keep their transcript; the rest are transcribed when the batch runs.");
      await k.waitForText("2 to process", { within: '[data-block="Files"]' });
      await k.waitForText("MP4 video, 720p", { within: '[data-block="Output"]' });
      await k.screenshot("batch-review");
    },
  );

  await check(
    "batch: the run goes on while the user is elsewhere; a stop while b exports ends it cleanly",
    async () => {
      await dismissToasts();
      // A fast machine sends b's caption frames in about a second and the stop would meet its
      // finish, which no stop ends: b's encoder is held from its start, so its frames are still
      // going in when the stop comes (the cancel's SIGKILL ends a held process too). It is told
      // apart by its output, and looked for without the driver's round trips.
      const writesB = (c) => {
        try {
          return fs
            .readFileSync(`/proc/${c.pid}/cmdline`, "utf8")
            .split("\0")
            .some((a) => a.startsWith(path.join(media, "b_subtitled")) && a.includes(".part."));
        } catch {
          return false;
        }
      };
      const holdB = (async () => {
        for (const end = Date.now() + 180000; Date.now() < end; await new Promise((r) => setTimeout(r, 5))) {
          let encoder = null;
          try {
            encoder = childProcesses(appPid()).find((c) => c.name === "ffmpeg" && writesB(c));
          } catch {}
          if (encoder) return process.kill(encoder.pid, "SIGSTOP");
        }
        throw new Error("b's encoder never started");
      })();
      await k.click(await button("Start batch · 2 files"));
      await k.waitForText("Batch running", { within: ".brun__head" });
      // No screen but this one leads elsewhere during a run: the shell is asked directly.
      await shell(`window.morvelaShell.navigate("overview");`);
      await k.waitForText("Running…", { within: '.sidebar__entry[data-route="batch"]' });
      await k.screenshot("batch-sidebar-running");
      await k.click('.sidebar__entry[data-route="batch"]');
      await k.waitForText("Batch running", { within: ".brun__head" });

      await k.click(".batch__back");
      await k.waitForText("Cancel the batch?", { within: ".confirm" });
      await k.click(".confirm__cancel");
      await k.waitForText("Batch running", { within: ".brun__head" });
      assert(!(await k.text(".brun__rows")).includes("Open project"), "Open project is hidden while running");

      await k.until("b exporting", async () => (await rowStatus("b.mp4")) === "exporting", 120000);
      await holdB;
      await k.screenshot("batch-running");
      await k.click(".batch__cancel");
      await toast("Batch cancelled. 1 file is finished.", 60000);
      await k.waitForText("Batch cancelled", { within: ".brun__head" });
      equal(await rowStatus("a.mp4"), "done", "a");
      equal(await rowStatus("b.mp4"), "cancelled", "b");
      await k.waitForText("Done · a_subtitled_720p (2).mp4", { within: '.brun__row[data-file="a.mp4"]' });
      const parts = fs.readdirSync(media).filter((n) => n.includes(".part"));
      equal(parts, [], "partial outputs left");
      await k.screenshot("batch-cancelled");
    },
  );

  await check("batch: continuing finishes b; every planned file is written and nothing was replaced", async () => {
    await dismissToasts();
    await k.click(await button("Continue with 1 file"));
    await toast("Batch finished: 1 video exported", 120000);
    equal(await rowStatus("b.mp4"), "done", "b");
    equal(await shell(`return document.querySelectorAll(".brun__row").length;`), 1, "the run lists only its own file");
    for (const [file, text] of Object.entries(inTheWay))
      equal(fs.readFileSync(file, "utf8"), text, `${path.basename(file)} unchanged`);
    for (const [name, seconds] of [
      ["a", 4],
      ["b", 20],
    ]) {
      const out = path.join(media, `${name}_subtitled_720p (2).mp4`);
      const info = probe(out);
      const video = info.streams.find((s) => s.codec_type === "video");
      equal([video.width, video.height], [1280, 720], `${name} size`);
      assert(
        info.streams.some((s) => s.codec_type === "audio"),
        `${name} has sound`,
      );
      assert(Math.abs(Number(info.format.duration) - seconds) < 0.3, `${name} lasts ${info.format.duration}`);
      const cues = srtTimes(fs.readFileSync(path.join(media, `${name}_subtitled_720p (2).srt`), "utf8"));
      assert(cues.length > 0, `${name} SRT has cues`);
      for (const [start, end] of cues)
        assert(start >= 0 && end > start && end <= seconds + 0.05, `${name} cue ${start}–${end}`);
      const exported = metas().filter((m) => m.videoPath === path.join(media, `${name}.mp4`) && m.exportedAt);
      equal(exported.length, 1, `${name}: one project with its export stamp`);
    }
    // b's cancelled run kept its project, without a stamp.
    equal(metas().filter((m) => m.videoPath === b).length, 2, "b's projects");
    await k.screenshot("batch-finished");
  });

  await check(
    "batch: a new batch by a drop; a file without speech fails while the other runs, and is retried alone",
    async () => {
      await dismissToasts();
      await k.click(await button("New batch"));
      await k.waitForText("Choose the files", { within: ".bstep__heading" });
      await k.dropFiles([silent, a], ".bdrop");
      await k.waitForText("2 files", { within: ".bfiles__head" });
      await k.waitForText("0:04 · 640×360", { within: '.bfile[data-file="a.mp4"]', timeoutMs: 20000 });
      for (const label of [
        "Transcription",
        "Captions",
        "Sound & frame",
        "Output",
        "Preview one file",
        "Review and start",
      ])
        await next(label);
      await dismissToasts();
      await k.click(await button("Start batch · 2 files"));
      await k.until("the clip failed", async () => (await rowStatus("quiet room.mp4")) === "failed", 90000);
      equal(await rowText("quiet room.mp4"), "Failed: No speech was found in this file.", "the failure");
      await toast("1 done, 1 failed. Retry the failed ones from the list.", 120000);
      equal(await rowStatus("a.mp4"), "done", "a ran after the failure");
      assert(fs.existsSync(path.join(media, "a_subtitled_720p (3).mp4")), "a's third export");
      await k.screenshot("batch-failed");
      await dismissToasts();
      await k.click(await button("Retry 1 failed"));
      await toast("0 done, 1 failed. Retry the failed ones from the list.", 90000);
      equal(
        await shell(`return [...document.querySelectorAll(".brun__row")].map((r) => r.dataset.file);`),
        ["quiet room.mp4"],
        "the retry's files",
      );
    },
  );

  await check("batch: a file cut short fails with where it stopped, between two that export", async () => {
    await dismissToasts();
    await k.click(await button("New batch"));
    await k.waitForText("Choose the files", { within: ".bstep__heading" });
    await k.dropFiles([one, damaged, two], ".bdrop");
    await k.waitForText("0:12 · 640×360", { within: '.bfile[data-file="cut short.mp4"]', timeoutMs: 20000 });
    for (const label of [
      "Transcription",
      "Captions",
      "Sound & frame",
      "Output",
      "Preview one file",
      "Review and start",
    ])
      await next(label);
    await dismissToasts();
    await k.click(await button("Start batch · 3 files"));
    await toast("2 done, 1 failed. Retry the failed ones from the list.", 180000);
    equal(
      [await rowStatus("one.mp4"), await rowStatus("cut short.mp4"), await rowStatus("two.mp4")],
      ["done", "failed", "done"],
      "the rows",
    );
    const status = await rowText("cut short.mp4");
    assert(status.startsWith("Failed: ") && DAMAGED.test(status.slice("Failed: ".length)), `the failure: ${status}`);
    await k.waitForText("1 failed", { within: ".brun__head" });
    for (const name of ["one", "two"]) {
      const info = probe(path.join(media, `${name}_subtitled_720p.mp4`));
      assert(Math.abs(Number(info.format.duration) - 3) < 0.3, `${name} lasts ${info.format.duration}`);
    }
    assert(!fs.existsSync(path.join(media, "cut short_subtitled_720p.mp4")), "the damaged file's export is there");
    equal(
      fs.readdirSync(media).filter((n) => n.includes(".part")),
      [],
      "partial outputs left",
    );
    await k.screenshot("batch-damaged");
  });

  await check("batch: the back button leaves batch mode when nothing runs", async () => {
    await k.click(".batch__back");
    await k.find('.shell__main[data-route="dashboard"]');
    equal(await shell(`return !!document.querySelector(".screen-host--batch");`), false, "batch closed");
  });
}
