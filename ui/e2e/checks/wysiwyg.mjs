// Preview = export: for a table of templates and frame shapes, the editor's
// paused preview at a caption time and the exported MP4's frame at that time
// show the caption in the same place, at the same size and in the same main
// colour; the frosted-glass rows also show the same blurred picture under the
// card. The preview is read from the window's screenshot (with the captions
// shown, then hidden), the export with ffmpeg (against the source frame,
// reframed as the export reframes it). Each export is started from the
// export sheet, as a person does.
//
// Pictures are compared in cells of 1/90 of the frame's shorter side, which
// evens out the encoder's noise. Tolerances: the caption's box, as fractions
// of the frame, within 2.5 % of the frame's width and height plus one cell;
// the main colour of each within 48 in each channel of one of the other's
// three commonest (the export is H.264 with half-resolution colour); under a frosted card the change the caption makes
// to the picture within 14 levels a channel on average, and under 0.6 of the
// difference a sharp (unblurred) card would make.
import fs from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { harnessCode, installHarness } from "../engine/bundle.mjs";
import { decodePng, frameRgba } from "../media.mjs";
import { screensDir } from "../kit.mjs";
import { ffmpeg, openStoredProject } from "../editorProject.mjs";

const FPS = 30;
/** The caption time compared: a whole frame, inside the first caption, after its entry. */
const T = 1.0;

const SHAPES = {
  landscape: { clip: "landscape" },
  portrait: { clip: "portrait" },
  small: { clip: "small" },
  // The landscape clip reframed to 9:16 in the middle.
  reframed: { clip: "landscape", reframe: { aspect: "9:16", pan: 0.5 } },
};
const CLIPS = { landscape: "1280x720", portrait: "720x1280", small: "640x360" };

const latin = ["keep", "every", "moment", "bright", "today"];
const ROWS = [
  { name: "plain", template: "Podcast Clean", shape: "landscape", texts: latin },
  { name: "glow", template: "Neon Glow", shape: "portrait", texts: latin },
  { name: "box", template: "White Box Fill", shape: "small", texts: latin },
  { name: "glass", template: "Liquid Glass", shape: "reframed", texts: latin, glass: true },
  { name: "glass, small frame", template: "Liquid Glass", shape: "small", texts: latin, glass: true },
  { name: "hero word", template: "Hero Word", shape: "landscape", texts: ["wait", "for", "this", "moment"] },
  { name: "right-to-left", template: "Urdu / Arabic", shape: "portrait", texts: ["مرحبا", "بكم", "جميعا", "اليوم"] },
  { name: "non-Latin script", template: "Hindi / Devanagari", shape: "small", texts: ["नमस्ते", "दोस्तों", "आज", "फिर"] },
  { name: "emoji", template: "TikTok Viral", shape: "landscape", texts: ["fire", "🔥", "love", "❤️", "wow"] },
];

function words(texts) {
  return texts.map((text, i) => ({ text, start: 0.2 + i * 0.35, end: 0.5 + i * 0.35, confidence: 1 }));
}

/** Cells across the frame's shorter side: pictures are compared cell by cell, which evens out the encoder's noise. */
const CELLS = 90;

/** Mean RGB of each cell of a cw × ch grid laid over a w × h RGBA picture. */
function cellsOf(data, w, h, cw, ch) {
  const sum = new Float64Array(cw * ch * 3);
  const n = new Float64Array(cw * ch);
  for (let y = 0; y < h; y++) {
    const cy = Math.min(ch - 1, Math.floor(((y + 0.5) / h) * ch));
    for (let x = 0; x < w; x++) {
      const c = cy * cw + Math.min(cw - 1, Math.floor(((x + 0.5) / w) * cw));
      const i = (y * w + x) * 4;
      sum[c * 3] += data[i];
      sum[c * 3 + 1] += data[i + 1];
      sum[c * 3 + 2] += data[i + 2];
      n[c]++;
    }
  }
  for (let c = 0; c < cw * ch; c++) for (let k = 0; k < 3; k++) sum[c * 3 + k] /= n[c] || 1;
  return sum;
}

/**
 * Where a picture with the caption (`a`, w × h RGBA) differs from the same
 * picture without it (`b`): the box of the changed cells as fractions of the
 * frame, and the caption's three commonest colours, commonest first (of `a`'s
 * pixels in those cells that the caption changed most).
 */
