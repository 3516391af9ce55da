// Closing the window, as the desktop asks it to: a WM_DELETE_WINDOW client
// message sent from outside the application to its window (Xvfb runs no
// window manager). An edit made just before the close is on disk at the next
// start; with autosave off the app asks, and each answer does what it says; a
// running export asks and, stopped, leaves no partial file; a page that cannot
// answer (its web process killed or hung) still lets the window close.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { makeClip, openStoredProject, timedWords } from "../editorProject.mjs";
import { alive, childProcesses } from "../processes.mjs";

const WM_CLOSE = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "wmClose.py");
// The shell's bound for the page's acknowledgement, with room for a loaded machine.
const ACK_BOUND_MS = 5000;
const CLOSE_SLACK_MS = 6000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function closeChecks({ driver, kit, check, assert, equal, waitFor, restart, root, env, appPid }) {
  const data = path.join(env.XDG_DATA_HOME, "com.morvela.app");
  const dir = path.join(root, "close media");
  fs.mkdirSync(dir, { recursive: true });
  const clip = path.join(dir, "clip.mp4");
  makeClip(clip);
  // Long enough that an export is still running when the close comes.
  const long = path.join(dir, "long.mp4");
  makeClip(long, { seconds: 60, size: "640x360", preset: ["-preset", "ultrafast"] });
  const captionWords = timedWords(["close", "the", "window", "now", "and", "then"]);
  const metaJson = (id) => JSON.parse(fs.readFileSync(path.join(data, "projects", id, "meta.json"), "utf8"));

  /** Sends the window manager's close request to the application's window, once. */
  const sendClose = (pid) => {
    const r = spawnSync("/usr/bin/python3", [WM_CLOSE, String(pid)], {
      env: process.env,
      encoding: "utf8",
      timeout: 10000,
    });
    if (r.status !== 0) throw new Error(`the close request was not sent (${r.status}): ${r.stderr || r.error}`);
  };
  // How many close requests the page has been handed, counted by a listener of its own beside the shell's.
  const requestsSeen = () =>
    driver.value(`if (!window.__closeRequestsSeen) {
        window.__closeRequestsSeen = { n: 0 };
        await window.morvelaBridge.listen("morvela://close-requested", () => window.__closeRequestsSeen.n++);
      }
      return window.__closeRequestsSeen.n;`);
  /**
   * The close request, until the page shows it was handed one (or the
   * application has ended). Under Xvfb, now and then a WM_DELETE_WINDOW sent
   * to the window never reaches the application's event handlers at all (the
   * shell's delete-event does not fire; one in some 25 to 100 under load),
   * as a click on a title bar's close button can go astray: the person then
   * clicks again, and so does this. A request the application did get is never
   * sent twice, so what it does with one is checked as it is.
   */
  const requestClose = async (pid) => {
    const before = await requestsSeen();
    for (let sent = 1; ; sent++) {
      sendClose(pid);
      const reached = await waitFor(
        "the page to be handed the close request",
        async () => {
          if (!alive(pid)) return true;
          return (await requestsSeen().catch(() => before)) > before;
        },
        8000,
      ).then(
        () => true,
        () => false,
      );
      if (reached) return;
      if (sent === 3) throw new Error("three close requests sent and none reached the page");
      console.log("     a close request did not reach the application; sent again");
    }
  };
  const gone = (pid, within) =>
    waitFor("the application to end", () => !alive(pid), within).catch(async (e) => {
      // What the window shows when it stayed.
      const shown = await driver
        .value(
          `return { toasts: [...document.querySelectorAll(".toast")].map((t) => t.innerText), question: document.querySelector(".confirm")?.innerText ?? null, save: document.querySelector(".topbar__save")?.innerText ?? null };`,
        )
        .catch((x) => String(x));
      console.log(`     the window stayed: ${JSON.stringify(shown)}`);
      await kit.screenshot("close-stayed").catch(() => {});
      throw e;
    });
  /** A fresh start after the window closed by itself. */
  const startAgain = async () => {
    await restart();
    await kit.find(".sidebar");
  };
  const rename = async (name) => {
    await kit.click(".topbar__name");
    await kit.press("Control+a");
    await kit.type(".topbar__name", name);
    await kit.press("Enter");
  };
  const saveLine = () => kit.text(".topbar__save");
  const setAutosave = async (on) => {
    await kit.click('.sidebar__entry[data-route="settings"]');
    await kit.type('[aria-label="Search settings"]', "autosave");
    const toggle = '[role="switch"][aria-label="Autosave"]';
    if (
      (await driver.value(`return document.querySelector(args[0]).getAttribute("aria-checked");`, toggle)) !==
      String(on)
    )
      await kit.click(toggle);
    await kit.until(
      "the autosave switch",
      async () =>
        (await driver.value(`return document.querySelector(args[0]).getAttribute("aria-checked");`, toggle)) ===
        String(on),
    );
  };
  const dialogTitle = () => kit.text(".confirm__title");
  /** With autosave off and the project renamed to `name`: the close request, and the question it brings. */
  const askToClose = async (pid, name) => {
    await requestClose(pid);
    await kit.find(".confirm");
    equal(await dialogTitle(), `Save changes to ${name} before closing?`, "the question");
  };
  /** With autosave off: opens a project, renames it, and asks to close; gives the process once the question shows. */
  const renameThenClose = async (id, name) => {
    await openStoredProject(driver, kit, { id, file: clip, words: captionWords });
    const pid = appPid();
    await rename(name);
    await kit.waitForText("Not saved yet", { within: ".topbar__save" });
    await askToClose(pid, name);
    return pid;
  };

  await check("close: an edit made 0.3 s before the window closes is on disk after a fresh start", async () => {
    await setAutosave(true);
    await openStoredProject(driver, kit, { id: "p-close-late", file: clip, words: captionWords });
    const pid = appPid();
    // The edit must still be waiting for its autosave timer when the close comes; a machine
    // so loaded that the timer fired first gets another edit.
    let name = null;
    for (let attempt = 1; attempt <= 3 && name === null; attempt++) {
      const typed = `Edited just before closing ${attempt}`;
      await rename(typed);
      await sleep(300);
      if (metaJson("p-close-late").name === typed)
        console.log(`     the autosave timer came before the close request (attempt ${attempt})`);
      else name = typed;
    }
    assert(name !== null, "every edit was written before the close request could be sent");
    await requestClose(pid);
    await gone(pid, 15000);
    equal(metaJson("p-close-late").name, name, "the saved name");
    await startAgain();
    await kit.click('.sidebar__entry[data-route="dashboard"]');
    await kit.waitForText(name);
  });

  await check(
    "close: with autosave off it asks; Cancel and Escape keep the window and the edit, Don't save closes without writing",
    async () => {
      await setAutosave(false);
      const pid = await renameThenClose("p-close-ask", "Not written");
      equal(
        await driver.value(
          `return [...document.querySelectorAll(".confirm__actions button")].map((b) => b.textContent);`,
        ),
        ["Don't save", "Cancel", "Save"],
        "the answers",
      );
      assert(await kit.focused(".confirm__ok"), "Save does not have the focus");
      await kit.screenshot("close-save-question");
      for (const [how, answer] of [
        ["Cancel", () => kit.click(".confirm__cancel")],
        ["Escape", () => kit.press("Escape")],
      ]) {
        if (how === "Escape") await askToClose(pid, "Not written");
        await answer();
        await kit.until(
          "the question to go",
          async () => !(await driver.value(`return !!document.querySelector(".confirm");`)),
        );
        // The question took its time; the window is still here with the edit.
        await sleep(ACK_BOUND_MS + 500);
        assert(alive(pid), `the window closed after ${how}`);
        equal(
          await driver.value(`return document.querySelector(".topbar__name").value;`),
          "Not written",
          `the name after ${how}`,
        );
        assert((await saveLine()).startsWith("Not saved yet"), `the save line after ${how}: ${await saveLine()}`);
        equal(metaJson("p-close-ask").name, "p-close-ask", `the name on disk after ${how}`);
        await kit.screenshot(`close-kept-after-${how.toLowerCase()}`);
      }

      await askToClose(pid, "Not written");
      // The click closes the window before WebDriver can answer it.
      await kit.click(".confirm__other").catch(() => {});
      await gone(pid, 15000);
      equal(metaJson("p-close-ask").name, "p-close-ask", "the name on disk after Don't save");
    },
  );

  await check("close: with autosave off, Save writes the edit and then closes", async () => {
    await startAgain();
    const pid = await renameThenClose("p-close-save", "Written on close");
    await kit.click(".confirm__ok").catch(() => {});
    await gone(pid, 15000);
    equal(metaJson("p-close-save").name, "Written on close", "the name on disk after Save");
    await startAgain();
    await setAutosave(true);
  });

  await check("close: a running export asks, and stopped it leaves no partial file", async () => {
    await openStoredProject(driver, kit, {
      id: "p-close-export",
      file: long,
      words: timedWords(
        Array.from({ length: 40 }, (_, i) => `word${i}`),
        { length: 1, gap: 0.4 },
      ),
    });
    const pid = appPid();
    const out = path.join(dir, "stopped.mp4");
    const answer = await kit.answerDialog("save", out);
    await kit.click(".topbar__export");
    await kit.click('.export-sheet .sheet-row[data-value="mp4"]');
    await kit.click(".export-sheet__go");
    await answer.asked();
    const part = () => fs.readdirSync(dir).filter((n) => n.startsWith("stopped"));
    // The encoder is held once it writes its partial output, so the export is surely still running.
    // It is told apart by its output: the filmstrip's and the waveform's readers of the same clip are
    // ffmpeg too, and on a slow machine they can still be running.
    const writesPart = (c) => {
      try {
        return fs
          .readFileSync(`/proc/${c.pid}/cmdline`, "utf8")
          .split("\0")
          .some((a) => a.endsWith("stopped.part.mp4"));
      } catch {
        return false;
      }
    };
    const encoder = await waitFor(
      "the encoder and its partial output",
      () => {
        const ffmpegChild = childProcesses(pid).find((c) => c.name === "ffmpeg" && writesPart(c));
        return ffmpegChild && part().includes("stopped.part.mp4") ? ffmpegChild : null;
      },
      90000,
    ).catch(async (e) => {
      await kit.screenshot("close-export-failed");
      throw e;
    });
    process.kill(encoder.pid, "SIGSTOP");
    await kit.find(".export-modal");
    await requestClose(pid);
    await kit.find(".confirm");
    equal(await dialogTitle(), "An export is running. Stop it and close?", "the question");
    await kit.screenshot("close-export-question");
    await kit.click(".confirm__ok").catch(() => {});
    await gone(pid, 20000);
    equal(part(), [], "files left beside the chosen name");
    assert(!alive(encoder.pid), "the encoder outlived the application");
    await startAgain();
  });

  await check(
    "close: a page that cannot answer (web process killed, or hung) still lets the window close within the bound",
    async () => {
      for (const how of ["SIGKILL", "SIGSTOP"]) {
        const pid = appPid();
        const web = await waitFor(
          "the web process",
          () => childProcesses(pid).find((c) => c.name.startsWith("WebKitWebProces")),
          5000,
        );
        // A call to the shell that leaves after the page's subscription to close requests, so the
        // shell has it: the window then waits for an acknowledgement that never comes.
        await driver.value(`await window.morvelaBridge.appVersion(); return null;`);
        process.kill(web.pid, how);
        const asked = Date.now();
        sendClose(pid);
        await gone(pid, ACK_BOUND_MS + CLOSE_SLACK_MS);
        const took = Date.now() - asked;
        if (how === "SIGSTOP") process.kill(web.pid, "SIGKILL");
        console.log(
          `     closed ${took} ms after the request with the web process ${how === "SIGKILL" ? "killed" : "hung"}`,
        );
        await startAgain();
      }
    },
  );
}
