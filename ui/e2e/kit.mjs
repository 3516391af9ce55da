// The real-window test kit: a person's input through WebDriver's element and
// actions endpoints (so the web view gets real pointer and key events, with
// focus, disabled states and pointer capture as a user meets them), waits for
// what shows, screenshots, and the shell's --automation hooks for what
// WebDriver cannot reach: the native file dialogs, file drops, and the
// component test page.
//
// Tried on WebKitWebDriver (WebKitGTK 2.50): element click and element send
// keys, key actions with modifiers, pointer actions (down, moves, up; the
// page's setPointerCapture holds across the moves) and wheel scroll actions
// all arrive as trusted events. One thing to know: a pointerMove action
// becomes one move event whatever its duration, so `drag` sends its own steps.
//
// Targets: a CSS selector (the first match, waited for), an element reference
// from `find`, or a point { x, y } in CSS pixels of the page.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const here = path.dirname(fileURLToPath(import.meta.url));
/** Screenshots go here: build/screens/ of the checkout, or MORVELA_SCREENS. */
export const screensDir = process.env.MORVELA_SCREENS || path.resolve(here, "..", "..", "build", "screens");

// WebDriver's code points for the keys that are not characters.
const KEYS = {
  Backspace: "\uE003",
  Tab: "\uE004",
  Enter: "\uE007",
  Shift: "\uE008",
  Control: "\uE009",
  Alt: "\uE00A",
  Escape: "\uE00C",
  Space: " ",
  PageUp: "\uE00E",
  PageDown: "\uE00F",
  End: "\uE010",
  Home: "\uE011",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
  Delete: "\uE017",
  Meta: "\uE03D",
  F1: "\uE031",
  F2: "\uE032",
};
const keyValue = (k) => {
  if (KEYS[k]) return KEYS[k];
  if ([...k].length === 1) return k;
  throw new Error(`unknown key ${k}`);
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Characters typed with Shift on the US layout. WebKitWebDriver types them
// with its own Shift only until the session's first press of another mouse
// button (a right-click): from then on "A" arrives as "a" and "?" as "/". So
// the kit holds Shift itself around them, as a person's hand does.
const SHIFTED = new Set('ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:"<>?');
const needsShift = (ch) => SHIFTED.has(ch);
/** `text` for WebDriver's send keys with Shift toggled on and off around each run of shifted characters. */
function withShift(text) {
  let out = "";
  let held = false;
  for (const ch of text) {
    if (needsShift(ch) !== held) {
      held = !held;
      out += KEYS.Shift;
    }
    out += ch;
  }
  return out;
}

export function makeKit(driver) {
  const s = (url) => driver.s(url);
  const isElement = (t) => t && typeof t === "object" && ELEMENT in t;
  const isPoint = (t) => t && typeof t === "object" && typeof t.x === "number" && typeof t.y === "number";

  /** Polls `fn` until it gives something truthy; fails with `what` after `timeoutMs`. */
  async function until(what, fn, timeoutMs = 10000) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        const v = await fn();
        if (v) return v;
      } catch (e) {
        last = e;
      }
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message ?? last}` : ""}`);
      await sleep(50);
    }
  }

  /** The first element matching `selector`, once there is one. */
  async function find(selector, { timeoutMs = 10000 } = {}) {
    if (isElement(selector)) return selector;
    return until(
      `an element "${selector}"`,
      async () => {
        const all = await driver.call("POST", s("/elements"), { using: "css selector", value: selector });
        return all.length ? all[0] : null;
      },
      timeoutMs,
    );
  }

  async function findAll(selector) {
    return driver.call("POST", s("/elements"), { using: "css selector", value: selector });
  }

  const id = (el) => el[ELEMENT];

  // A selector's element can be replaced by a render between finding it and
  // asking where it is (a windowed grid re-mounts its rows): find it again.
  async function rect(target) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await driver.call("GET", s(`/element/${id(await find(target))}/rect`));
      } catch (e) {
        if (isElement(target) || attempt >= 3 || !/stale element reference/.test(String(e?.message ?? e))) throw e;
      }
    }
  }

  async function centre(target) {
    if (isPoint(target)) return target;
    const r = await rect(target);
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
  }

  function pointer(actions) {
    return driver.call("POST", s("/actions"), {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
  }

  /**
   * A click as a person makes it: on an element WebDriver scrolls it into view
   * and refuses one that another element covers; on a point it is a pointer
   * press and release there.
   */
  async function click(target, { button = 0 } = {}) {
    if (isPoint(target) || button !== 0) {
      const at = await centre(target);
      await pointer([
        { type: "pointerMove", x: at.x, y: at.y, duration: 0 },
        { type: "pointerDown", button },
        { type: "pointerUp", button },
      ]);
      return;
    }
    await driver.call("POST", s(`/element/${id(await find(target))}/click`), {});
  }

  /** Focuses the element and types `text` into it key by key. */
  /** Two presses of the primary button in quick succession: the page sees a double-click. */
  async function doubleClick(target) {
    const at = await centre(target);
    const press = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await pointer([{ type: "pointerMove", x: at.x, y: at.y, duration: 0 }, ...press, ...press]);
  }

  async function type(target, text) {
    await driver.call("POST", s(`/element/${id(await find(target))}/value`), { text: withShift(text) });
  }

  /**
   * Presses keys on whatever has the focus, one chord after another:
   * press("Tab"), press("Control+k"), press("Shift+Tab", "Enter").
   */
  async function press(...chords) {
    const actions = [];
    for (const chord of chords) {
      const keys = chord === "+" ? ["+"] : chord.split("+").map(keyValue);
      // A shifted character pressed alone ("?") goes with Shift held (see SHIFTED).
      if (keys.length === 1 && needsShift(keys[0])) keys.unshift(KEYS.Shift);
      for (const k of keys) actions.push({ type: "keyDown", value: k });
      for (const k of [...keys].reverse()) actions.push({ type: "keyUp", value: k });
    }
    await driver.call("POST", s("/actions"), { actions: [{ type: "key", id: "keyboard", actions }] });
  }

  /**
   * Presses the pointer at `from`, moves it in `steps` moves to `to` (a target,
   * or { dx, dy } from the start) and releases it, unless `hold`.
   */
  async function drag(from, to, { steps = 8, hold = false } = {}) {
    const a = await centre(from);
    const b = to && typeof to.dx === "number" ? { x: a.x + to.dx, y: a.y + (to.dy ?? 0) } : await centre(to);
    const actions = [
      { type: "pointerMove", x: a.x, y: a.y, duration: 0 },
      { type: "pointerDown", button: 0 },
    ];
    for (let i = 1; i <= steps; i++) {
      actions.push({
        type: "pointerMove",
        x: Math.round(a.x + ((b.x - a.x) * i) / steps),
        y: Math.round(a.y + ((b.y - a.y) * i) / steps),
        duration: 16,
      });
    }
    if (!hold) actions.push({ type: "pointerUp", button: 0 });
    await pointer(actions);
  }

  /** Moves the pointer over a target without pressing (hover states, tooltips). */
  async function hover(target) {
    const at = await centre(target);
    await pointer([{ type: "pointerMove", x: at.x, y: at.y, duration: 0 }]);
  }

  /** Turns the mouse wheel over a target: dy > 0 scrolls down. */
  async function scroll(target, { dx = 0, dy = 0 } = {}) {
    const at = await centre(target);
    await driver.call("POST", s("/actions"), {
      actions: [
        {
          type: "wheel",
          id: "wheel",
          actions: [{ type: "scroll", x: at.x, y: at.y, deltaX: dx, deltaY: dy, duration: 0 }],
        },
      ],
    });
  }

  /** Lets go of every key and button still held. */
  async function release() {
    await driver.call("DELETE", s("/actions"));
  }

  /**
   * What the element shows (its rendered text). Read in the page: WebDriver's
   * own text endpoint gives "" while an element is still fading in.
   */
  async function text(target) {
    return driver.value(`return args[0].innerText;`, await find(target));
  }

  /**
   * Starts noting, in the page itself, every percentage ("42%") the element
   * matching `selector` shows; `percentsSeen()` gives them. A poll from here
   * misses the steps of a fast climb on a loaded machine, the page does not.
   */
  async function notePercents(selector) {
    await driver.value(
      `const seen = (window.__percentsSeen = new Set());
       const note = () => {
         const el = document.querySelector(args[0]);
         const m = el && /(\\d+)%/.exec(el.textContent);
         if (m) seen.add(Number(m[1]));
       };
       window.__percentsObserver?.disconnect();
       window.__percentsObserver = new MutationObserver(note);
       window.__percentsObserver.observe(document.body, { subtree: true, childList: true, characterData: true });
       note();
       return null;`,
      selector,
    );
  }
  async function percentsSeen() {
    return driver.value(`window.__percentsObserver?.disconnect(); return [...(window.__percentsSeen ?? [])];`);
  }

  /**
   * Waits until an element matching `selector` (default: the whole page)
   * shows `expected` (a text it contains, or a RegExp); gives that text.
   */
  async function waitForText(expected, { within = "body", timeoutMs = 10000 } = {}) {
    return until(
      `"${expected}" in ${within}`,
      () =>
        driver.value(
          `const [sel, source, flags, plain] = args;
         const re = plain === null ? new RegExp(source, flags) : null;
         for (const el of document.querySelectorAll(sel)) {
           const t = el.innerText;
           if (re ? re.test(t) : t.includes(plain)) return t;
         }
         return null;`,
          within,
          expected instanceof RegExp ? expected.source : "",
          expected instanceof RegExp ? expected.flags : "",
          expected instanceof RegExp ? null : String(expected),
        ),
      timeoutMs,
    );
  }

  /** Waits for a toast showing `expected` (text or RegExp); a timeout names the toasts that do show. */
  async function toast(expected, { timeoutMs = 15000 } = {}) {
    try {
      return await waitForText(expected, { within: ".toast-host", timeoutMs });
    } catch (e) {
      const shown = await driver
        .value(`return document.querySelector(".toast-host")?.innerText ?? "no toasts";`)
        .catch(() => "?");
      throw new Error(`${e.message}; the toasts say: ${shown}`);
    }
  }

  /**
   * Waits until the page's finite CSS animations and transitions have ended
   * (a spinner's endless turn does not count) and two frames have been drawn.
   */
  async function settle(timeoutMs = 3000) {
    await driver.value(
      `const end = Date.now() + args[0];
       const running = () => document.getAnimations().filter((a) => a.playState === "running" &&
         a.effect && a.effect.getComputedTiming().endTime !== Infinity);
       while (running().length && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
       for (let i = 0; i < 2; i++) await new Promise((r) => requestAnimationFrame(() => r()));`,
      timeoutMs,
    );
  }

  /**
   * Saves the window (or one element) as build/screens/<name>.png once the
   * page has settled (a screenshot taken at once can show a transition half
   * way, or the frame before the last change); gives the file.
   */
  async function screenshot(name, target) {
    await settle();
    const url = target ? `/element/${id(await find(target))}/screenshot` : "/screenshot";
    const png = Buffer.from(await driver.call("GET", s(url)), "base64");
    fs.mkdirSync(screensDir, { recursive: true });
    const file = path.join(screensDir, `${name}.png`);
    fs.writeFileSync(file, png);
    return file;
  }

  /**
   * How colourful an element is on screen, read from the window's screenshot
   * cropped to its box (element screenshots are offset inside scrolled boxes):
   * the pixels whose channels spread by more than 96 (grey and white text has
   * none), and the largest spread.
   */
  async function colourIn(target) {
    await settle();
    const box = await rect(target);
    const png = await driver.call("GET", s("/screenshot"));
    return driver.value(
      `const [png, box] = args; const img = new Image(); img.src = "data:image/png;base64," + png; await img.decode();
       const k = img.width / window.innerWidth;
       const [x, y, w, h] = [box.x, box.y, box.width, box.height].map((v) => Math.round(v * k));
       const c = document.createElement("canvas"); c.width = w; c.height = h;
       const g = c.getContext("2d"); g.drawImage(img, -x, -y);
       const d = g.getImageData(0, 0, w, h).data;
       let colourful = 0, spread = 0;
       for (let i = 0; i < d.length; i += 4) {
         const s = Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]);
         if (s > 96) colourful++;
         if (s > spread) spread = s;
       }
       return { colourful, spread };`,
      png,
      box,
    );
  }

  /** Whether the page's keyboard focus is on the element matching `selector`. */
  async function focused(selector) {
    return driver.value(`return !!document.activeElement && document.activeElement.matches(args[0]);`, selector);
  }

  // ------------------------------------------------ the shell's automation hooks

  /**
   * Answers the next open, save or folder dialog ("open" | "save" | "folder")
   * with `paths` (a path or a list), or cancels it (null). Works before or
   * after the page opens the dialog. Gives a handle whose `asked()` waits for
   * the dialog and gives what the page asked it for ({ kind, title,
   * defaultPath, multiple, filters }); it fails when the page opened another
   * kind of dialog, or a one-file dialog got several paths.
   */
  async function answerDialog(kind, paths) {
    const list = paths === null ? null : [].concat(paths);
    const slot = await driver.value(
      `const [kind, paths] = args;
       const pending = (window.__dialogAnswers = window.__dialogAnswers || []);
       pending.push(window.morvelaBridge.invoke("plugin:automation|answer_dialog", { kind, paths })
         .then((asked) => ({ asked }), (error) => ({ error: String(error) })));
       return pending.length - 1;`,
      kind,
      list,
    );
    return {
      async asked(timeoutMs = 10000) {
        const r = await driver.value(
          `const [slot, ms] = args;
           return await Promise.race([window.__dialogAnswers[slot],
             new Promise((r) => setTimeout(() => r({ error: "no " + "dialog took the answer" }), ms))]);`,
          slot,
          timeoutMs,
        );
        if (r.error) throw new Error(`${kind} dialog: ${r.error}`);
        return r.asked;
      },
    };
  }

  async function dragFiles(step, paths, target) {
    const at = target ? await centre(target) : { x: 0, y: 0 };
    await driver.value(
      `await window.morvelaBridge.invoke("plugin:automation|drag_files", { step: args[0], paths: args[1], x: args[2], y: args[3] });`,
      step,
      paths,
      at.x,
      at.y,
    );
  }

  /** Drags files from outside the window over a target and drops them there. */
  const dropFiles = (paths, target) => dragFiles("drop", [].concat(paths), target);
  /** Drags files over a target and holds them there (the page's drop overlay shows). */
  const dragFilesOver = (paths, target) => dragFiles("over", [].concat(paths), target);
  /** Drags the held files out of the window again. */
  const dragFilesAway = () => dragFiles("leave", [], null);

  // ------------------------------------------------ the component test page

  /**
   * Mounts a registered component (ui/src/app/automation/components.tsx) on
   * the test page with `props`, inside the application's providers, and waits
   * until it is drawn with the caption fonts loaded.
   */
  async function mount(name, props = {}) {
    // Not awaited in the page: the first mount's font load can outlast one script's time limit on a loaded machine.
    await driver.value(`window.__host.mountComponent(args[0], args[1]).catch(() => {}); return null;`, name, props);
    await until(
      "the caption fonts loaded on the test page",
      () => driver.value(`return window.__host.fontsLoaded;`),
      60000,
    );
    await find(`[data-test-page="${name.replace(/"/g, '\\"')}"]`);
  }

  /** The recorded calls of the mounted component's callbacks: all, or the argument lists of one. */
  async function calls(name) {
    return driver.value(
      `return args[0] === null ? window.__host.calls : window.__host.callsOf(args[0]);`,
      name ?? null,
    );
  }

  /** Merges props into the mounted component's. */
  async function update(props) {
    await driver.value(`window.__host.update(args[0]);`, props);
  }

  /** Leaves the test page for the application's own screens. */
  async function unmount() {
    await driver.value(`location.hash = ""; await new Promise((r) => setTimeout(r, 50));`);
  }

  return {
    find,
    findAll,
    rect,
    click,
    doubleClick,
    type,
    press,
    drag,
    hover,
    scroll,
    release,
    text,
    waitForText,
    toast,
    settle,
    screenshot,
    colourIn,
    focused,
    until,
    notePercents,
    percentsSeen,
    answerDialog,
    dropFiles,
    dragFilesOver,
    dragFilesAway,
    mount,
    calls,
    update,
    unmount,
  };
}
