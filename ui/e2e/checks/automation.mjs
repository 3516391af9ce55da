// The test hooks exist only in the shell's --automation mode. WebDriver cannot
// drive the application without it, so the page probe (tests/e2e/page_probe.c,
// preloaded into the application) opens the component test page's address and
// runs a script there: once without --automation, where every hook must be
// missing, and once with it, so a probe that sees nothing proves nothing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const PROBE = `
  const until = async (test) => { for (let i = 0; i < 100 && !test(); i++) await new Promise((r) => setTimeout(r, 50)); };
  await until(() => document.querySelector(".sidebar, [data-test-page]"));
  const call = async (name, args) => {
    const r = await fetch("morvela://app/ipc/" + encodeURIComponent(name), {
      method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) });
    return JSON.parse(await r.text());
  };
  return {
    // Arguments no hook accepts: a hook that exists says so at once.
    dialog: await call("plugin:automation|answer_dialog", { kind: "none" }),
    drag: await call("plugin:automation|drag_files", { step: "none", x: 0, y: 0 }),
    emit: await call("plugin:automation|emit", {}),
    testPage: !!document.querySelector("[data-test-page]"),
    sidebar: !!document.querySelector(".sidebar"),
    host: typeof window.__host,
    bridge: typeof window.morvelaBridge,
    shell: typeof window.morvelaShell,
  };`;

function probe({ app, env, root }, automation) {
  const dir = fs.mkdtempSync(path.join(root, "probe-"));
  const out = path.join(dir, "out.json");
  const script = path.join(dir, "probe.js");
  fs.writeFileSync(script, PROBE);
  for (const d of ["data", "cache"]) fs.mkdirSync(path.join(dir, d));
  const preload = process.env.MORVELA_PAGE_PROBE || path.join(path.dirname(app), "libmorvela-page-probe.so");
  if (!fs.existsSync(preload)) throw new Error(`no page probe at ${preload}`);
  const child = spawn(app, automation ? ["--automation"] : [], {
    env: {
      ...env,
      XDG_DATA_HOME: path.join(dir, "data"),
      XDG_CACHE_HOME: path.join(dir, "cache"),
      LD_PRELOAD: preload,
      MORVELA_PROBE_URL: "morvela://app/index.html#/test/Spinner",
      MORVELA_PROBE_SCRIPT: script,
      MORVELA_PROBE_OUT: out,
    },
    stdio: ["ignore", "ignore", "inherit"],
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the probed application gave no answer within 30 s"));
    }, 30000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      if (!fs.existsSync(out)) return reject(new Error(`the probed application ended (${code}) without an answer`));
      const text = fs.readFileSync(out, "utf8");
      let answer;
      try {
        answer = JSON.parse(text);
      } catch {
        return reject(new Error(`the probe's answer is not JSON: ${text}`));
      }
      if (answer.probeError) return reject(new Error(`probe: ${answer.probeError}`));
      resolve(answer);
    });
  });
}

export default async function automationChecks(context) {
  const { check, equal } = context;
  await check("without --automation there are no dialog or drop hooks and no component test page", async () => {
    const plain = await probe(context, false);
    const driven = await probe(context, true);
    const missing = (name) => `Command plugin:automation|${name} not found`;
    equal(
      [plain.dialog, plain.drag, plain.emit],
      [missing("answer_dialog"), missing("drag_files"), missing("emit")],
      "hooks without --automation",
    );
    equal(
      [plain.testPage, plain.sidebar, plain.host, plain.bridge, plain.shell],
      [false, true, "undefined", "undefined", "undefined"],
      "page without --automation",
    );
    equal(
      [driven.dialog, driven.drag],
      ['kind must be "open", "save" or "folder"', 'step must be "over", "drop" or "leave"'],
      "hooks with --automation",
    );
    equal(
      [driven.testPage, driven.sidebar, driven.host, driven.bridge, driven.shell],
      [true, false, "object", "object", "object"],
      "page with --automation",
    );
  });
}
