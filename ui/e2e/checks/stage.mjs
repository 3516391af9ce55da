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
  const audio =
    sound === "none"
      ? []
      : [
          "-f",
          "lavfi",
          "-i",
          sound === "silent" ? `anullsrc=r=44100:cl=mono` : `sine=frequency=440:duration=${seconds}`,
        ];
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    `testsrc=size=${size}:rate=30:duration=${seconds}`,
    ...audio,
    "-t",
    String(seconds),
    "-c:v",
    "libx264",
    "-preset",
    "ultrafast",
    "-pix_fmt",
    "yuv420p",
    ...(sound === "none" ? [] : ["-c:a", "aac"]),
    "-movflags",
    "+faststart",
    file,
  ]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * What the window shows of an element: WebDriver's screenshot of the window
 * (the composited page, video layer included; its element screenshots are
 * offset inside scrolled boxes), read back in the page at points given as
 * fractions of the element's box. Gives [r, g, b] per point.
 */
async function shownPixels(driver, kit, target, points) {
  const box = await kit.rect(target);
  const png = await driver.call("GET", driver.s("/screenshot"));
  return driver.value(
    `const [png, box, points] = args; const img = new Image(); img.src = "data:image/png;base64," + png; await img.decode();
     const c = document.createElement("canvas"); c.width = img.width; c.height = img.height;
     const g = c.getContext("2d"); g.drawImage(img, 0, 0); const k = img.width / window.innerWidth;
     return points.map(([fx, fy]) => [...g.getImageData(Math.floor((box.x + fx * box.width) * k), Math.floor((box.y + fy * box.height) * k), 1, 1).data].slice(0, 3));`,
    png,
    box,
    points,
  );
}

/** The test picture's colour bars across the middle of the frame: none of them black when the video shows. */
const BARS = [
  [0.3, 0.4],
  [0.45, 0.4],
  [0.6, 0.4],
  [0.75, 0.4],
];
const black = (px) => px.every(([r, g, b]) => r + g + b < 30);

const words = [
  { text: "sunny", start: 0.2, end: 0.6, confidence: 1 },
  { text: "river", start: 0.6, end: 1.0, confidence: 1 },
  { text: "stone", start: 1.6, end: 2.2, confidence: 1 },
];