function captionOf(a, b, w, h, grid) {
  const [cw, ch] = grid;
  const A = cellsOf(a, w, h, cw, ch);
  const B = cellsOf(b, w, h, cw, ch);
  let x0 = cw,
    y0 = ch,
    x1 = -1,
    y1 = -1;
  const changed = new Uint8Array(cw * ch);
  for (let c = 0; c < cw * ch; c++) {
    if (
      Math.abs(A[c * 3] - B[c * 3]) + Math.abs(A[c * 3 + 1] - B[c * 3 + 1]) + Math.abs(A[c * 3 + 2] - B[c * 3 + 2]) <=
      60
    )
      continue;
    changed[c] = 1;
    const x = c % cw;
    const y = Math.floor(c / cw);
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  if (x1 < 0) return null;
  const bins = new Map();
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const c =
        Math.min(ch - 1, Math.floor(((y + 0.5) / h) * ch)) * cw + Math.min(cw - 1, Math.floor(((x + 0.5) / w) * cw));
      if (!changed[c]) continue;
      const i = (y * w + x) * 4;
      // The caption's own pixels: a translucent card only tints the picture under it.
      if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) <= 150) continue;
      const key = ((a[i] >> 5) << 6) | ((a[i + 1] >> 5) << 3) | (a[i + 2] >> 5);
      const bin = bins.get(key) ?? { n: 0, r: 0, g: 0, b: 0 };
      bin.n++;
      bin.r += a[i];
      bin.g += a[i + 1];
      bin.b += a[i + 2];
      bins.set(key, bin);
    }
  }
  const top = [...bins.values()].sort((p, q) => q.n - p.n).slice(0, 3);
  return {
    box: { x: x0 / cw, y: y0 / ch, w: (x1 - x0 + 1) / cw, h: (y1 - y0 + 1) / ch },
    colours: top.map((t) => [t.r / t.n, t.g / t.n, t.b / t.n].map(Math.round)),
    cells: { A, B },
  };
}

/** The part of a window screenshot that shows the stage's frame, resampled to w × h RGBA. */
function stagePixels(png, rect, k, w, h) {
  const out = Buffer.alloc(w * h * 4);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const sx = Math.min(png.width - 1, Math.floor((rect.x + ((x + 0.5) / w) * rect.width) * k));
      const sy = Math.min(png.height - 1, Math.floor((rect.y + ((y + 0.5) / h) * rect.height) * k));
      png.data.copy(out, (y * w + x) * 4, (sy * png.width + sx) * 4, (sy * png.width + sx) * 4 + 4);
    }
  }
  return out;
}

