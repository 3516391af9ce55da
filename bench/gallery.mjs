// The template panel in WebKitGTK with the 128 built-in and 100 saved
// templates: opening the Templates tab until the grid is painted, and one
// search keystroke until the grid is painted again, beside one keystroke in
// the save row's name field. Keys are real WebDriver key presses; "painted"
// is the second animation frame after the key.
//   cmake --build build -j4 && xvfb-run -a node bench/gallery.mjs build/morvela [RUNS]
import path from "node:path";
import { makeKit } from "../ui/e2e/kit.mjs";
import { median, startApp } from "./webview.mjs";

const app = path.resolve(process.argv[2] ?? "build/morvela");
const runs = Number(process.argv[3] ?? 9);
const { driver, stop } = await startApp(app, `return document.readyState === "complete" && !!window.__host;`);
const kit = makeKit(driver);

// Times from the next keydown (or click) in the page to two frames later.
const ARM = `
  window.__t = null;
  const start = (e) => {
    if (!e.isTrusted) return;
    const t0 = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__t = performance.now() - t0; }));
  };
  addEventListener(args[0], start, { capture: true, once: true });`;
const took = () => kit.until("the timing", () => driver.value(`return window.__t;`), 10000);

try {
  await driver.value(`localStorage.setItem("morvela_user_presets", JSON.stringify(Array.from({ length: 100 }, (_, i) =>
    ({ name: "Saved look " + i, style: { font_name: "Anton", font_size: 60 + i, font_color: "#FFFFFF", highlight_color: "#FF2E88", caption_layout: i % 2 ? "hero_stack" : "single_line" } }))));`);
  await kit.mount("TemplateGallery");
  await kit.find(".tcard");
  const open = [], search = [], name = [];
  for (let i = 0; i < runs; i++) {
    await kit.click(".rpanel__tab:nth-child(2)");
    await kit.find(".style-inspector");
    await driver.value(ARM, "click");
    await kit.click(".rpanel__tab:nth-child(1)");
    open.push(await took());

    await kit.click(".rpanel__search-input");
    await driver.value(ARM, "keydown");
    await kit.press(i % 2 ? "o" : "e");
    search.push(await took());
    await kit.press("Backspace");

    if (!(await kit.findAll('input[aria-label="Template name"]')).length) await kit.click(".rpanel__footer .btn");
    await kit.click('input[aria-label="Template name"]');
    await driver.value(ARM, "keydown");
    await kit.press("x");
    name.push(await took());
    await kit.press("Backspace");
  }
  const fmt = (list) => `${median(list).toFixed(1)} ms (median of ${list.length})`;
  console.log(`open the Templates tab (228 cards): ${fmt(open)}`);
  console.log(`search keystroke until painted:    ${fmt(search)}`);
  console.log(`name field keystroke until painted: ${fmt(name)}`);
  console.log(`search / name field: ${(median(search) / median(name)).toFixed(2)}×`);
} finally {
  await stop();
}
