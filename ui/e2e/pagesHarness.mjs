// What the page checks need from outside the window, set up before the
// application starts (it reads its hosts and PATH once):
// - a loopback model host serving the generated Whisper model in slow chunks,
//   and answering 404 for the models it is told to miss;
// - a stand-in desktop opener on PATH that records what it is asked to open.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

// The voice detector's file name, as the backend asks for it.
const DETECTOR = "ggml-silero-v6.2.0.bin";

/** The generated model and voice detector, written once by the build's model tool; null when the tool was not built. */
function generatedModels(app, dir) {
  const tool = path.join(path.dirname(app), "morvela-test-models");
  if (!fs.existsSync(tool)) return null;
  const r = spawnSync(tool, [dir, "base"], { encoding: "utf8", timeout: 60000 });
  if (r.status !== 0) throw new Error(`model tool failed: ${r.stderr}`);
  return {
    whisper: fs.readFileSync(path.join(dir, "ggml-base.bin")),
    detector: fs.readFileSync(path.join(dir, DETECTOR)),
  };
}

/**
 * With `detector`, the host also serves the voice detector and the
 * application is pointed at it, so transcriptions fetch it as they would
 * from the published address.
 */
export async function startPagesHarness({ root, app, env, piece = 64 * 1024, totalMs = 6000, detector = false }) {
  const models = generatedModels(app, path.join(root, "model-source"));
  const missing = new Set(["ggml-large-v3-turbo.bin"]);
  const requests = [];
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent((req.url ?? "/").slice(1));
    requests.push(name);
    const bytes = !models ? null : name === DETECTOR ? (detector ? models.detector : null) : models.whisper;
    if (!bytes || missing.has(name) || !/^ggml-[a-z0-9.-]+\.bin$/.test(name)) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not here");
      return;
    }
    res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": bytes.length });
    // By default about 6 s for the whole model, in 64 KiB pieces: the bar has time to climb.
    // The detector comes at once: nothing shows its progress.
    const pause = bytes === models.detector ? 0 : Math.max(0, Math.round(totalMs / Math.ceil(bytes.length / piece)));
    let at = 0;
    const next = () => {
      if (res.destroyed) return;
      if (at >= bytes.length) return void res.end();
      const more = res.write(bytes.subarray(at, at + piece));
      at += piece;
      if (pause > 0) setTimeout(next, pause);
      else if (more) setImmediate(next);
      else res.once("drain", next);
    };
    next();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  env.MORVELA_MODEL_HOST = `http://127.0.0.1:${server.address().port}/`;
  if (detector) env.MORVELA_VAD_MODEL_URL = `${env.MORVELA_MODEL_HOST}${DETECTOR}`;

  const bin = path.join(root, "bin");
  const opened = path.join(root, "opened.txt");
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$#" "$@" >> '${opened}'\n`, { mode: 0o755 });
  env.PATH = `${bin}:${env.PATH}`;

  return {
    haveModel: models !== null,
    requests,
    /** What the stand-in opener was given so far: one entry per start, its arguments. */
    opened() {
      if (!fs.existsSync(opened)) return [];
      const lines = fs.readFileSync(opened, "utf8").split("\n");
      const starts = [];
      for (let i = 0; i < lines.length && lines[i] !== "";) {
        const n = Number(lines[i]);
        starts.push(lines.slice(i + 1, i + 1 + n));
        i += 1 + n;
      }
      return starts;
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** Closes the first-run guide for checks that look at the screens under it. */
export async function markGuideDone(driver, waitFor) {
  const open = await driver.value(`
    localStorage.setItem("morvela_onboarded", "1");
    return !!document.querySelector(".guide");`);
  if (!open) return;
  await driver.value(`window.__leaving = true; location.reload(); return null;`);
  await waitFor(
    "the interface without the guide",
    () =>
      driver.value(
        `return !window.__leaving && document.readyState === "complete" && !!document.querySelector(".sidebar") && !document.querySelector(".guide");`,
      ),
    20000,
  );
}

/**
 * Turns the mouse wheel over a scrolling container until the target lies
 * wholly inside it (WebDriver's own scrolling does not reach into a nested
 * scrolling box), as a person scrolls to what they want to press.
 */
export async function wheelTo(kit, driver, container, target) {
  // 0 once the target is inside the box and nothing covers its centre;
  // otherwise the direction that brings it towards the box's middle.
  const where = () =>
    driver.value(
      `const [c, t] = args.map((s) => document.querySelector(s));
       const a = c.getBoundingClientRect(), b = t.getBoundingClientRect();
       const x = b.left + b.width / 2, y = b.top + b.height / 2;
       const hit = document.elementFromPoint(x, y);
       if (b.top >= a.top && b.bottom <= a.bottom && hit && t.contains(hit)) return 0;
       return y < a.top + a.height / 2 ? -1 : 1;`,
      container,
      target,
    );
  await kit.until(`${target} in view`, async () => {
    const dir = await where();
    if (dir === 0) return true;
    await kit.scroll(container, { dy: dir * 200 });
    // A wheel left "held" takes no further turns: let go after each.
    await kit.release();
    return false;
  });
}

/** Closes every toast showing, as a person clears the corner before pressing what lies under it. */
export async function dismissToasts(kit, driver) {
  for (;;) {
    const close = await kit.findAll(".toast__close");
    if (close.length === 0) return;
    await kit.click(close[0]);
    await kit.until("the toast gone", async () => (await kit.findAll(".toast__close")).length < close.length);
  }
}

/** Loads the application afresh on Home (earlier checks may have left the editor or a test page open). */
export async function startOnHome(driver, waitFor) {
  await markGuideDone(driver, waitFor);
  // The old page is marked, so the wait below cannot see it before the reload takes it away.
  await driver.value(`window.__leaving = true; location.hash = ""; location.reload(); return null;`);
  await waitFor(
    "Home",
    () =>
      driver.value(
        `return !window.__leaving && document.readyState === "complete" && !!document.querySelector(".sidebar") && !!document.querySelector(".home");`,
      ),
    20000,
  );
}