export default async function stageChecks({ driver, kit, check, assert, equal, root, waitFor }) {
  const media = path.join(root, "stage media");
  fs.mkdirSync(media, { recursive: true });
  const landscape = path.join(media, "land scape.mp4");
  const silent = path.join(media, "silent.mp4");
  const mute = path.join(media, "mute.mp4");
  makeClip(landscape, "320x240", 3, "sine");
  makeClip(silent, "320x240", 3, "silent");
  makeClip(mute, "320x240", 3, "none");
  const portrait = path.join(media, "portrait.mp4");
  makeClip(portrait, "1080x1920", 2, "sine");
  // Long enough that a play started by a key (or a check that reads the page slowly under load) is still
  // playing when the next step looks, and that a bleep spans several animation frames of a busy page.
  const walk = path.join(media, "walk.mp4");
  makeClip(walk, "320x240", 20, "sine");
  const cleaned = path.join(media, "cleaned.flac");
  ffmpeg(["-f", "lavfi", "-i", "sine=frequency=660:duration=20", "-c:a", "flac", cleaned]);
  const probe = (file) =>
    driver.value(`return window.morvelaBridge.invoke("get_video_info", { path: args[0] });`, file);

  await check("timeline: tracks from the real commands, a clip moved by a drag with one step", async () => {
    const info = await probe(landscape);
    await kit.mount("Timeline", { videoInfo: info, words, style: { words_per_caption: 2, rtl: false } });
    await kit
      .until(
        "the filmstrip",
        () =>
          driver.value(
            `const i = document.querySelector(".filmstrip__image"); return i && i.complete && i.naturalWidth ? [i.naturalWidth, i.naturalHeight] : null;`,
          ),
        20000,
      )
      .then((size) => equal(size, [3072, 36], "filmstrip image size"));
    await kit.until(
      "the waveform",
      () => driver.value(`return document.querySelector('.timeline__track--audio [data-state="drawn"]') !== null;`),
      20000,
    );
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
    await kit.until(
      "the band",
      () => driver.value(`return document.querySelector('.timeline__track--audio [data-state="drawn"]') !== null;`),
      20000,
    );
    await kit.mount("Timeline", { videoInfo: await probe(mute), words });
    await kit.waitForText("No audio track");
    await kit.screenshot("timeline-no-sound");
  });

  await check("timeline: through Ctrl+wheel zooms each clip and tick stays at its time × pixels a second", async () => {
    const info = await probe(walk);
    // One word a caption, 0.3 s each: 18 px at the fitted zoom, under the 6 px floor at 8 px a second.
    const spread = Array.from({ length: 40 }, (_, i) => ({
      text: `w${i}`,
      start: i * 0.5,
      end: i * 0.5 + 0.3,
      confidence: 1,
    }));
    await kit.mount("Timeline", { videoInfo: info, words: spread, style: { words_per_caption: 1, rtl: false } });
    await kit.find('[data-caption="0"]');
    const off = await driver.value(
      `const [duration, words, ups, downs] = args;
       const scroll = document.querySelector(".timeline__scroll");
       const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
       const worst = [];
       const look = () => {
         const content = document.querySelector(".timeline__content").getBoundingClientRect();
         const pps = content.width / duration;
         let clip = 0, tick = 0, floor = 0;
         for (const el of document.querySelectorAll(".clip")) {
           const w = words[Number(el.dataset.caption)];
           const r = el.getBoundingClientRect();
           const width = Math.max(6, (w.end - w.start) * pps);
           if (width === 6) floor++;
           clip = Math.max(clip, Math.abs(r.left - content.left - w.start * pps), Math.abs(r.width - width));
         }
         for (const el of document.querySelectorAll(".ruler__major")) {
           const [m, s] = el.textContent.split(":").map(Number);
           tick = Math.max(tick, Math.abs(el.getBoundingClientRect().left - content.left - (m * 60 + s) * pps));
         }
         worst.push({ pps: +pps.toFixed(3), clip: +clip.toFixed(3), tick: +tick.toFixed(3), floor, clips: document.querySelectorAll(".clip").length });
       };
       const wheel = async (deltaY) => {
         scroll.dispatchEvent(new WheelEvent("wheel", { deltaY, ctrlKey: true, bubbles: true, cancelable: true, clientX: 300, clientY: 100 }));
         await frame();
         await frame();
       };
       look();
       for (let i = 0; i < ups; i++) await wheel(-100);
       look();
       for (let i = 0; i < downs; i++) await wheel(100);
       look();
       return worst;`,
      info.duration,
      spread,
      3,
      30,
    );
    for (const o of off) assert(o.clip < 0.05 && o.tick < 0.05 && o.clips > 0, `off the times by ${JSON.stringify(o)}`);
    assert(Math.abs(off[2].pps - 8) < 0.01, `zoomed out to the least: ${off[2].pps}`);
    assert(off[1].floor === 0 && off[2].floor === off[2].clips, `the 6 px floor: ${JSON.stringify(off)}`);
    await kit.screenshot("timeline-zoomed-out");
  });

  await check("stage: captions drawn over the video, the landscape menu, the safe position sent", async () => {
    const info = await probe(landscape);
    await kit.mount("PreviewStage", { videoInfo: info, words, style: { font_size: 40 }, seekTime: 0.4 });
    await kit.until(
      "one overlay canvas",
      () => driver.value(`return document.querySelectorAll("canvas.stage__overlay").length === 1;`),
      10000,
    );
    await kit.until(
      "caption pixels",
      () =>
        driver.value(`const c = document.querySelector("canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        for (let i = 3; i < d.length; i += 4) if (d[i]) return true; return false;`),
      10000,
    );
    await kit.click('button[title="Choose platform"]');
    const rows = await driver.value(
      `return [...document.querySelectorAll(".stage__menu-label")].map((e) => e.textContent);`,
    );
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

  // Samples the stage's video once per animation frame while `body` runs (an
  // async function's text), giving [time, muted, paused] per frame.
  const sampled = (body) =>
    driver.value(
      `const v = window.__stageVideo; const out = []; let on = true;
     const tick = () => { if (!on) return; out.push([v.currentTime, v.muted, v.paused]); requestAnimationFrame(tick); };
     requestAnimationFrame(tick);
     try { await (async () => { ${body} })(); } finally { on = false; }
     return out;`,
    );
  const video = (expr) => driver.value(`const v = window.__stageVideo; return ${expr};`);

  await check("stage: a seek asked before the metadata lands when it comes, and the picture shows", async () => {
    const info = await probe(landscape);
    await kit.unmount();
    const before = await driver.value(
      `await window.__host.mountComponent("PreviewStage", { videoInfo: args[0], words: [], seekTime: 0.4 });
       // The test page renders the stage on its next turn, not inside the mount call.
       for (const end = Date.now() + 5000; !window.__stageVideo && Date.now() < end; ) await new Promise((r) => setTimeout(r, 2));
       return [window.__stageVideo.readyState, window.__host.callsOf("onSeekComplete").length];`,
      info,
    );
    equal(before, [0, 1], "no metadata yet, the request already complete");
    await kit.until("the seek landed", () => video(`v.readyState >= 2 && Math.abs(v.currentTime - 0.4) < 0.01`));
    // A second seek shortly after loading: the case where the GL video sink lost the picture (see run.mjs).
    await sleep(300);
    await kit.update({ seekTime: 1.2 });
    await kit.until("the second seek", () => video(`!v.seeking && Math.abs(v.currentTime - 1.2) < 0.01`));
    await sleep(300);
    const shown = await shownPixels(driver, kit, ".stage__box", BARS);
    assert(!black(shown), `the video area is black: ${JSON.stringify(shown)}`);
    await kit.screenshot("stage-seek-picture");
  });

  await check(
    "stage: playing skips cuts and stops at the duration; paused inside a cut stays; captions hide and show",
    async () => {
      const info = await probe(landscape);
      await kit.mount("PreviewStage", {
        videoInfo: info,
        words,
        style: { font_size: 40 },
        cuts: [
          { start: 0.5, end: 1.5 },
          { start: 2.4, end: 9 },
        ],
      });
      await kit.until("the video", () => video(`v.readyState >= 2`));
      const frames = await sampled(`const v = window.__stageVideo; v.muted = true; await v.play();
      await new Promise((r) => { const end = Date.now() + 6000; const t = () => (v.currentTime >= v.duration - 0.01 || Date.now() > end ? r() : setTimeout(t, 20)); t(); });`);
      for (let i = 0; i + 1 < frames.length; i++) {
        const [t] = frames[i];
        if (t >= 0.5 && t < 1.5) assert(frames[i + 1][0] >= 1.5, `frame after ${t} reads ${frames[i + 1][0]}`);
      }
      assert(
        frames.some(([t]) => t >= 1.5 && t < 2.4),
        "played on after the first cut",
      );
      assert(
        Math.abs((await video("v.currentTime")) - 3) < 0.05,
        `ends at the duration, not ${await video("v.currentTime")}`,
      );
      await kit.update({ seekTime: 1 });
      await sleep(400);
      equal(await video("v.currentTime"), 1, "paused inside a cut");

      const inked = () =>
        driver.value(`const c = document.querySelector("canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i]) n++; return n;`);
      await kit.update({ seekTime: 0.3 });
      await kit.until("caption pixels", async () => (await inked()) > 0);
      await kit.click("button[title='Hide captions and show the raw footage']");
      await kit.until("no caption pixels", async () => (await inked()) === 0, 2000);
      await kit.click("button[title='Show captions over the footage']");
      await kit.until("caption pixels again", async () => (await inked()) > 0, 2000);
      await kit.update({ videoInfo: await probe(silent) });
      await kit.until("the other clip", () => video(`v.readyState >= 1 && v.currentSrc.includes("silent")`));
      equal(
        await driver.value(`return document.querySelectorAll("canvas.stage__overlay").length;`),
        1,
        "one overlay after the media changed",
      );
    },
  );

  // The bleep tone is recorded by wrapping the page's audio context before the stage makes one.
  const recordTone = () =>
    driver.value(`
    const Real = window.__RealAudioContext ?? window.AudioContext;
    window.__RealAudioContext = Real;
    window.__tone = { frequency: [], targets: [] };
    window.AudioContext = class extends Real {
      createOscillator() { const o = super.createOscillator(); queueMicrotask(() => window.__tone.frequency.push(o.frequency.value)); return o; }
      createGain() {
        const g = super.createGain(); const set = g.gain.setTargetAtTime.bind(g.gain);
        g.gain.setTargetAtTime = (v, at, tc) => { window.__tone.targets.push([Math.round(v * 1000) / 1000, tc]); return set(v, at, tc); };
        return g;
      }
    };`);

  await check(
    "stage: a bleep mutes the sound and sounds the tone while playing over it, not after or when paused",
    async () => {
      await recordTone();
      const info = await probe(walk);
      await kit.mount("PreviewStage", { videoInfo: info, words, bleeps: [{ start: 0.8, end: 2.8 }] });
      await kit.until("the video", () => video(`v.readyState >= 2`));
      // The stage switches in its own frame callback: the first frame past each edge may read the old state.
      const frames = await sampled(`const v = window.__stageVideo; v.volume = 0.8; await v.play();
      await new Promise((r) => { const t = () => (v.currentTime >= 4 ? r() : setTimeout(t, 20)); t(); }); v.pause();`);
      const inside = frames.filter(([t, , paused]) => !paused && t >= 0.8 && t < 2.8).slice(1);
      const after = frames.filter(([t, , paused]) => !paused && t >= 2.8).slice(1);
      assert(inside.length && inside.every(([, muted]) => muted), `muted over the bleep: ${JSON.stringify(inside)}`);
      assert(after.length && after.every(([, muted]) => !muted), `sounds again after it: ${JSON.stringify(after)}`);
      const tone = await driver.value(`return window.__tone;`);
      equal(tone.frequency, [1000], "one 1000 Hz tone");
      equal(
        tone.targets.slice(0, 2),
        [
          [0.2, 0.002],
          [0, 0.002],
        ],
        "a quarter of the volume, then silence",
      );
      // Paused inside the bleep: the tone stops and the sound comes back.
      await sampled(
        `const v = window.__stageVideo; v.currentTime = 0.9; await v.play(); await new Promise((r) => setTimeout(r, 250)); v.pause();`,
      );
      await kit.until("paused inside: unmuted", () =>
        video("v.paused && !v.muted && v.currentTime > 0.8 && v.currentTime < 2.8"),
      );
      equal(
        (await driver.value(`return window.__tone.targets;`)).slice(-1),
        [[0, 0.002]],
        "paused inside: the tone off",
      );
    },
  );

  await check(
    "stage: the cleaned sound plays instead of the video's and follows play, pause, rate and drift",
    async () => {
      const info = await probe(walk);
      await kit.mount("PreviewStage", { videoInfo: info, words, enhancedAudio: cleaned });
      await kit.until("both loaded", () =>
        driver.value(
          `const s = document.querySelector("audio.stage__sound"); return window.__stageVideo.readyState >= 2 && s && s.readyState >= 2;`,
        ),
      );
      const sound = (expr) =>
        driver.value(
          `const v = window.__stageVideo; const s = document.querySelector("audio.stage__sound"); return ${expr};`,
        );
      equal(
        await sound("[v.muted, s.paused, s.currentSrc.endsWith('cleaned.flac')]"),
        [true, true, true],
        "video muted, sound waiting",
      );
      // WebKit lets a page start sound only after a person has touched it: a click on the picture first.
      await kit.click(".stage__box");
      await sound("void v.play()");
      await kit.until("the sound playing", () => sound("!s.paused && s.currentTime > 0.1"));
      await sound("void (v.playbackRate = 1.5)");
      await kit.until("the rate copied", () => sound("s.playbackRate === 1.5"));
      await sound("void (s.currentTime = v.currentTime + 0.5)");
      await kit.until("the sound pulled back", () =>
        sound("!s.seeking && Math.abs(s.currentTime - v.currentTime) < 0.1"),
      );
      await sound("v.pause()");
      await kit.until("the sound paused", () => sound("s.paused && Math.abs(s.currentTime - v.currentTime) <= 0.03"));
    },
  );

  await check(
    "stage: panning a reframed clip by dragging the picture; a press on a caption drags the caption",
    async () => {
      const info = await probe(landscape);
      // Cropped to 9:16 from the middle of the 320 × 240 source: 185 pixels of slack across.
      const reframed = {
        ...info,
        width: 135,
        height: 240,
        source_width: 320,
        source_height: 240,
        crop: { x: 92.5, y: 0, w: 135, h: 240 },
        reframe: { aspect: "9:16", pan: 0.5 },
      };
      await kit.mount("PreviewStage", { videoInfo: reframed, words, style: { font_size: 30 }, seekTime: 0.4 });
      await kit.until("caption pixels", () =>
        driver.value(`const c = document.querySelector("canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      for (let i = 3; i < d.length; i += 4) if (d[i]) return true; return false;`),
      );
      const box = await kit.rect(".stage__box");
      const scale = box.width / 135;
      await kit.drag(
        { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height * 0.2) },
        { dx: 40, dy: 0 },
        { steps: 5 },
      );
      const pans = (await kit.calls("onReframe")).map(([r]) => r.pan);
      assert(pans.length > 0, "no pan sent");
      assert(
        Math.abs(pans[pans.length - 1] - (0.5 - 40 / scale / 185)) < 0.01,
        `pan ${pans[pans.length - 1]} at scale ${scale}`,
      );
      await kit.screenshot("stage-reframed");
      // The caption's inked box, in the page's pixels.
      const ink =
        await driver.value(`const c = document.querySelector("canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let x0 = c.width, y0 = c.height, x1 = 0, y1 = 0;
      for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) if (d[(y * c.width + x) * 4 + 3] > 200) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }
      const r = c.getBoundingClientRect(); const k = r.width / c.width;
      return { x: Math.round(r.x + ((x0 + x1) / 2) * k), y: Math.round(r.y + ((y0 + y1) / 2) * k), percent: ((y0 + y1) / 2 / c.height) * 100 };`);
      const pansBefore = (await kit.calls("onReframe")).length;
      await kit.drag({ x: ink.x, y: ink.y }, { dx: 0, dy: -60 }, { steps: 5 });
      const drops = await kit.calls("onCaptionDrag");
      equal(drops.length, 1, "one caption drop");
      const expected = ink.percent - (60 / box.height) * 100;
      assert(
        Math.abs(drops[0][2] - expected) < 3,
        `dropped at ${JSON.stringify(drops[0])}, the ink's centre moved to ${expected}`,
      );
      equal((await kit.calls("onReframe")).length, pansBefore, "the picture did not pan");
    },
  );

  await check(
    "stage: a caption dragged past the frame's bottom edge shows inside the frame, where it lands when let go",
    async () => {
      const info = await probe(landscape);
      const style = {
        font_size: 30,
        outline_size: 3,
        shadow_color: "#000000",
        shadow_opacity: 0.8,
        position: "center",
      };
      await kit.mount("PreviewStage", { videoInfo: info, words, style, seekTime: 0.4 });
      // The overlay's inked rows, and the ink's centre in the page's pixels.
      const inked = () =>
        driver.value(`const c = document.querySelector("canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let x0 = c.width, y0 = c.height, x1 = -1, y1 = -1;
      for (let y = 0; y < c.height; y++) for (let x = 0; x < c.width; x++) if (d[(y * c.width + x) * 4 + 3] > 16) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }
      const r = c.getBoundingClientRect(); const k = r.width / c.width;
      return x1 < 0 ? null : { top: y0, bottom: y1, height: c.height, x: Math.round(r.x + ((x0 + x1) / 2) * k), y: Math.round(r.y + ((y0 + y1) / 2) * k) };`);
      await kit.until("caption pixels", async () => !!(await inked()));
      const rest = await inked();
      const box = await kit.rect(".stage__box");
      // Held well below the picture: the caption shows at the bottom, whole, and no lower.
      await kit.drag(
        { x: rest.x, y: rest.y },
        { x: rest.x, y: Math.round(box.y + box.height + 80) },
        { steps: 6, hold: true },
      );
      await kit.until("the dragged caption drawn", async () => (await inked())?.top > rest.top);
      const held = await inked();
      await kit.screenshot("stage-caption-held-low");
      await driver.call("POST", driver.s("/actions"), {
        actions: [
          {
            type: "pointer",
            id: "mouse",
            parameters: { pointerType: "mouse" },
            actions: [{ type: "pointerUp", button: 0 }],
          },
        ],
      });
      assert(
        held && held.top > rest.top && held.bottom < held.height - 2,
        `held at rows ${held?.top}–${held?.bottom} of ${held?.height}; at rest ${rest.top}–${rest.bottom}`,
      );
      const drops = await kit.calls("onCaptionDrag");
      equal(drops.length, 1, "one caption drop");
      const [, x, y] = drops[0];
      assert(y > 100, `dropped at ${JSON.stringify(drops[0])}, not below the frame`);
      // The owner stores the drop as the caption's place: it stays where it showed while held.
      await kit.update({ style: { ...style, x, y } });
      await kit.until("the caption at its new place", async () => (await inked())?.top !== rest.top);
      const landed = await inked();
      assert(
        Math.abs(landed.top - held.top) <= 1 && Math.abs(landed.bottom - held.bottom) <= 1,
        `landed at rows ${landed.top}–${landed.bottom}, held at ${held.top}–${held.bottom}`,
      );
    },
  );

  await check(
    "stage: a portrait clip lists six platforms, warns, and moves the captions into the safe area",
    async () => {
      const info = await probe(portrait);
      const style = { font_size: 70, outline_size: 3, position: "bottom", caption_layout: "single_line" };
      await kit.mount("PreviewStage", { videoInfo: info, words, style, seekTime: 0.4 });
      await kit.until("the video", () => video(`v.readyState >= 2`));
      await kit.click('button[title="Choose platform"]');
      const rows = await driver.value(
        `return [...document.querySelectorAll(".stage__menu-label")].map((e) => e.textContent);`,
      );
      equal(
        rows,
        ["All platforms", "TikTok", "Instagram Reels", "Facebook Reels", "YouTube Shorts", "Title safe (10%)"],
        "portrait rows",
      );
      await kit.click(".stage__menu-row");
      await kit.waitForText("Captions overlap All platforms UI — fix", { within: ".stage__bar" });
      await kit.screenshot("stage-portrait-zone");
      await kit.click(".stage__warning");
      const [[sent]] = await kit.calls("onStyleChange");
      assert(Math.abs(sent.x - 42.5) < 1e-9 && Math.abs(sent.y - 70.25) < 0.01, JSON.stringify(sent));
      await kit.until("the warning gone", () => driver.value(`return !document.querySelector(".stage__warning");`));
      assert(
        !black(
          await shownPixels(driver, kit, ".stage__box", [
            [0.3, 0.45],
            [0.5, 0.45],
            [0.7, 0.45],
          ]),
        ),
        "the portrait picture shows",
      );
    },
  );

  await check("timeline: trims held at their limits, a ruler scrub, and the text field's keys", async () => {
    const info = await probe(landscape);
    const two = { words_per_caption: 2, rtl: false };
    await kit.mount("Timeline", { videoInfo: info, words, style: two });
    await kit.find('[data-caption="1"]');
    const last = async () => {
      const c = await kit.calls("onWordsChange");
      return c.length ? c[c.length - 1][0] : null;
    };
    // The start grip dragged far right stops at the second word's start; the end grip dragged far left stops 0.1 s after its word starts.
    await kit.drag('[data-caption="0"] .clip__grip--start', { dx: 400, dy: 0 }, { steps: 6 });
    equal((await last())[0].start, 0.6, "start held at the next word");
    await kit.drag('[data-caption="1"] .clip__grip--end', { dx: -400, dy: 0 }, { steps: 6 });
    assert(Math.abs((await last())[2].end - 1.7) < 1e-9, `end held at ${(await last())[2].end}`);
    equal((await kit.calls("onBeginEdit")).length, 2, "one step a drag");

    // Scrub: a press on the ruler seeks there, the drag follows on the window.
    const ruler = await kit.rect(".timeline__ruler");
    const pps = Number(await driver.value(`return document.querySelector('input[aria-label="Timeline zoom"]').value;`));
    const scroll = await driver.value(`return document.querySelector(".timeline__scroll").scrollLeft;`);
    const at = (t) => Math.round(ruler.x + t * pps - scroll);
    await kit.drag(
      { x: at(0.5), y: Math.round(ruler.y + ruler.height / 2) },
      { dx: Math.round(pps), dy: 40 },
      { steps: 4 },
    );
    const seeks = (await kit.calls("onSeek")).map(([t]) => t);
    assert(
      Math.abs(seeks[0] - 0.5) < 0.05 && Math.abs(seeks[seeks.length - 1] - 1.5) < 0.05,
      `seeks ${JSON.stringify(seeks)}`,
    );

    // Double-click opens the field; Alt+Enter breaks the line; Enter saves.
    await kit.mount("Timeline", { videoInfo: info, words, style: two });
    await kit.doubleClick('[data-caption="1"] .clip__text');
    await kit.until("the field", () => kit.focused(".clip__field"));
    await kit.press("End");
    await kit.type(".clip__field", " wall");
    await kit.press("Home", "ArrowRight", "ArrowRight", "ArrowRight", "ArrowRight", "ArrowRight", "Alt+Enter");
    await kit.screenshot("timeline-text-field");
    await kit.press("Enter");
    const saved = await last();
    equal(
      saved.slice(2).map((w) => [w.text, !!w.row_break]),
      [
        ["stone", false],
        ["wall", true],
      ],
      "retyped with a line break",
    );
    equal(
      (await kit.calls("onBeginEdit")).map(([label]) => label),
      ["Edit caption text"],
      "one step",
    );

    // Escape leaves the words as they were, even though the field then loses its focus.
    await kit.mount("Timeline", { videoInfo: info, words, style: two });
    await kit.doubleClick('[data-caption="0"] .clip__text');
    await kit.until("the field", () => kit.focused(".clip__field"));
    await kit.type(".clip__field", " lost");
    await kit.press("Escape");
    await kit.until("the field closed", () => driver.value(`return !document.querySelector(".clip__field");`));
    await kit.click('[data-caption="1"] .clip__text');
    equal(await kit.calls("onWordsChange"), [], "nothing saved");
    equal(await kit.calls("onBeginEdit"), [], "no step");
    await kit.unmount();
  });

  await check(
    "editor: the mounted stage shows the clip with its captions, and the timeline moves and scrubs them",
    async () => {
      const id = await driver.value(
        `const shell = window.morvelaShell; const fresh = shell.projects.createProject();
       const info = await window.morvelaBridge.invoke("get_video_info", { path: args[0] });
       const data = { ...fresh.data, videoPath: args[0], videoInfo: info, words: args[1], pristineWords: args[1].map((w) => ({ ...w })) };
       await shell.projects.saveProject(data, { ...fresh.meta, name: "Stage and timeline" });
       await shell.projects.reload();
       await shell.openProjectById(fresh.meta.id);
       return fresh.meta.id;`,
        walk,
        words,
      );
      assert(id, "seeded");
      await kit.find(".editor .stage__video");
      await kit.until(
        "the editor's video",
        () => driver.value(`const v = document.querySelector(".editor .stage__video"); return v.readyState >= 2;`),
        20000,
      );
      await kit.find('.editor [data-caption="0"]');
      const store = (expr) => driver.value(`const e = window.morvelaShell.editor; return ${expr};`);
      const pps = Number(
        await driver.value(`return document.querySelector('.editor input[aria-label="Timeline zoom"]').value;`),
      );
      await kit.drag('.editor [data-caption="0"] .clip__text', { dx: Math.round(pps / 2), dy: 0 }, { steps: 5 });
      const moved = await store("e.store.state.doc.words.map((w) => w.start)");
      assert(Math.abs(moved[0] - (0.2 + 0.5)) < 0.06, `moved ${JSON.stringify(moved)}`);
      equal(await driver.value(`return window.morvelaShell.editor.history.undoLabel();`), "Move caption", "one step");
      const ruler = await kit.rect(".editor .timeline__ruler");
      const scroll = await driver.value(`return document.querySelector(".editor .timeline__scroll").scrollLeft;`);
      await kit.click({ x: Math.round(ruler.x + 0.9 * pps - scroll), y: Math.round(ruler.y + ruler.height / 2) });
      await kit.until("the video at the scrub", () =>
        driver.value(
          `const v = document.querySelector(".editor .stage__video"); return !v.seeking && Math.abs(v.currentTime - 0.9) < 0.05;`,
        ),
      );
      await kit.until("caption pixels", () =>
        driver.value(`const c = document.querySelector(".editor canvas.stage__overlay"); const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      for (let i = 3; i < d.length; i += 4) if (d[i]) return true; return false;`),
      );
      await sleep(300);
      await kit.screenshot("editor-stage-timeline");
      const shown = await shownPixels(driver, kit, ".editor .stage__box", BARS);
      assert(!black(shown), `the editor's picture is black: ${JSON.stringify(shown)}`);
    },
  );

  await check(
    "editor: Space and K play and pause the preview and the clock moves; so does the palette's Play row",
    async () => {
      const v = (expr) => driver.value(`const v = document.querySelector(".editor .stage__video"); return ${expr};`);
      const playButton = () =>
        driver.value(`return document.querySelector(".editor .tl-btn--play").getAttribute("aria-label");`);
      const clock = () => driver.value(`return document.querySelector(".editor [data-clock]").textContent;`);
      // Nothing focused: the keys go to the editor.
      await driver.value(
        `document.activeElement && document.activeElement !== document.body && document.activeElement.blur();`,
      );
      // Read in the page, frame by frame: the captions drawn while the first caption plays.
      const drawnWhilePlaying = () =>
        driver.value(
          `const v = document.querySelector(".editor .stage__video"); const c = document.querySelector(".editor canvas.stage__overlay");
       const inked = () => { const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data; for (let i = 3; i < d.length; i += 16) if (d[i]) return true; return false; };
       for (const end = performance.now() + 8000; performance.now() < end && v.currentTime < 2.1;) {
         await new Promise((r) => requestAnimationFrame(r));
         if (!v.paused && v.currentTime > 0.25 && v.currentTime < 2.1 && inked()) return true;
       }
       return false;`,
        );
      const playsAndPauses = async (how, start, stop, drawn = false) => {
        await kit.press("Home");
        await kit.until(`${how}: at the start`, () => v(`v.paused && !v.seeking && v.currentTime < 0.05`));
        const before = await clock();
        await start();
        if (drawn) assert(await drawnWhilePlaying(), `${how}: no captions drawn while the first caption plays`);
        await kit.until(
          `${how}: playing`,
          async () => (await playButton()) === "Pause" && (await v(`!v.paused && v.currentTime > 0.2`)),
        );
        await kit.until(`${how}: the clock moves`, async () => (await clock()) !== before);
        await stop();
        await kit.until(
          `${how}: paused before the end`,
          async () => (await playButton()) === "Play" && (await v(`v.paused && v.currentTime < v.duration - 0.05`)),
        );
      };
      await playsAndPauses(
        "Space",
        () => kit.press("Space"),
        () => kit.press("Space"),
        true,
      );
      await playsAndPauses(
        "K",
        () => kit.press("k"),
        () => kit.press("k"),
      );
      const fromPalette = async (label) => {
        await kit.press("Control+k");
        await kit.type('input[aria-label="Search commands"]', label.toLowerCase());
        await kit.waitForText(label, { within: "#palette-play" });
        await kit.press("Enter");
        await kit.until("the palette closed", () => driver.value(`return !document.querySelector("#palette-play");`));
      };
      await playsAndPauses(
        "the palette",
        () => fromPalette("Play"),
        () => fromPalette("Pause"),
      );
    },
  );
}
