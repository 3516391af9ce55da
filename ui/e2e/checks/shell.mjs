// Real-window checks of the interface's frame: theme, toasts, confirmation
// dialog, crash screen, sidebar widths and settings kept over a restart.
// The shell's services are raised from page scripts (no screen offers them
// yet); every click on what they show is a real one.

const shellReady = `return document.readyState === "complete" && !!window.morvelaShell && !!document.querySelector(".sidebar");`;

export default async function shellChecks({ driver, kit, check, assert, equal, waitFor, restart }) {
  await waitFor("the shell", () => driver.value(shellReady), 20000);

  await check("the shell opens on Home with its sidebar", async () => {
    const v = await driver.value(`
      const entries = [...document.querySelectorAll(".sidebar__entry")];
      return {
        labels: entries.map((e) => e.querySelector(".sidebar__label").textContent),
        hints: entries.map((e) => e.title),
        current: entries.filter((e) => e.getAttribute("aria-current") === "page").map((e) => e.dataset.route),
        brand: document.querySelector(".sidebar__brand").textContent,
        route: document.querySelector(".shell__main").dataset.route,
        screen: document.querySelector(".shell__main").childElementCount,
        font: getComputedStyle(document.documentElement).fontSize,
      };`);
    equal(v.labels, ["Home", "Projects", "Batch", "Settings"], "sidebar entries");
    equal(v.hints[1], "Everything you have captioned", "hint as tooltip");
    equal(v.current, ["overview"], "current entry");
    equal(v.brand, "Morvela", "brand");
    equal(v.route, "overview", "start route");
    equal(v.font, "14px", "root font size");
  });

  await check("sidebar is 232 px wide, 200 px at a window of 1240 or less", async () => {
    const width = () => driver.value(`return document.querySelector(".sidebar").getBoundingClientRect().width;`);
    equal(await width(), 232, "sidebar width at 1400");
    await driver.call("POST", driver.s("/window/rect"), { width: 1240, height: 850 });
    await waitFor("the narrow layout", async () => (await driver.value(`return window.innerWidth;`)) === 1240, 5000);
    equal(await width(), 200, "sidebar width at 1240");
    await driver.call("POST", driver.s("/window/rect"), { width: 1241, height: 850 });
    await waitFor("the wide layout", async () => (await driver.value(`return window.innerWidth;`)) === 1241, 5000);
    equal(await width(), 232, "sidebar width at 1241");
    await driver.call("POST", driver.s("/window/rect"), { width: 1400, height: 900 });
  });

  await check("toasts close after 5, 6 and 8 s, by hand at once, and 0 stays", async () => {
    // The page's timer function is swapped for a recorder while the toasts are
    // raised, so the durations are read without waiting them out.
    const v = await driver.value(`
      const shell = window.morvelaShell;
      const realSetTimeout = window.setTimeout;
      const timers = [];
      window.setTimeout = (fn, ms) => { timers.push({ fn, ms }); return realSetTimeout(() => {}, 0); };
      try {
        shell.toast.success("Saved");
        shell.toast.info("Note");
        shell.toast.warning("Careful");
        shell.toast.error("Broken\\nsecond line");
        shell.toast.showToast("Sticky", "info", 0);
        // Until all five are drawn and their timers set (a loaded machine may take a few frames).
        for (let i = 0; i < 120; i++) {
          await new Promise((r) => requestAnimationFrame(() => r()));
          if (document.querySelectorAll(".toast").length === 5 && timers.filter((t) => t.ms >= 1000).length >= 4) break;
        }
      } finally {
        window.setTimeout = realSetTimeout;
      }
      const ms = timers.map((t) => t.ms).filter((m) => m >= 1000);
      const before = [...document.querySelectorAll(".toast")].map((t) => t.className);
      const errorMessage = document.querySelector(".toast--error .toast__message");
      const messageText = [errorMessage.textContent, getComputedStyle(errorMessage).whiteSpace];
      // Time runs out for the four timed ones; a loaded machine may take a while to draw that.
      for (const t of timers) if (t.ms >= 1000) t.fn();
      for (let i = 0; i < 50 && document.querySelectorAll(".toast").length > 1; i++) await new Promise((r) => realSetTimeout(r, 100));
      const after = [...document.querySelectorAll(".toast__message")].map((t) => t.textContent);
      return { ms, before, messageText, after };`);
    await kit.click(".toast__close");
    v.host = await driver.value(
      `await new Promise((r) => setTimeout(r, 100)); return !!document.querySelector(".toast-host");`,
    );
    equal(v.ms, [5000, 5000, 6000, 8000], "toast durations");
    equal(
      v.before,
      ["toast toast--success", "toast toast--info", "toast toast--warning", "toast toast--error", "toast toast--info"],
      "toasts shown",
    );
    equal(v.messageText, ["Broken\nsecond line", "pre-line"], "line breaks kept");
    equal(v.after, ["Sticky"], "toast left after the timers");
    equal(v.host, false, "toast list gone when empty");
  });

  await check("the confirmation dialog answers true, false and false from the backdrop", async () => {
    const raise = (options) =>
      driver.value(
        `window.__confirmAnswer = window.morvelaShell.confirm(args[0]);
         // Until the dialog shows and its effects have run (a loaded machine may take a few frames).
         for (let i = 0; i < 120 && !document.querySelector(".confirm"); i++) await new Promise((r) => requestAnimationFrame(() => r()));
         await new Promise((r) => setTimeout(r, 50));`,
        options,
      );
    const answer = () => driver.value(`return await window.__confirmAnswer;`);
    const open = () => driver.value(`return !!document.querySelector(".confirm");`);
    const answers = [];
    for (const how of ["ok", "cancel", "backdrop"]) {
      await raise({
        title: "Delete project?",
        message: "It goes for good.",
        confirmLabel: "Delete",
        variant: "danger",
      });
      const focused = await driver.value(`return document.activeElement && document.activeElement.textContent;`);
      await kit.click(".confirm");
      await new Promise((r) => setTimeout(r, 50));
      const stillOpen = await open();
      if (how === "ok") await kit.click(".confirm__ok");
      if (how === "cancel") await kit.click(".confirm__cancel");
      // The dimmed backdrop, well away from the card.
      if (how === "backdrop") await kit.click({ x: 20, y: 20 });
      answers.push({ answer: await answer(), focused, stillOpen, closed: !(await open()) });
    }
    await raise({ title: "T", message: "M" });
    const labels = [await kit.text(".confirm__cancel"), await kit.text(".confirm__ok")];
    const z = await driver.value(`return getComputedStyle(document.querySelector(".backdrop")).zIndex;`);
    await kit.click(".confirm__ok");
    await answer();
    const v = { answers, labels, z };
    equal(
      v.answers.map((a) => a.answer),
      [true, false, false],
      "answers",
    );
    for (const a of v.answers) {
      equal(a.focused, "Delete", "confirm button focused");
      equal(a.stillOpen, true, "a click inside the card keeps it open");
      equal(a.closed, true, "dialog closed");
    }
    equal(v.labels, ["Cancel", "Confirm"], "default labels");
    equal(v.z, "9700", "dialog layer, above the other dialogs");
  });

  await check("a drawing failure shows the crash screen; Try again mounts everything afresh", async () => {
    const before = await driver.value(`return window.morvelaShell.mounts;`);
    await kit.click('.sidebar__entry[data-route="settings"]');
    const routeBefore = await driver.value(
      `await new Promise((r) => setTimeout(r, 50)); return document.querySelector(".shell__main").dataset.route;`,
    );
    const crash = await driver.value(`
      window.morvelaShell.breakDrawing("e2e drawing failure");
      await new Promise((r) => setTimeout(r, 100));
      return {
        title: document.querySelector(".crash__title") && document.querySelector(".crash__title").textContent,
        message: document.querySelector(".crash__message") && document.querySelector(".crash__message").textContent,
        sidebar: !!document.querySelector(".sidebar"),
        stack: !!document.querySelector(".crash__details"),
        selectable: getComputedStyle(document.querySelector(".crash__message")).webkitUserSelect,
      };`);
    const buttons = await kit.findAll(".crash button");
    let tryAgain = null;
    for (const b of buttons) if ((await kit.text(b)) === "Try again") tryAgain = b;
    assert(tryAgain, "a Try again button");
    await kit.click(tryAgain);
    const v = await driver.value(`
      await new Promise((r) => setTimeout(r, 200));
      return {
        after: window.morvelaShell.mounts,
        route: document.querySelector(".shell__main") && document.querySelector(".shell__main").dataset.route,
        crashGone: !document.querySelector(".crash"),
      };`);
    Object.assign(v, { routeBefore, crash, before });
    equal(v.routeBefore, "settings", "route before the failure");
    equal(v.crash.title, "Something broke while drawing the editor", "crash title");
    equal(v.crash.message, "e2e drawing failure", "crash message");
    equal(v.crash.sidebar, false, "application replaced by the card");
    equal(v.crash.stack, true, "component stack section");
    equal(v.crash.selectable, "text", "message selectable");
    equal(v.crashGone, true, "crash card gone");
    equal(v.route, "overview", "route after Try again");
    equal(v.after, v.before + 1, "services mounted afresh");
  });

  await check(
    "an API key without a keyring holds for this run with the store's notice, and never reaches local storage",
    async () => {
      const v = await driver.value(`
      const secret = "gsk_e2e_" + "Zq7xW3";
      let outcome;
      try {
        // Without a keyring the key holds for this run, and the store's notice says so.
        const notice = await window.morvelaShell.settings.saveApiKey("groq", "  " + secret + "  ");
        outcome = { saved: true, message: notice };
      } catch (e) {
        outcome = { saved: false, message: typeof e === "string" ? e : String(e) };
      }
      await new Promise((r) => setTimeout(r, 100));
      const s = window.morvelaShell.settings;
      const storage = Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k)).join("\\n");
      const result = {
        outcome, key: s.apiKeys.groq === secret, hasKey: s.hasKey("groq"),
        inStorage: storage.includes(secret), inMessage: !!outcome.message && outcome.message.includes(secret),
      };
      await s.saveApiKey("groq", "   ").catch(() => {});
      await new Promise((r) => setTimeout(r, 100));
      result.cleared = !window.morvelaShell.settings.hasKey("groq");
      return result;`);
      assert(
        typeof v.outcome.message === "string" && v.outcome.message.length > 0,
        "a write the keyring did not keep carries a message",
      );
      equal([v.key, v.hasKey, v.inStorage, v.inMessage, v.cleared], [true, true, false, false, true], "key state");
    },
  );

  await check("theme: first start follows the system, the switch sticks over a restart", async () => {
    const read = () =>
      driver.value(`return {
        attr: document.documentElement.getAttribute("data-theme"),
        stored: localStorage.getItem("morvela_theme"),
        dark: matchMedia("(prefers-color-scheme: dark)").matches,
        bg: getComputedStyle(document.body).backgroundColor,
        icon: document.querySelector(".sidebar__theme svg").dataset.icon,
        tip: document.querySelector(".sidebar__theme").title,
      };`);
    const first = await read();
    equal(first.attr, first.dark ? "dark" : "light", "first-start theme");
    equal(first.stored, first.attr, "first theme stored");
    await kit.click(".sidebar__theme");
    await new Promise((r) => setTimeout(r, 50));
    const flipped = await read();
    const other = first.attr === "dark" ? "light" : "dark";
    equal([flipped.attr, flipped.stored], [other, other], "switched theme");
    equal(
      flipped.bg,
      other === "dark" ? "rgb(12, 12, 16)" : "rgb(244, 244, 246)",
      "window background follows the tokens",
    );
    equal(
      [flipped.icon, flipped.tip],
      other === "dark" ? ["sun", "Switch to light theme"] : ["moon", "Switch to dark theme"],
      "theme button",
    );
    // A stored record with a retired chat model and a key of another version.
    await driver.value(`
      const s = JSON.parse(localStorage.getItem("morvela_settings"));
      s.llmModels = { openai: "gpt-5-mini", gemini: "my-typed-model" };
      s.autosave = false;
      s.fromLaterVersion = 7;
      localStorage.setItem("morvela_settings", JSON.stringify(s));`);
    await restart();
    await waitFor("the shell again", () => driver.value(shellReady), 20000);
    const again = await read();
    equal([again.attr, again.stored], [other, other], "theme after a restart");
    const s = await driver.value(`return JSON.parse(localStorage.getItem("morvela_settings"));`);
    equal(
      [s.llmModels.groq, s.llmModels.openai, s.llmModels.gemini],
      ["openai/gpt-oss-120b", "gpt-6-luna", "my-typed-model"],
      "chat models after a restart",
    );
    equal([s.autosave, s.fromLaterVersion, s.source], [false, 7, "whisper"], "settings after a restart");
  });
}