export default async function wysiwygChecks({ driver, kit, check, assert, home }) {
  const work = path.join(home, "wysiwyg");
  fs.mkdirSync(work, { recursive: true });
  /** A darkened moving test picture of w × h, `seconds` long, with a steady tone when `sound` is set. */
  const testClip = (file, w, h, seconds, sound) =>
    ffmpeg([
      "-f",
      "lavfi",
      "-i",
      `testsrc2=size=${w / 4}x${h / 4}:rate=${FPS}:duration=${seconds},scale=${w}x${h}:flags=bicubic,lutrgb=r=val*0.55:g=val*0.55:b=val*0.55`,
      ...(sound ? ["-f", "lavfi", "-i", `sine=frequency=330:duration=${seconds}`] : []),
      "-c:v",
      "libx264",
      "-preset",
      "veryfast",
      "-crf",
      "12",
      "-pix_fmt",
      "yuv420p",
      ...(sound ? ["-c:a", "aac", "-shortest"] : []),
      file,
    ]);
  const clips = {};
  for (const [name, size] of Object.entries(CLIPS)) {
    clips[name] = path.join(work, `${name}.mp4`);
    // A moving picture with detail a blur under a card changes, large enough that the encoder keeps it,
    // and darkened so that light captions and cards change it visibly.
    const [cw, ch] = size.split("x").map(Number);
    testClip(clips[name], cw, ch, 2, true);
  }
  await installHarness(driver, harnessCode());

  /** The window's picture once the page has settled and the overlay has painted. */
  const shot = async (name) => {
    await kit.settle();
    await new Promise((r) => setTimeout(r, 400));
    return decodePng(await kit.screenshot(name));
  };
  /** Exports at the source's size from the export sheet, as a person does, and closes the finished dialog. */
  const exportAs = async (format, out) => {
    const answer = await kit.answerDialog("save", out);
    await kit.click(".topbar__export");
    await kit.click('.export-sheet .sheet-row[data-value="source"]');
    await kit.click(`.export-sheet .sheet-row[data-value="${format}"]`);
    await kit.click(".export-sheet__go");
    await answer.asked();
    await kit.find(".export-modal--done", { timeoutMs: 120000 });
    await kit.press("Escape");
  };
  /** Where the stage's frame is on screen, and the screenshot's pixels per page pixel. */
  const stageOnScreen = async (name) => {
    const rect = await kit.rect(".stage__box");
    const k = (await shot(name)).width / (await driver.value(`return window.innerWidth;`));
    return { rect, k };
  };

  /** Seeks the editor to t and waits for the paused picture there, its fonts loaded. */
  const pausedAt = async (t) => {
    await driver.value(`window.morvelaShell.editor.seek(args[0]); return null;`, t);
    await kit.until(
      "the paused picture at the caption time",
      () =>
        driver.value(
          `const v = document.querySelector(".stage__video");
         return !!v && v.paused && !v.seeking && v.readyState >= 2 && Math.abs(v.currentTime - args[0]) < 0.001 && document.fonts.status === "loaded";`,
          t,
        ),
      20000,
    );
  };
  /** Exports a PNG sequence (the captions alone, so their ink is exact), then leaves MP4 chosen again. */
  const exportFrames = async (out) => {
    await exportAs("png", out);
    // The sheet keeps its last format as a setting: leave MP4 chosen, as the later checks expect.
    await kit.click(".topbar__export");
    await kit.click('.export-sheet .sheet-row[data-value="mp4"]');
    await kit.click({ x: 20, y: 300 });
    await kit.until(
      "the export sheet to close",
      async () => !(await driver.value(`return !!document.querySelector(".export-sheet");`)),
      5000,
    );
  };
  /** Frames `frames` of an exported sequence over the clip, tiled into one picture in build/screens, to look at. */
  const exportSheet = (clip, out, frames, tile, name) => {
    fs.mkdirSync(screensDir, { recursive: true });
    const select = frames.map((n) => `eq(n\\,${n})`).join("+");
    const r = spawnSync("ffmpeg", [
      "-v",
      "error",
      "-y",
      "-i",
      clip,
      "-framerate",
      String(FPS),
      "-i",
      path.join(out, "%06d.png"),
      "-filter_complex",
      `[0:v][1:v]overlay,select='${select}',tile=${tile}:padding=4:color=white`,
      "-frames:v",
      "1",
      path.join(screensDir, name),
    ]);
    assert(r.status === 0, `the export's sheet: ${r.stderr}`);
  };

  const rowOf = (row) => `wysiwyg-${row.name.replace(/[^a-z]+/gi, "-")}`;
  for (const row of ROWS) {
    await check(`preview = export: ${row.name} (${row.template}, ${row.shape})`, async () => {
      const shape = SHAPES[row.shape];
      const id = rowOf(row);
      const style = await driver.value(`return engineHarness.templateStyle(args[0]);`, row.template);
      // The first editor of the run loads its fonts and panels: a loaded machine takes a while.
      await openStoredProject(driver, kit, {
        id,
        file: clips[shape.clip],
        words: words(row.texts),
        data: { style },
        timeoutMs: 60000,
      });
      await driver.value(
        `const [reframe, t] = args;
         if (reframe) window.morvelaShell.editor.reframe(reframe);
         window.morvelaShell.editor.seek(t);
         return null;`,
        shape.reframe ?? null,
        T,
      );
      const info = await driver.value(`return window.morvelaShell.editor.store.state.doc.videoInfo;`);
      const [W, H] = [info.width, info.height];
      // Paused on the caption time at the frame's shape, the picture decoded and the overlay drawn with its fonts.
      await kit.until(
        "the paused picture at the caption time",
        () =>
          driver.value(
            `const v = document.querySelector(".stage__video"); const c = document.querySelector("canvas.stage__overlay");
         const box = document.querySelector(".stage__box");
         return !!v && !!c && box?.dataset.frame === args[1] && v.paused && !v.seeking && v.readyState >= 2 &&
           Math.abs(v.currentTime - args[0]) < 0.001 && document.fonts.status === "loaded";`,
            T,
            `${W}x${H}`,
          ),
        20000,
      );
      const { rect, k } = await stageOnScreen(`${id}-probe`);
      // The comparison runs at the preview's own size on screen.
      const w = Math.round(rect.width * k);
      const h = Math.round(rect.height * k);
      const shown = stagePixels(await shot(`${id}-preview`), rect, k, w, h);
      await kit.click('button[title="Hide captions and show the raw footage"]');
      const bare = stagePixels(await shot(`${id}-bare`), rect, k, w, h);
      await kit.click('button[title="Show captions over the footage"]');
      const grid = W < H ? [CELLS, Math.round((CELLS * H) / W)] : [Math.round((CELLS * W) / H), CELLS];
      const preview = captionOf(shown, bare, w, h, grid);
      assert(preview, "the preview shows no caption");

      const out = path.join(work, `${id}.mp4`);
      await exportAs("mp4", out);
      const n = Math.round(T * FPS);
      const exported = frameRgba(out, n);
      // The source at the same frame, reframed and scaled as the export does it, and read as players
      // read an untagged picture (BT.709 from 720 lines up), as the export's tags say it is.
      const sourceFile = path.join(work, `${id}-source.png`);
      const crop = shape.reframe
        ? await driver.value(`return window.morvelaShell.editor.store.state.doc.videoInfo.crop;`)
        : null;
      const matrix = Number(CLIPS[shape.clip].split("x")[1]) >= 720 ? "bt709" : "bt601";
      ffmpeg([
        "-i",
        clips[shape.clip],
        "-vf",
        `select=eq(n\\,${n})${crop ? `,crop=${crop.w}:${crop.h}:${crop.x}:${crop.y}` : ""},scale=in_color_matrix=${matrix}`,
        "-frames:v",
        "1",
        sourceFile,
      ]);
      const source = decodePng(sourceFile).data;
      const burned = captionOf(exported, source, W, H, grid);
      assert(burned, "the export shows no caption");

      const slackX = 0.025 + 1 / grid[0];
      const slackY = 0.025 + 1 / grid[1];
      const far = [];
      for (const [key, slack] of [
        ["x", slackX],
        ["y", slackY],
        ["w", slackX],
        ["h", slackY],
      ]) {
        if (Math.abs(preview.box[key] - burned.box[key]) > slack)
          far.push(`${key} ${preview.box[key].toFixed(3)} against ${burned.box[key].toFixed(3)}`);
      }
      // The main colour of each is among the other's commonest (two colours of a caption can be close to a tie).
      const near = (c, list) => list.some((d) => Math.max(...c.map((v, i) => Math.abs(v - d[i]))) <= 48);
      const fmt = (v) => JSON.stringify(v, (_, x) => (typeof x === "number" ? +x.toFixed(3) : x));
      console.log(
        `     ${row.name} at ${W}×${H}: box ${fmt(preview.box)} against ${fmt(burned.box)}; colours ${fmt(preview.colours)} against ${fmt(burned.colours)}`,
      );
      assert(far.length === 0, `the caption's box differs: ${far.join(", ")}`);
      assert(
        near(preview.colours[0], burned.colours) && near(burned.colours[0], preview.colours),
        `main colours ${fmt(preview.colours)} in the preview, ${fmt(burned.colours)} in the export`,
      );

      if (row.glass) {
        // In the card's top padding, above the letters and away from its rounded ends: the change the caption makes to the picture.
        const [card] = await driver.value(
          `return engineHarness.shapesAt(args[0], args[1]);`,
          { words: words(row.texts), style, stage: { w: W, h: H }, scale: 1 },
          T,
        );
        const b = { x: card.x / W, y: card.y / H, w: card.w / W, h: card.h / H };
        const [cw, ch] = grid;
        const P = preview.cells;
        const E = burned.cells;
        let diff = 0;
        let sharp = 0;
        let count = 0;
        for (let y = Math.ceil((b.y + 0.06 * b.h) * ch); y < (b.y + 0.2 * b.h) * ch; y++) {
          for (let x = Math.ceil((b.x + 0.2 * b.w) * cw); x < (b.x + 0.8 * b.w) * cw; x++) {
            for (let k = 0; k < 3; k++) {
              const i = (y * cw + x) * 3 + k;
              const inPreview = P.A[i] - P.B[i];
              const inExport = E.A[i] - E.B[i];
              diff += Math.abs(inPreview - inExport);
              // A card without the blur: the picture itself, lightened by the card's colour.
              sharp += Math.abs(style.caption_bg_opacity * (255 - E.B[i]) - inExport);
              count++;
            }
          }
        }
        assert(count > 0, `no cells in the card's padding: ${JSON.stringify(b)}`);
        diff /= count;
        sharp /= count;
        console.log(
          `     ${row.name}: under the card the preview's change is ${diff.toFixed(1)} levels from the export's; a sharp card ${sharp.toFixed(1)}`,
        );
        assert(
          diff <= 14 && diff < 0.6 * sharp,
          `the frosted area: ${diff.toFixed(1)} levels from the export (a sharp card: ${sharp.toFixed(1)})`,
        );
      }
    });
  }

  await check(
    "captions stay inside a 640×360 frame, in the preview and the export: pairs on a soft shadow and one word in each of several scripts",
    async () => {
      const [W, H] = [640, 360];
      // Each caption 0.5 s; its first word starts it. Scripts whose letters reach further than Latin ones.
      const captions = [
        ["keep", "going"],
        ["every", "moment"],
        ["light", "it up"],
        ["வணக்கம்"],
        ["สวัสดีครับ"],
        ["안녕하세요"],
        ["שלום"],
        ["নমস্কার"],
        ["こんにちは"],
        ["नमस्ते"],
      ];
      const step = 0.5;
      const clip = path.join(work, "inside.mp4");
      testClip(clip, W, H, captions.length * step, false);
      const ws = captions.flatMap((texts, c) =>
        texts.map((text, i) => {
          const start = c * step + (i * step) / texts.length;
          return {
            text,
            start,
            end: start + step / texts.length,
            confidence: 1,
            ...(i === 0 ? { line_start: true } : {}),
          };
        }),
      );
      const style = await driver.value(`return engineHarness.templateStyle(args[0]);`, "Purple Pair");
      await openStoredProject(driver, kit, {
        id: "inside-the-frame",
        file: clip,
        words: ws,
        data: { style },
        timeoutMs: 60000,
      });
      // Late in each caption, after its entry animation.
      const times = captions.map((_, c) => c * step + 0.42);
      const m = (20 * Math.min(W, H)) / 1080;

      // The preview: the stage's top and bottom rows on screen, with the captions shown and hidden.
      const { rect, k } = await stageOnScreen("inside-probe");
      const [w, h] = [Math.round(rect.width * k), Math.round(rect.height * k)];
      const edgeRows = Math.max(2, Math.round((m / H) * h * 0.5));
      const problems = [];
      const seen = [];
      for (const [c, t] of times.entries()) {
        await pausedAt(t);
        const shown = stagePixels(await shot(`inside-preview-${c}`), rect, k, w, h);
        await kit.click('button[title="Hide captions and show the raw footage"]');
        const bare = stagePixels(await shot(`inside-bare-${c}`), rect, k, w, h);
        await kit.click('button[title="Show captions over the footage"]');
        let changed = 0;
        let atEdge = 0;
        for (let y = 0; y < h; y++) {
          for (let x = 0; x < w; x++) {
            const i = (y * w + x) * 4;
            const d = Math.max(
              Math.abs(shown[i] - bare[i]),
              Math.abs(shown[i + 1] - bare[i + 1]),
              Math.abs(shown[i + 2] - bare[i + 2]),
            );
            if (d > 40) changed++;
            if (d > 24 && (y < edgeRows || y >= h - edgeRows)) atEdge++;
          }
        }
        seen.push(changed);
        if (changed < 50) problems.push(`preview ${captions[c].join(" ")}: no caption shows (${changed} pixels)`);
        if (atEdge > 0)
          problems.push(
            `preview ${captions[c].join(" ")}: ${atEdge} caption pixels in the ${edgeRows} rows at the frame's top or bottom`,
          );
      }

      // The export: a PNG sequence holds the captions alone, so their ink is exact.
      const out = path.join(work, "inside frames");
      await exportFrames(out);
      const frames = times.map((t) => Math.round(t * FPS));
      for (const [c, n] of frames.entries()) {
        const { width, height, data } = decodePng(path.join(out, `${String(n + 1).padStart(6, "0")}.png`));
        assert(width === W && height === H, `frame size ${width}×${height}`);
        let top = -1;
        let bottom = -1;
        let edge = 0;
        for (let y = 0; y < H; y++) {
          for (let x = 0; x < W; x++) {
            const a = data[(y * W + x) * 4 + 3];
            if (a > 24) {
              if (top < 0) top = y;
              bottom = y;
            }
            if ((y < 2 || y >= H - 2) && a > 8) edge++;
          }
        }
        const what = `export ${captions[c].join(" ")}`;
        if (top < 0) problems.push(`${what}: nothing drawn`);
        else if (top < m - 1 || bottom > H - m)
          problems.push(`${what}: ink from row ${top} to ${bottom}, within ${m.toFixed(1)} px of an edge`);
        if (edge > 0) problems.push(`${what}: ${edge} pixels in the frame's first or last two rows`);
        console.log(`     ${what}: ink rows ${top}–${bottom} of ${H}`);
      }
      // The exported frames over the picture, side by side, to look at.
      exportSheet(clip, out, frames, "2x5", "inside-export-sheet.png");
      assert(problems.length === 0, problems.join("\n"));
    },
  );

  await check(
    "the default look on a 640×360 clip: while the middle word pops, no letter is cut at the frame's sides, in the preview and the export",
    async () => {
      const [W, H] = [640, 360];
      const clip = path.join(work, "default-small.mp4");
      testClip(clip, W, H, 2, false);
      const ws = [
        { text: "blue", start: 0.2, end: 0.6, confidence: 1 },
        { text: "talking", start: 0.6, end: 1.3, confidence: 1 },
        { text: "moon", start: 1.3, end: 1.8, confidence: 1 },
      ];
      // No style of its own: every field its default (Arial 70, three words, "pop").
      await openStoredProject(driver, kit, {
        id: "default-small",
        file: clip,
        words: ws,
        data: { style: {} },
        timeoutMs: 60000,
      });
      // While "talking" is spoken: as it overshoots, and once it has settled.
      const times = [0.7, 1.0];
      const m = (20 * Math.min(W, H)) / 1080;
      const { rect, k } = await stageOnScreen("default-small-probe");
      const [w, h] = [Math.round(rect.width * k), Math.round(rect.height * k)];
      const edgeColumns = Math.max(2, Math.round((m / W) * w * 0.5));
      const problems = [];
      for (const t of times) {
        await pausedAt(t);
        const shown = stagePixels(await shot(`default-small-preview-${t}`), rect, k, w, h);
        await kit.click('button[title="Hide captions and show the raw footage"]');
        const bare = stagePixels(await shot(`default-small-bare-${t}`), rect, k, w, h);
        await kit.click('button[title="Show captions over the footage"]');
        let left = w;
        let right = -1;
        for (let y = 0; y < h; y++) {
          for (let x = 0; x < w; x++) {
            const i = (y * w + x) * 4;
            const d = Math.max(...[0, 1, 2].map((c) => Math.abs(shown[i + c] - bare[i + c])));
            if (d <= 40) continue;
            left = Math.min(left, x);
            right = Math.max(right, x);
          }
        }
        console.log(`     preview at ${t} s: caption columns ${left}–${right} of ${w}`);
        if (right < 0) problems.push(`preview at ${t} s: no caption shows`);
        else if (left < edgeColumns || right >= w - edgeColumns)
          problems.push(`preview at ${t} s: caption columns ${left}–${right}, in the ${edgeColumns} at a side of ${w}`);
      }

      // The export: a PNG sequence holds the caption alone, so its ink is exact.
      const out = path.join(work, "default-small frames");
      await exportFrames(out);
      const frames = times.map((t) => Math.round(t * FPS));
      for (const [c, n] of frames.entries()) {
        const t = times[c];
        const { width, height, data } = decodePng(path.join(out, `${String(n + 1).padStart(6, "0")}.png`));
        assert(width === W && height === H, `frame size ${width}×${height}`);
        let left = W;
        let right = -1;
        for (let y = 0; y < H; y++) {
          for (let x = 0; x < W; x++) {
            if (data[(y * W + x) * 4 + 3] <= 8) continue;
            left = Math.min(left, x);
            right = Math.max(right, x);
          }
        }
        console.log(`     export at ${t} s: ink columns ${left}–${right} of ${W}`);
        if (right < 0) problems.push(`export at ${t} s: nothing drawn`);
        else if (left < 2 || right >= W - 2)
          problems.push(`export at ${t} s: ink columns ${left}–${right}, cut at a side`);
      }
      // The exported frames over the picture, one above the other, to look at.
      exportSheet(clip, out, frames, "1x2", "default-small-export-sheet.png");
      assert(problems.length === 0, problems.join("\n"));
    },
  );
}
