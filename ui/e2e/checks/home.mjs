// Real-window checks of the home page: a seeded usage history and library
// show as figures, chart and cards with loaded thumbnails; file drops sent as
// the shell's own drop events start a project or warn.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { startOnHome, wheelTo } from "../pagesHarness.mjs";

const pad = (n) => String(n).padStart(2, "0");
const localDay = (k) => {
  const d = new Date();
  d.setDate(d.getDate() - k);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

function makeClip(file) {
  const r = spawnSync(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=320x180:rate=25:duration=2",
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      file,
    ],
    { timeout: 60000 },
  );
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`);
}

/** Writes projects through the backend's own commands, with thumbnails from the clip; gives their ids. */
export async function seedProjects(driver, clip, count) {
  return driver.value(
    `
    const [clip, count] = args;
    const b = window.morvelaBridge;
    // The library holds only these: what earlier checks saved goes first.
    for (const p of await b.invoke("list_projects")) await b.invoke("delete_project", { id: p.id });
    const ids = [];
    for (let i = 0; i < count; i++) {
      const id = "p-e2e-" + i;
      const at = new Date(Date.now() - i * 3600e3).toISOString();
      const missing = i === count - 1;
      const videoPath = missing ? clip + ".gone.mp4" : clip;
      const meta = { version: 1, id, name: "Clip number " + (i + 1), createdAt: at, updatedAt: at, videoPath,
        videoFilename: videoPath.split("/").pop(), durationSeconds: 30 + i, width: 1920, height: 1080,
        wordCount: i === 0 ? 0 : 1000 + i, language: "en", hasTranslation: i === 1, exportedAt: i === 2 ? at : null };
      await b.invoke("write_project", { id, meta, data: { version: 1, id, videoPath, words: [] } });
      if (!missing) await b.invoke("capture_project_thumbnail", { id, videoPath: clip, timeSeconds: 0.5 });
      ids.push(id);
    }
    return ids;`,
    clip,
    count,
  );
}

export default async function homeChecks({ driver, kit, check, assert, equal, waitFor, root, env }) {
  await startOnHome(driver, waitFor);
  const clip = path.join(root, "home", "home clip.mp4");
  makeClip(clip);
  const dataDir = path.join(env.XDG_DATA_HOME, "com.morvela.app");

  await check("Home shows the seeded history and library: figures, chart and loaded thumbnails", async () => {
    // Today 2.5 min, a peak of 12 min ten days ago and an equal one later, a
    // day 500 days back that counts in all time only.
    const days = [
      { date: localDay(500), videos_processed: 4, minutes_transcribed: 100, videos_exported: 0, minutes_exported: 0 },
      { date: localDay(10), videos_processed: 2, minutes_transcribed: 12, videos_exported: 1, minutes_exported: 3 },
      { date: localDay(5), videos_processed: 1, minutes_transcribed: 12, videos_exported: 0, minutes_exported: 0 },
      { date: localDay(0), videos_processed: 1, minutes_transcribed: 2.5, videos_exported: 1, minutes_exported: 1.5 },
    ];
    fs.mkdirSync(dataDir, { recursive: true });
    fs.writeFileSync(
      path.join(dataDir, "usage_history.json"),
      JSON.stringify({ version: 1, first_use: localDay(500), days }),
    );
    await seedProjects(driver, clip, 5);
    await startOnHome(driver, waitFor);
    await kit.find(".home-card img");
    await kit.until("the counted figure", async () => (await kit.text(".home-hero__note")).includes("active days"));
    await kit.settle();

    const v = await driver.value(`
      const q = (s) => document.querySelector(s);
      return {
        tiles: [...document.querySelectorAll(".home-tile")].map((t) => t.innerText.replace(/\\s+/g, " ").trim()),
        note: q(".home-hero__note").innerText,
        cards: document.querySelectorAll(".home-card").length,
        columns: document.querySelectorAll(".home-chart__col").length,
        sub: q(".home-activity__sub").innerText,
        missing: q(".home-library__missing")?.innerText ?? null,
        images: [...document.querySelectorAll(".home-card img")].map((i) => i.complete && i.naturalWidth > 0),
        thumbs: [...document.querySelectorAll(".home-card img")].map((i) => i.getAttribute("src")),
      };`);
    const sameMonth = localDay(10).slice(0, 7) === localDay(0).slice(0, 7);
    assert(v.tiles[0].startsWith("Transcribed today 2.5 min 1 video"), `today tile: ${v.tiles[0]}`);
    assert(v.tiles[1].endsWith("8 all time"), `videos tile: ${v.tiles[1]}`);
    assert(v.tiles[3].startsWith("Projects 5"), `projects tile: ${v.tiles[3]}`);
    equal(v.note, "127 min all time · 4 active days", "all-time note");
    if (sameMonth) equal(await kit.text(".home-hero__figure"), "27", "minutes this month");
    equal(v.cards, 4, "recent cards");
    equal(v.columns, 30, "chart columns");
    equal(v.sub, "27 min in the last 30 days", "activity line");
    equal(v.missing, "1 project has missing footage — the captions are safe, the video file moved.", "missing line");
    equal(v.images, [true, true, true, true], "thumbnails loaded");
    assert(
      v.thumbs.every((s) => /\?v=\d{13}$/.test(s)),
      `thumbnail versions: ${v.thumbs}`,
    );
    // The earlier of the two equal peaks carries the label.
    const peak = await driver.value(`
      const cols = [...document.querySelectorAll(".home-chart__col")];
      const label = document.querySelector(".home-chart__peak");
      const at = label.getBoundingClientRect().left + label.getBoundingClientRect().width / 2;
      return [label.innerText, cols.findIndex((c) => { const r = c.getBoundingClientRect(); return at >= r.left && at <= r.right; })];`);
    equal(peak, ["12", 19], "peak label and its column");
    await kit.screenshot("home");

    await wheelTo(kit, driver, ".shell__main", ".home-chart__col:nth-of-type(20)");
    await kit.hover(".home-chart__col:nth-of-type(20)");
    await kit.find(".home-tip");
    assert((await kit.text(".home-tip")).includes("2 videos"), "tooltip lines");
    await kit.click('[aria-label="Show as table"]');
    const rows = await driver.value(
      `return [...document.querySelectorAll(".home-table tbody tr")].map((r) => r.cells.length);`,
    );
    equal(rows, [4, 4, 4], "table rows, newest first");
    await kit.click('[aria-label="Show chart"]');
    await kit.click(".home-activity__controls .seg:nth-of-type(2) .seg__btn:nth-of-type(1)"); // 7d
    await kit.until(
      "7 columns",
      async () => (await driver.value(`return document.querySelectorAll(".home-chart__col").length;`)) === 7,
    );
  });

  await check(
    "a drop of media and text opens the first media file and counts the media; text alone warns",
    async () => {
      const notes = path.join(root, "home", "notes.txt");
      fs.writeFileSync(notes, "not media");
      const second = path.join(root, "home", "second.WAV");
      fs.writeFileSync(second, "");
      await kit.dragFilesOver([notes], ".home");
      await kit.waitForText("Drop to start a project", { within: ".home-start" });
      await kit.screenshot("home-drop");
      await kit.dragFilesAway();
      await kit.waitForText("New project", { within: ".home-start__title" });
      await kit.dropFiles([notes], ".home");
      await kit.waitForText("Drop a video or audio file (MP4, MOV, MKV, WebM, MP3, WAV, M4A…)", {
        within: ".toast-host",
      });
      await kit.dropFiles([notes, clip, second], ".home");
      await kit.waitForText("Opened the first of 2 files. To caption them all at once, use Batch.", {
        within: ".toast-host",
      });
      await kit.until("the editor route", () => driver.value(`return !document.querySelector(".shell");`));
      // Back to the start screen for the next checks.
      await startOnHome(driver, waitFor);
    },
  );

  await check("a file that cannot be read, dropped on Home, says why at once and is not staged", async () => {
    const dir = path.join(root, "home", "bad");
    fs.mkdirSync(dir, { recursive: true });
    const text = path.join(dir, "clip.mp4");
    fs.writeFileSync(text, "These are my notes, not a video.\n");
    const empty = path.join(dir, "empty.mp4");
    fs.writeFileSync(empty, "");
    // The clip's index sits at its end: its first 30 % has none.
    const cut = path.join(dir, "cut short.mp4");
    const bytes = fs.readFileSync(clip);
    fs.writeFileSync(cut, bytes.subarray(0, Math.floor(bytes.length * 0.3)));
    const cases = [
      [text, "Could not load video: FFprobe failed. The file is not a video or audio file that can be read."],
      [empty, "Could not load video: FFprobe failed. The file is empty."],
      [cut, "Could not load video: FFprobe failed. The file is damaged."],
    ];
    for (const [file, message] of cases) {
      // Dragged over first, as a hand does: Home shows it takes the drop before it is let go.
      await kit.dragFilesOver([file], ".home");
      await kit.waitForText("Drop to start a project", { within: ".home-start" });
      await kit.dropFiles([file], ".home");
      await kit.waitForText(message, { within: ".toast-host", timeoutMs: 15000 }).catch(async (e) => {
        throw new Error(`${e.message}; the toasts say: ${await kit.text(".toast-host").catch(() => "none")}`);
      });
      // Nothing was pressed: the new project's start card is back to asking for a file.
      await kit.waitForText("Choose a file above to continue.", { within: ".editor" });
      equal(
        await driver.value(`return document.querySelector(".editor .staged") !== null;`),
        false,
        `${path.basename(file)} staged`,
      );
      if (file === cut) await kit.screenshot("home-drop-damaged");
      await startOnHome(driver, waitFor);
    }
  });
}
