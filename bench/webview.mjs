// The application under WebKitWebDriver for the benchmarks that run in the
// web view: a fresh HOME and XDG folders, a driver session with long script
// timeouts, and the median the benchmarks report.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Driver, freePort, waitFor } from "../ui/e2e/driver.mjs";

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Starts the application; `ready` is page script that is true once the interface can be driven. */
export async function startApp(app, ready) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "morvela-bench-"));
  const env = { ...process.env, HOME: root, XDG_DATA_HOME: `${root}/d`, XDG_CACHE_HOME: `${root}/c`, TMPDIR: root, DBUS_SESSION_BUS_ADDRESS: `unix:path=${root}/no-bus` };
  const port = await freePort();
  const wd = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "inherit"] });
  const driver = new Driver(`http://127.0.0.1:${port}`, path.resolve(app));
  const stop = async () => {
    await driver.stop();
    wd.kill("SIGKILL");
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    await waitFor("WebKitWebDriver", () => driver.call("GET", "/status", undefined, 2000), 15000);
    await driver.start();
    await driver.call("POST", driver.s("/timeouts"), { script: 600000 });
    // A loaded machine can take a minute to bring the page up.
    await waitFor("the interface", () => driver.value(ready), 120000);
  } catch (e) {
    await stop();
    throw e;
  }
  return { driver, root, env, stop };
}

/** Starts the application past its first-start guide, ready for the component test page (`window.__host`). */
export async function startComponentPage(app) {
  const started = await startApp(app, `return document.readyState === "complete" && !!window.__host;`);
  const { driver } = started;
  await driver.value(`localStorage.setItem("morvela_onboarded", "1"); location.reload(); return null;`);
  await new Promise((r) => setTimeout(r, 1500));
  await driver.value(`for (let i = 0; i < 200 && !(document.readyState === "complete" && window.__host); i++) await new Promise((r) => setTimeout(r, 50));`);
  return started;
}

/**
 * Waits until the page's main thread has been free for `quietMs` in a row (no
 * gap over `gapMs` between zero-delay timers), at most `timeoutMs`: right
 * after a start the caption fonts still load one by one, and each face that
 * joins the document lays out and repaints the text that uses it, which a
 * figure taken meanwhile would count as the step's own. Gives the time waited.
 * (Polled: one WebDriver call may not outlast 30 s.)
 */
export async function settle(driver, { quietMs = 1000, gapMs = 50, timeoutMs = 180000 } = {}) {
  await driver.value(
    `const [quietMs, gapMs, timeoutMs] = args;
     const t0 = performance.now();
     const s = (window.__settle = { last: t0, quietSince: t0, waited: null });
     const tick = () => {
       const now = performance.now();
       if (now - s.last > gapMs) s.quietSince = now;
       s.last = now;
       if (now - s.quietSince >= quietMs || now - t0 > timeoutMs) s.waited = now - t0;
       else setTimeout(tick, 0);
     };
     setTimeout(tick, 0);`,
    quietMs, gapMs, timeoutMs,
  );
  return waitFor("a quiet page", () => driver.value(`return window.__settle.waited;`), timeoutMs + 30000);
}
