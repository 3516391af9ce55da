// Real-window checks of the settings page: the search over what the sections
// hold, the section tracking at the bottom, a key saved without a keyring (the
// run has no session bus), with one, and with a keyring still to be made (its
// password window dismissed, then answered), and the offline models' download
// and delete.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Driver, freePort } from "../driver.mjs";
import { makeKit } from "../kit.mjs";
import { dismissToasts, markGuideDone, startOnHome, wheelTo } from "../pagesHarness.mjs";

export default async function settingsChecks({ driver, kit, check, assert, equal, waitFor, env, pages, root, app }) {
  await startOnHome(driver, waitFor);
  const dataDir = path.join(env.XDG_DATA_HOME, "com.morvela.app");
  const modelsDir = path.join(dataDir, "models");
  const shown = () =>
    driver.value(`
      const out = [];
      for (const s of document.querySelectorAll("[data-section]")) {
        if (s.hidden) continue;
        const rows = [...s.querySelectorAll("[data-settings-row]")];
        out.push([s.dataset.section, rows.filter((r) => !r.hidden).map((r) => (r.querySelector(".settings-row__title")?.innerText ?? r.innerText.split("\\n")[0]).trim())]);
      }
      return out;`);
  const section = (list, id) => (list.find(([s]) => s === id) ?? [id, null])[1];

  await kit.click('.sidebar__entry[data-route="settings"]');
  await kit.find("[data-section=about]");

  await check('a search for "key" keeps the key sections and rows; spaces filter nothing', async () => {
    await kit.click("[data-section=transcription] .seg__btn:nth-of-type(1)"); // Groq: its model row names the key
    const all = await shown();
    await kit.type('[aria-label="Search settings"]', "key");
    await kit.until("the filter", async () => section(await shown(), "offline") === null);
    const v = await shown();
    equal(
      v.map(([s]) => s),
      ["transcription", "ai", "keys", "privacy"],
      "sections shown",
    );
    equal(section(v, "transcription"), ["Model"], "transcription rows");
    equal(section(v, "ai"), ["Model"], "AI rows");
    equal(section(v, "privacy"), ["Share usage counts"], "privacy rows");
    await kit.screenshot("settings-search-key");
    await kit.type('[aria-label="Search settings"]', "qqqq");
    await kit.waitForText("No settings match “keyqqqq”", { within: ".settings__sections" });
    await kit.click('[aria-label="Clear search"]');
    await kit.type('[aria-label="Search settings"]', "   ");
    await kit.until("everything back", async () => JSON.stringify(await shown()) === JSON.stringify(all));
    assert(
      !(await driver.value(`return !!document.querySelector(".settings__nomatch");`)),
      "an empty state for spaces",
    );
    await kit.click('[aria-label="Clear search"]');
    await kit.click("[data-section=transcription] .seg__btn:nth-of-type(4)"); // back to Local Whisper
  });

  await check("scrolled to the very bottom, About is the section in view", async () => {
    // Into the page's empty margin, then End, as a person jumps to the bottom.
    const box = await kit.rect(".settings__scroll");
    await kit.click({ x: Math.round(box.x + 40), y: Math.round(box.y + box.height - 30) });
    await kit.press("End");
    await kit.until("About active", async () => (await kit.text(".settings-nav__item--active")) === "About");
    await kit.screenshot("settings-bottom");
    await kit.settle();
    await kit.click(".settings-nav__item:nth-of-type(1)");
    await kit.until(
      "Transcription active",
      async () => (await kit.text(".settings-nav__item--active")) === "Transcription",
    );
  });

  await check("a key saved without a keyring warns, shows the mask, and reaches no file or local storage", async () => {
    const key = "gsk_e2eLiveOnlyKey0123456789";
    await kit.find("[data-provider=groq] input[type=password]");
    equal(
      await driver.value(
        `const i = document.querySelector("[data-provider=groq] input"); return [i.autocomplete, i.spellcheck];`,
      ),
      ["off", false],
      "key field attributes",
    );
    await kit.waitForText("The system keyring is not available, so keys you add last until Morvela quits.", {
      within: "[data-section=keys]",
    });
    await kit.type("[data-provider=groq] input[type=password]", key);
    await kit.press("Enter");
    await kit.waitForText(/could not be saved in the system keyring/, { within: ".toast-host" });
    assert(
      !(await kit.text(".toast-host")).includes("key saved on this machine"),
      "a success toast for a key that was not kept",
    );
    equal(await kit.text("[data-provider=groq] .key-row__mask"), "gsk_••••••••6789", "mask");
    equal(
      await driver.value(`return document.body.innerHTML.includes(args[0]);`, key),
      false,
      "the key in the page's markup",
    );
    equal(
      await driver.value(
        `return Object.keys(localStorage).some((k) => localStorage.getItem(k).includes(args[0]));`,
        key,
      ),
      false,
      "the key in local storage",
    );
    await kit.screenshot("settings-key-no-keyring");
    // The browser writes its storage behind the page's back; give it a moment, then look at every file.
    await new Promise((r) => setTimeout(r, 1500));
    const hits = [];
    const walk = (dir) => {
      for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
        const p = path.join(dir, e.name);
        if (e.isDirectory()) walk(p);
        else if (e.isFile() && fs.readFileSync(p).includes(key)) hits.push(p);
      }
    };
    walk(path.dirname(dataDir));
    walk(env.XDG_CACHE_HOME);
    equal(hits, [], "files holding the key");
    await kit.click("[data-provider=groq] .btn--danger-soft"); // Remove
    await kit.find("[data-provider=groq] input[type=password]");
  });

  await check('the language picker shows the globe of "🌐 Auto Detect" in colour', async () => {
    const select = '[aria-label="Spoken language"]';
    await wheelTo(kit, driver, ".settings__scroll", select);
    equal(
      await driver.value(`const s = document.querySelector(args[0]); return s.options[s.selectedIndex].text;`, select),
      "🌐 Auto Detect",
      "the chosen language",
    );
    const shown = await kit.colourIn(select);
    await kit.screenshot("settings-language-picker");
    assert(shown.colourful > 20, `the globe is not in colour: ${JSON.stringify(shown)}`);
  });

  await check("Offline models: Download fills the models folder, Delete empties it after a yes", async () => {
    assert(pages.haveModel, "the model tool was not built");
    // The first model not installed yet (earlier checks may have put some in place).
    await kit.find(".model-row__text[data-model]");
    const name = await driver.value(`
      for (const r of document.querySelectorAll(".model-row")) {
        if (r.querySelector("button.btn").innerText === "Download") return r.querySelector("[data-model]").dataset.model;
      }
      return null;`);
    assert(name, "every model is installed already");
    const row = `.model-row__text[data-model="${name}"]`;
    const button = `.model-row:has(${row}) button.btn`;
    await dismissToasts(kit, driver);
    await wheelTo(kit, driver, ".settings__scroll", button);
    await kit.click(button);
    await kit.waitForText(`Model ${name} downloaded`, { within: ".toast-host", timeoutMs: 60000 });
    assert(fs.existsSync(path.join(modelsDir, `ggml-${name}.bin`)), "no model file");
    await kit.until("Installed", async () => (await kit.text(row)).includes("Installed"));
    equal(await kit.text(button), "Delete", "button after the download");
    await kit.screenshot("settings-models");
    await dismissToasts(kit, driver);
    await wheelTo(kit, driver, ".settings__scroll", button);
    await kit.click(button);
    await kit.waitForText(`Delete the ${name} model? You'll need to download it again to use it.`, {
      within: ".confirm",
    });
    await kit.click(".confirm__ok");
    await kit.waitForText(`Model ${name} deleted`, { within: ".toast-host" });
    assert(!fs.existsSync(path.join(modelsDir, `ggml-${name}.bin`)), "the model file stayed");
  });

  // A second window of its own: a fresh profile, and a driver whose application
  // finds gnome-keyring on a private bus: unlocked with a login keyring, or with
  // no keyring at all yet, when its window asking for a new keyring's password
  // opens on this display.
  const keyringWindow = async (name, unlocked) => {
    const own = path.join(root, name);
    const runtime = path.join(own, "run");
    for (const d of ["home", "data", "cache", "tmp"]) fs.mkdirSync(path.join(own, d), { recursive: true });
    fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
    const port = await freePort();
    const ownEnv = {
      ...env,
      HOME: path.join(own, "home"),
      XDG_DATA_HOME: path.join(own, "data"),
      XDG_CACHE_HOME: path.join(own, "cache"),
      TMPDIR: path.join(own, "tmp"),
      XDG_RUNTIME_DIR: runtime,
    };
    delete ownEnv.DBUS_SESSION_BUS_ADDRESS;
    const start = unlocked
      ? "printf 'test' | gnome-keyring-daemon --unlock --components=secrets"
      : "gnome-keyring-daemon --start --components=secrets";
    const sh = `eval "$(${start} 2>/dev/null)"; exec WebKitWebDriver --port=${port}`;
    const proc = spawn("dbus-run-session", ["--", "sh", "-c", sh], { env: ownEnv, stdio: "ignore", detached: true });
    const second = new Driver(`http://127.0.0.1:${port}`, app);
    const open = async () => {
      await second.start();
      await waitFor(
        "the second window",
        () => second.value(`return document.readyState === "complete" && !!document.querySelector(".sidebar");`),
        20000,
      );
    };
    const close = async () => {
      await second.stop();
      try {
        process.kill(-proc.pid, "SIGTERM");
      } catch {}
    };
    try {
      await waitFor("the second driver", () => second.call("GET", "/status", undefined, 2000), 15000);
    } catch (e) {
      await close();
      throw e;
    }
    return { second, k: makeKit(second), open, close };
  };

  await check(
    "with a keyring (gnome-keyring in its own session bus) a saved key shows its mask and survives a restart",
    async () => {
      const { second, k, open, close } = await keyringWindow("keyring-run", true);
      const key = "gsk_keyringKept0123456789";
      try {
        await open();
        await markGuideDone(second, waitFor);
        await k.click('.sidebar__entry[data-route="settings"]');
        await k.find("[data-provider=groq] input[type=password]");
        await k.type("[data-provider=groq] input[type=password]", key);
        await k.click("[data-provider=groq] .btn--accent");
        await k.waitForText("Groq key saved on this machine", { within: ".toast-host" });
        equal(await k.text("[data-provider=groq] .key-row__mask"), "gsk_••••••••6789", "mask");
        assert(
          !(await second.value(`return !!document.querySelector(".keyring-notice");`)),
          "the keyring notice shows with a keyring",
        );
        await k.screenshot("settings-key-keyring");
        await second.stop();
        await open();
        await k.click('.sidebar__entry[data-route="settings"]');
        await k.until(
          "the key read back",
          async () => (await k.findAll("[data-provider=groq] .key-row__mask")).length === 1,
        );
        equal(await k.text("[data-provider=groq] .key-row__mask"), "gsk_••••••••6789", "mask after a restart");
        equal(await k.text("[data-provider=groq] .key-pill"), "Connected", "status after a restart");
        equal(
          await second.value(
            `return Object.keys(localStorage).some((n) => localStorage.getItem(n).includes(args[0]));`,
            key,
          ),
          false,
          "the key in local storage",
        );
      } finally {
        await close();
      }
    },
  );

  await check(
    "with no keyring yet, a key waits for the keyring's password window: dismissed it is told and not set, answered it is saved",
    async () => {
      const { second, k, open, close } = await keyringWindow("keyring-new", false);
      const key = "gsk_keyringAsked0123456789";
      const pill = "[data-provider=groq] .key-pill";
      const toasts = () => second.value(`return document.querySelector(".toast-host")?.innerText ?? "";`);
      // gnome-keyring's own window (gcr-prompter), found and answered with real keys on this display.
      const xdotool = (...args) => {
        const r = spawnSync("xdotool", args, { env, encoding: "utf8", timeout: 20000 });
        assert(r.status === 0, `xdotool ${args.join(" ")}: ${r.stderr || r.error}`);
        return r.stdout.trim();
      };
      const keyringPrompt = () =>
        xdotool("search", "--sync", "--onlyvisible", "--class", "gcr-prompter").split("\n")[0];
      try {
        await open();
        await markGuideDone(second, waitFor);
        await k.click('.sidebar__entry[data-route="settings"]');
        await k.type("[data-provider=groq] input[type=password]", key);
        await k.click("[data-provider=groq] .btn--accent");
        let prompt = keyringPrompt();
        await k.waitForText("Waiting for the system keyring.", { within: "[data-provider=groq]" });
        equal(await k.text(pill), "Waiting", "status while the keyring asks");
        assert(!(await toasts()).includes("key saved"), "a saved toast before the keyring answered");
        await k.screenshot("settings-key-waiting");

        xdotool("windowfocus", "--sync", prompt, "key", "Escape");
        await k.toast(
          "Could not save the Groq key: The system keyring's window asking for a new keyring's password was closed or could not be shown.",
        );
        await k.until("the key not set", async () => (await k.text(pill)) === "Not set");
        assert(!(await toasts()).includes("key saved"), "a saved toast for a dismissed window");

        // The key stays in its field: Save again, and give the new keyring a password this time.
        await k.click("[data-provider=groq] .btn--accent");
        prompt = keyringPrompt();
        xdotool("windowfocus", "--sync", prompt, "type", "--delay", "20", "keyring-pass");
        xdotool("key", "Tab");
        xdotool("type", "--delay", "20", "keyring-pass");
        xdotool("key", "Return");
        await k.toast("Groq key saved on this machine");
        equal(await k.text(pill), "Connected", "status once the keyring kept it");
        equal(await k.text("[data-provider=groq] .key-row__mask"), "gsk_••••••••6789", "mask");
      } finally {
        await close();
      }
    },
  );
}
