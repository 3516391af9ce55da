// Real-window tests: drives the application through WebKitWebDriver in the
// shell's --automation mode, with a fresh HOME and XDG folders, running the
// checks files of checks/ in order (one per page of the interface; each
// exports a default function taking the context below).
//   MORVELA_APP=build/morvela xvfb-run -a node ui/e2e/run.mjs [check names…]
// Prints "N passed, M failed" and exits non-zero on any failure. Every wait is
// bounded. Screenshots go to build/screens/ (see kit.mjs).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, freePort, waitFor } from "./driver.mjs";
import { makeKit } from "./kit.mjs";
import { freshProfile } from "./profile.mjs";
import { childProcesses } from "./processes.mjs";
import { markGuideDone, startPagesHarness } from "./pagesHarness.mjs";
import { startChatHarness } from "./chatHarness.mjs";

// The order matters: the shell's checks look at a first start, before the
// kit's smoke check has changed the theme.
// The guide's checks come first: a fresh profile opens on the guide. Every
// other checks file starts with the guide marked done.
const CHECKS = [
  "guide",
  "window",
  "shell",
  "kit",
  "engine",
  "exportEngine",
  "editor",
  "staging",
  "export",
  "wysiwyg",
  "stage",
  "gallery",
  "automation",
  "home",
  "projects",
  "settings",
  "audio",
  "language",
  "sentences",
  "captions",
  "batch",
  "editing",
  "controls",
  "close",
];

const APP = process.env.MORVELA_APP;
if (!APP || !fs.existsSync(APP)) {
  console.error("MORVELA_APP must name the built application");
  process.exit(2);
}
const only = process.argv.slice(2);
for (const name of only) if (!CHECKS.includes(name)) throw new Error(`no checks named ${name}`);

const { root, home, env } = freshProfile("morvela-e2e-");

// The speech tests' generated Whisper model and voice detector, written into
// the application's models folder under `name`, so a check can transcribe.
const appId = JSON.parse(fs.readFileSync(new URL("../../config/app.json", import.meta.url), "utf8")).identifier;
const modelsDir = path.join(env.XDG_DATA_HOME, appId, "models");
function installTestModels(name) {
  const tool = process.env.MORVELA_TEST_MODELS || path.join(path.dirname(APP), "morvela-test-models");
  const r = spawnSync(tool, [modelsDir, name], { encoding: "utf8", timeout: 60000 });
  if (r.status !== 0) throw new Error(`${tool} failed: ${r.error || r.stderr}`);
  return modelsDir;
}

let passed = 0;
let failed = 0;
/** The window's picture when a check fails, and every key and button let go for the next one. */
let afterFailure = async () => {};
async function check(name, fn) {
  try {
    await fn();
    passed++;
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e && e.stack ? e.stack : e}`);
    await afterFailure(failed);
  }
}
function assert(cond, msg) {
  if (!cond) throw new Error(msg);
}
function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: expected ${b}, got ${a}`);
}

async function main() {
  // Before the application starts: it reads its model host and PATH once.
  const pages = await startPagesHarness({ root, app: APP, env });
  const chat = await startChatHarness(env);
  const port = await freePort();
  const driverProc = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "inherit", "inherit"] });
  const driver = new Driver(`http://127.0.0.1:${port}`, APP);
  const killAll = () => {
    try {
      driverProc.kill("SIGKILL");
    } catch {}
  };
  // A guard against a hang, not a time goal: every wait is bounded, and the controls check alone presses
  // some seventy keys and palette rows.
  const watchdog = setTimeout(() => {
    console.log("FAIL the real-window tests did not finish within 1500 s");
    killAll();
    process.exit(1);
  }, 1500000);

  const ready = () => driver.value(`return document.readyState === "complete" && !!window.morvelaBridge;`);
  const restart = async () => {
    // WebKit writes local storage behind the page's back; give it a moment.
    await new Promise((r) => setTimeout(r, 1500));
    await driver.stop();
    await driver.start();
    await waitFor("the interface again", ready, 20000);
  };

  try {
    await waitFor("WebKitWebDriver", () => driver.call("GET", "/status", undefined, 2000), 15000);
    await driver.start();
    await waitFor("the interface", ready, 20000);
    // The application's process: the child of WebKitWebDriver running the app.
    const appExe = fs.realpathSync(APP);
    const appPid = () => {
      const app = childProcesses(driverProc.pid).find((c) => {
        try {
          return fs.readlinkSync(`/proc/${c.pid}/exe`) === appExe;
        } catch {
          return false;
        }
      });
      if (!app) throw new Error("the application's process is not running");
      return app.pid;
    };
    const kit = makeKit(driver);
    afterFailure = async (n) => {
      await kit.screenshot(`failed-${n}`).then(
        (f) => console.log(`     the window then: ${f}`),
        () => {},
      );
      await kit.release().catch(() => {});
    };
    const context = {
      driver,
      kit,
      check,
      assert,
      equal,
      waitFor,
      restart,
      installTestModels,
      root,
      home,
      env,
      app: APP,
      appPid,
      pages,
      chat,
    };
    for (const name of CHECKS) {
      if (only.length && !only.includes(name)) continue;
      if (name !== "guide") await markGuideDone(driver, waitFor);
      const { default: run } = await import(`./checks/${name}.mjs`);
      await run(context);
    }
  } catch (e) {
    failed++;
    console.log(`FAIL the real-window tests could not run: ${e && e.stack ? e.stack : e}`);
  } finally {
    await driver.stop();
    clearTimeout(watchdog);
    killAll();
    await pages.close();
    await chat.close();
    // The application may still be closing its caches.
    await new Promise((r) => setTimeout(r, 500));
    // A process still writing its cache under load can keep the folder busy for a while: the checks' result
    // stands, and the folder is left behind only if it is still busy after a few seconds.
    for (let tries = 0; ; tries++) {
      try {
        fs.rmSync(root, { recursive: true, force: true, maxRetries: 5 });
        break;
      } catch (e) {
        if (tries === 3) {
          console.log(`note: ${root} left behind (${e.code ?? e})`);
          break;
        }
        await new Promise((r) => setTimeout(r, 2000));
      }
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main();
