// The preview stage and the timeline on the component test page, over clips
// made at test time and media records from the real probe.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

function ffmpeg(args) {
  const r = spawnSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { timeout: 60000 });
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

function makeClip(file, size, seconds, sound) {
  const audio = sound === "none" ? [] : ["-f", "lavfi", "-i", sound === "silent" ? `anullsrc=r=44100:cl=mono` : `sine=frequency=440:duration=${seconds}`];
  ffmpeg(["-f", "lavfi", "-i", `testsrc=size=${size}:rate=30:duration=${seconds}`, ...audio, "-t", String(seconds),
    "-c:v", "libx264", "-pix_fmt", "yuv420p", ...(sound === "none" ? [] : ["-c:a", "aac"]), "-movflags", "+faststart", file]);
}

const words = [
  { text: "sunny", start: 0.2, end: 0.6, confidence: 1 },
  { text: "river", start: 0.6, end: 1.0, confidence: 1 },
  { text: "stone", start: 1.6, end: 2.2, confidence: 1 },
];

export default async function stageChecks({ driver, kit, check, assert, equal, root }) {
  const media = path.join(root, "stage media");
  fs.mkdirSync(media, { recursive: true });
  const landscape = path.join(media, "land scape.mp4");
  const silent = path.join(media, "silent.mp4");
  const mute = path.join(media, "mute.mp4");
  makeClip(landscape, "320x240", 3, "sine");
  makeClip(silent, "320x240", 3, "silent");
  makeClip(mute, "320x240", 3, "none");
  const probe = (file) => driver.value(`return window.morvelaBridge.invoke("get_video_info", { path: args[0] });`, file);

  await check("timeline: tracks from the real commands, a clip moved by a drag with one step", async () => {
    const info = await probe(landscape);
    await kit.mount("Timeline", { videoInfo: info, words, style: { words_per_caption: 2, rtl: false } });
    await kit.until("the filmstrip", () => driver.value(`const i = document.querySelector(".filmstrip__image"); return i && i.complete && i.naturalWidth ? [i.naturalWidth, i.naturalHeight] : null;`), 20000)
      .then((size) => equal(size, [3072, 36], "filmstrip image size"));
    await kit.until("the waveform", () => driver.value(`return document.querySelector('.timeline__track--audio [data-state="drawn"]') !== null;`), 20000);
    const pps = Number(await driver.value(`return document.querySelector('input[aria-label="Timeline zoom"]').value;`));
    await kit.drag('[data-caption="0"] .clip__text', { dx: 60, dy: 0 }, { steps: 6 });
    const begins = await kit.calls("onBeginEdit");
    equal(begins, [["Move caption"]], "one step for the drag");
    const changed = await kit.calls("onWordsChange");
    const last = changed[changed.length - 1][0];
    assert(Math.abs(last[0].start - (0.2 + 60 / pps)) < 0.05, `first word at ${last[0].start}, pps ${pps}`);
    equal(last[2].start, 1.6, "the other caption stays");
    await kit.screenshot("timeline-landscape");
  });

  await check("timeline: a silent clip draws a thin band, a clip without sound says so", async () => {
    await kit.mount("Timeline", { videoInfo: await probe(silent), words });
    await kit.until("the band", () => driver.value(`return document.querySelector('.timeline__track--audio [data-state="drawn"]') !== null;`), 20000);
    await kit.mount("Timeline", { videoInfo: await probe(mute), words });
    await kit.waitForText("No audio track");
    await kit.screenshot("timeline-no-sound");
  });

  await check("stage: captions drawn over the video, the landscape menu, the safe position sent", async () => {
    const info = await probe(landscape);
    await kit.mount("PreviewStage", { videoInfo: info, words, style: { font_size: 40 }, seekTime: 0.4 });
    await kit.until("one overlay canvas", () => driver.value(`return document.querySelectorAll("canvas.stage__overlay").length === 1;`), 10000);
    await kit.until("caption pixels", () =>
      driver.value(`const c = document.querySelector("canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        for (let i = 3; i < d.length; i += 4) if (d[i]) return true; return false;`), 10000);
    await kit.click('button[title="Choose platform"]');
    const rows = await driver.value(`return [...document.querySelectorAll(".stage__menu-label")].map((e) => e.textContent);`);
    equal(rows, ["All platforms", "Title safe (10%)"], "landscape rows");
    await kit.screenshot("stage-menu");
    await kit.click(".stage__menu-move");
    const sent = await kit.calls("onStyleChange");
    equal(sent.length, 1, "one style change");
    assert(sent[0][0].x > 0 && sent[0][0].y > 0, JSON.stringify(sent));
    await kit.click(".stage__split-main");
    await kit.screenshot("stage-safe-zone");
    await kit.unmount();
  });
}
