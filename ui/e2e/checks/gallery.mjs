// The colour picker and the right-hand panel (template gallery and style
// inspector) on the component test page, under a stand-in host that keeps the
// style: clicks, keys and real font files, checked by what shows.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { cardFaces } from "../cardFaces.mjs";
import { gridNames, showCard, throughGrid } from "../templateGrid.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const hostState = (driver) => driver.value(`return window.__panelHost;`);
const cell = (name) => `.tcard-cell[data-template="${name.replace(/"/g, '\\"')}"]`;

export default async function galleryChecks({ driver, kit, check, assert, equal, restart, root }) {
  // Replaces a field's text as a person does: select all, delete, type.
  const retype = async (selector, text) => {
    await kit.click(selector);
    await kit.press("Control+a", "Backspace");
    await kit.type(selector, text);
  };
  const openSection = async (id) => {
    if (
      !(await driver.value(`return !!document.querySelector(args[0]);`, `[data-section="${id}"].insp-section--open`))
    ) {
      await kit.click(`[data-section="${id}"] .insp-section__head`);
    }
    await kit.find(`[data-section="${id}"] .insp-section__body`);
  };
  await check(
    "colour picker: typed hex on Enter, typed hex then a click outside, a swatch; the panel stays open inside",
    async () => {
      await kit.mount("ColorPicker", { value: "#FFFFFF" });
      await kit.click(".color-picker__button");
      await kit.find(".color-picker__panel");
      await retype(".color-picker__hex-input", "ff8800");
      await kit.press("Enter");
      await kit.until("the typed colour", async () => (await kit.calls("onChange")).length === 1);
      equal(await kit.calls("onChange"), [["#ff8800"]], "Enter sends the typed colour");
      await kit.click('.color-picker__swatch[title="#FF00FF"]');
      assert((await kit.findAll(".color-picker__panel")).length === 1, "a swatch click keeps the panel open");
      await retype(".color-picker__hex-input", "00aa11");
      await kit.screenshot("gallery-colour-picker");
      // A press well away from the picker (its panel covers the line just below it).
      await kit.click({ x: 900, y: 700 });
      await kit.until("the panel closed", async () => (await kit.findAll(".color-picker__panel")).length === 0);
      equal(
        await kit.calls("onChange"),
        [["#ff8800"], ["#FF00FF"], ["#00aa11"]],
        "the outside click took the typed colour",
      );
      equal(await kit.text(".color-picker__value"), "#00AA11", "the button shows the new value");
      equal(
        JSON.parse(await driver.value(`return localStorage.getItem("morvela_recent_colors");`)),
        ["#00aa11", "#FF00FF", "#ff8800"],
        "recent colours",
      );
    },
  );

  await check("gallery: a card click applies its look and marks it; This line only styles one caption", async () => {
    await driver.value(
      `for (const k of ["morvela_user_presets", "morvela_favorite_presets", "morvela_recent_presets", "morvela_text_sections"]) localStorage.removeItem(k);`,
    );
    await kit.mount("TemplateGallery");
    await kit.find(".tcard");
    equal(
      await driver.value(`return document.querySelector(".rpanel__search-input").placeholder;`),
      "Search 128 templates…",
      "search placeholder",
    );
    await kit.screenshot("gallery-templates");
    await kit.click(`${await showCard(kit, driver, "Block Party")} .tcard`);
    await kit.until("the applied mark", () =>
      driver.value(`return !!document.querySelector(args[0] + " .tcard--applied");`, cell("Block Party")),
    );
    const s = await hostState(driver);
    equal(
      [s.style.font_name, s.style.caption_layout, s.style.hero_scale],
      ["Sigmar One", "word_stack", 1.4],
      "host style after the click",
    );
    await kit.screenshot("gallery-applied", ".rpanel");

    await kit.click('[data-line="1"]');
    await kit.waitForText("Line 2", { within: ".rpanel__applies" });
    await kit.click(".rpanel__applies .seg__btn:nth-child(2)");
    await kit.waitForText("Drag it in the preview to move this line only", { within: ".rpanel__applies" });
    const before = (await hostState(driver)).style;
    const other = await driver.value(
      `return document.querySelectorAll(".rpanel__grid .tcard-cell")[2].dataset.template;`,
    );
    await kit.click(`${cell(other)} .tcard`);
    await kit.waitForText("This line has its own template", { within: ".rpanel__applies" });
    const after = await hostState(driver);
    equal(after.style, before, "the whole-video style is untouched");
    const first = after.words.filter((w) => w.line_start)[1];
    assert(first.line_style && Object.keys(first.line_style).length > 5, "the second caption has its own style");
    await showCard(kit, driver, "Block Party");
    assert(
      await driver.value(`return !!document.querySelector(args[0] + " .tcard--applied");`, cell("Block Party")),
      "the applied mark stays",
    );
    await kit.screenshot("gallery-line-only", ".rpanel");
    await kit.click(".rpanel__applies .rpanel__note .btn");
    await kit.until(
      "the own template cleared",
      async () => !(await hostState(driver)).words.filter((w) => w.line_start)[1].line_style,
    );
    await kit.click('.rpanel__icon-btn[aria-label="Deselect the line"]');
    await kit.waitForText("Applies to all captions", { within: ".rpanel__applies" });
  });

  await check("gallery: search, chips and favourites through clicks and keys", async () => {
    await kit.type(".rpanel__search-input", "creator");
    await kit.until("the search result", async () => (await gridNames(kit, driver)).length === 12);
    await kit.click('.rpanel__icon-btn[aria-label="Clear search"]');
    await kit.until("the whole grid", async () => (await gridNames(kit, driver)).length === 128);
    const third = await driver.value(
      `return document.querySelectorAll(".rpanel__grid .tcard-cell")[2].dataset.template;`,
    );
    await kit.click(`${cell(third)} .tcard__fav`);
    await kit.until("the favourite first", () =>
      driver.value(`return document.querySelector(".rpanel__grid .tcard-cell").dataset.template === args[0];`, third),
    );
    await kit.click(".rpanel__fav-only");
    await kit.until("favourites only", async () => (await kit.findAll(".rpanel__grid .tcard-cell")).length === 1);
    await kit.click(".rpanel__fav-only");
    await kit.click(`${cell(third)} .tcard__fav`);
  });

  await check(
    "gallery: Tab walks the cards in the grid's order; Tab and Shift+Tab into the grid reach its ends",
    async () => {
      const names = await gridNames(kit, driver);
      // Where the focus is: the card's name and which of its buttons.
      const at = () =>
        driver.value(`const a = document.activeElement, c = a && a.closest(".rpanel__grid .tcard-cell");
        return c ? c.dataset.template + (a.classList.contains("tcard__fav") ? " heart" : " card") : null;`);
      const whole = (name) =>
        driver.value(
          `const c = document.querySelector(args[0]), s = document.querySelector(".rpanel__scroll");
        const a = c.getBoundingClientRect(), b = s.getBoundingClientRect();
        return a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;`,
          cell(name),
        );
      // From the chips, with the grid scrolled away from its top.
      await showCard(kit, driver, names[60]);
      await kit.click(".rpanel__chip--on");
      for (let i = 0; i < 20 && (await at()) === null; i++) await kit.press("Tab");
      equal(await at(), `${names[0]} card`, "Tab into the grid lands on its first card");
      assert(await whole(names[0]), "the first card is in view");
      // Past the rows drawn at the top: each card, then its heart, in the grid's order.
      const walked = [await at()];
      for (let i = 0; i < 39; i++) {
        await kit.press("Tab");
        walked.push(await at());
      }
      equal(
        walked,
        names.slice(0, 20).flatMap((n) => [`${n} card`, `${n} heart`]),
        "Tab's order",
      );
      assert(await whole(names[19]), "the focused card is in view");
      await kit.screenshot("gallery-tab-walk", ".rpanel");
      // Back up from the save row, with the grid scrolled to its top.
      await throughGrid(kit, driver, async () => undefined);
      await kit.click(".rpanel__footer .btn");
      await kit.find('input[aria-label="Template name"]');
      await kit.press("Shift+Tab");
      await kit.until("the focus on the last card", async () => (await at()) === `${names.at(-1)} heart`);
      assert(await whole(names.at(-1)), "the last card is in view");
      await kit.press("Shift+Tab");
      equal(await at(), `${names.at(-1)} card`, "Shift+Tab's order");
      await kit.click(".rpanel__save .btn--ghost");
      await kit.until(
        "the save row closed",
        async () => (await kit.findAll('input[aria-label="Template name"]')).length === 0,
      );
    },
  );

  await check("gallery: in Customize a size change marks Font and Reset puts it back", async () => {
    await kit.click(".rpanel__tab:nth-child(2)");
    await openSection("font");
    const slider = '[data-section="font"] input[aria-label="Size"]';
    await kit.find(slider);
    equal(await kit.findAll(".insp-section__dot"), [], "no dot before a change");
    await kit.click(slider);
    await kit.press("ArrowRight", "ArrowRight");
    await kit.until(
      "the Font dot",
      async () => (await kit.findAll('[data-section="font"] .insp-section__dot')).length === 1,
    );
    const changed = (await hostState(driver)).style.font_size;
    assert(changed !== 72, `size still 72`);
    await kit.screenshot("gallery-customize-changed", ".rpanel");
    await kit.click('[data-section="font"] .insp-section__reset');
    await kit.until("the size back", async () => (await hostState(driver)).style.font_size === 72);
    equal(await kit.findAll('[data-section="font"] .insp-section__dot'), [], "the dot is gone");
    await kit.click(".rpanel__tab:nth-child(1)");
  });

  await check("gallery: cards are drawn in their real faces", async () => {
    // Every card of the grid, seen a view at a time.
    const byFamily = new Map();
    await throughGrid(kit, driver, async () => {
      for (const face of await cardFaces(driver))
        if (!byFamily.get(face[0])?.every(Boolean)) byFamily.set(face[0], face);
    });
    const faces = [...byFamily.values()];
    assert(faces.length > 20, `only ${faces.length} families on the cards`);
    const missing = faces.filter(([, checked, loaded]) => !checked || !loaded);
    equal(missing, [], "card families not loaded");
  });

  await check("gallery: a saved style and a favourite survive a restart", async () => {
    await kit.click(".rpanel__footer .btn");
    await kit.type('input[aria-label="Template name"]', "Block Party ");
    assert(
      await driver.value(`return document.querySelector(".rpanel__save .btn--accent").disabled;`),
      "a built-in name is refused",
    );
    await kit.waitForText("A built-in template already uses that name.", { within: ".rpanel__save" });
    await retype('input[aria-label="Template name"]', "My Poster");
    await kit.press("Enter");
    await kit.until("Mine shown", () =>
      driver.value(`return document.querySelector(".rpanel__chip--on").textContent.startsWith("Mine");`),
    );
    await kit.click(`${cell("My Poster")} .tcard__fav`);
    await kit.screenshot("gallery-saved", ".rpanel");
    await restart();
    await kit.mount("TemplateGallery");
    await kit.click(".rpanel__chip:nth-child(3)");
    await kit.find(cell("My Poster"));
    assert(
      await driver.value(`return !!document.querySelector(args[0] + " .tcard__fav--on");`, cell("My Poster")),
      "still a favourite",
    );
    const saved = JSON.parse(await driver.value(`return localStorage.getItem("morvela_user_presets");`));
    equal(
      [saved.length, saved[0].name, saved[0].style.font_name, "rtl" in saved[0].style],
      [1, "My Poster", "Sigmar One", false],
      "stored template",
    );
  });

  await check(
    "inspector: real font files added one by one, kept over a restart, removed after a question",
    async () => {
      const dir = path.join(root, "font-files");
      fs.mkdirSync(dir, { recursive: true });
      const a = path.join(dir, "zephyr-slab.ttf");
      const b = path.join(dir, "quillon-mono.ttf");
      const bad = path.join(dir, "not-a-font.ttf");
      const made = spawnSync(
        "/usr/bin/python3",
        [
          path.join(here, "..", "gallery", "makeFonts.py"),
          "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
          a,
          "Zephyr Slab",
          b,
          "Quillon Mono",
        ],
        { encoding: "utf8" },
      );
      assert(made.status === 0, `fonts not made: ${made.stderr}`);
      fs.writeFileSync(bad, "this is only text\n");

      await kit.click(".rpanel__tab:nth-child(2)");
      const answer = await kit.answerDialog("open", [a, bad, b]);
      await kit.click(".insp-quick .insp-font-actions .btn");
      const asked = await answer.asked();
      equal(
        [asked.multiple, asked.filters],
        [true, [{ name: "Fonts", extensions: ["ttf", "otf"] }]],
        "the dialog asked for",
      );
      await kit.waitForText("2 fonts added", { within: ".toast-host" });
      const errors = await driver.value(
        `return [...document.querySelectorAll(".toast--error")].map((t) => t.innerText.trim());`,
      );
      equal(errors.length, 1, `one error toast (${errors})`);
      assert(errors[0].includes("not-a-font.ttf"), `error names the file: ${errors[0]}`);
      await kit.until("the last font chosen", async () => (await hostState(driver)).style.font_name === "Quillon Mono");
      equal(
        await driver.value(`return document.querySelector('.insp-quick select[aria-label="Font"]').value;`),
        "Quillon Mono",
        "the select shows it",
      );
      await openSection("font");
      const widths = await driver.value(`
      await document.fonts.ready;
      const sample = document.querySelector(".insp-sample");
      const width = (el) => { const r = document.createRange(); r.selectNodeContents(el); return r.getBoundingClientRect().width; };
      const probe = sample.cloneNode(true);
      probe.style.fontFamily = '"No Such Family Here", sans-serif';
      sample.after(probe);
      const out = [width(sample), width(probe)];
      probe.remove();
      return out;`);
      assert(Math.abs(widths[0] - widths[1]) > 5, `the sample measures like the fallback: ${widths}`);
      await kit.screenshot("gallery-fonts-added", ".rpanel");

      await restart();
      await kit.mount("TemplateGallery", { style: { font_name: "Quillon Mono" } });
      await kit.click(".rpanel__tab:nth-child(2)");
      const own = await kit.until("Your fonts", () =>
        driver.value(`const g = document.querySelector('.insp-quick select[aria-label="Font"] optgroup[label="Your fonts"]');
        return g && [...g.querySelectorAll("option")].map((o) => o.value).sort();`),
      );
      // Earlier checks may have added fonts of their own.
      equal(
        own.filter((f) => f === "Quillon Mono" || f === "Zephyr Slab"),
        ["Quillon Mono", "Zephyr Slab"],
        "your fonts after a restart",
      );
      const listed = await driver.value(`return await window.morvelaBridge.invoke("get_fonts", {});`);
      const quillon = listed.find((f) => f.family_name === "Quillon Mono");
      assert(quillon && fs.existsSync(quillon.path), "the imported file exists");

      await kit.click(".insp-quick .insp-font-actions .btn--danger-soft");
      await kit.waitForText(`Remove ${quillon.name}?`, { within: ".confirm" });
      await kit.screenshot("gallery-remove-font");
      await kit.click(".confirm__ok");
      await kit.waitForText(`${quillon.name} removed`, { within: ".toast-host" });
      await kit.until("Inter chosen", async () => (await hostState(driver)).style.font_name === "Inter");
      assert(!fs.existsSync(quillon.path), "the font file is gone");
      const faces = await driver.value(
        `const out = []; document.fonts.forEach((f) => out.push(f.family.replace(/^"|"$/g, ""))); return out;`,
      );
      assert(!faces.includes("Quillon Mono"), "the face is gone");
      assert(faces.includes("Zephyr Slab"), "the other face stays");
    },
  );

  await check(
    "editor: the right panel applies templates to the project, to one caption, and edits its style",
    async () => {
      await kit.unmount();
      await driver.value(`window.morvelaShell.startNewProject();`);
      await kit.find(".editor");
      // The editor's handle is published from an effect, a moment after its markup shows.
      await kit.until("the open editor", () => driver.value(`return !!window.morvelaShell.editor;`));
      // Words as a transcription would leave them (the timeline that selects a caption is not in the editor yet).
      await driver.value(`
      const words = "one two three four five six seven eight nine".split(" ").map((text, i) => ({ text, start: i * 0.5, end: i * 0.5 + 0.4, confidence: 1 }));
      window.morvelaShell.editor.store.updateDoc({ words });`);
      const doc = () => driver.value(`return window.morvelaShell.editor.store.state.doc;`);
      await kit.click(`${await showCard(kit, driver, "Block Party", { within: ".editor__right" })} .tcard`);
      await kit.until("the project style", async () => (await doc()).style.font_name === "Sigmar One");
      assert(
        await driver.value(
          `return !!document.querySelector(args[0] + " .tcard--applied");`,
          `.editor__right ${cell("Block Party")}`,
        ),
        "applied mark",
      );
      await driver.value(`window.morvelaShell.editor.selectCaption(1);`);
      await kit.waitForText("Line 2", { within: ".editor__right .rpanel__applies" });
      await kit.click(".editor__right .rpanel__applies .seg__btn:nth-child(2)");
      const other = await driver.value(
        `return document.querySelectorAll(".editor__right .rpanel__grid .tcard-cell")[0].dataset.template;`,
      );
      await kit.click(`.editor__right ${cell(other)} .tcard`);
      await kit.waitForText("This line has its own template", { within: ".editor__right .rpanel__applies" });
      const words = (await doc()).words;
      const own = words.findIndex((w) => w.line_style);
      equal(
        [own, (await doc()).style.font_name],
        [3, "Sigmar One"],
        "the second caption's own style; the project style kept",
      );
      await kit.screenshot("gallery-in-editor");
      await kit.click(".editor__right .rpanel__tab:nth-child(2)");
      await openSection("font");
      await kit.click('.editor__right [data-section="font"] input[aria-label="Size"]');
      await kit.until(
        "the Font dot",
        async () => (await kit.findAll('.editor__right [data-section="font"] .insp-section__dot')).length === 1,
      );
      assert((await doc()).style.font_size !== 72, "the size changed in the project");
      await kit.screenshot("gallery-in-editor-customize");
      await kit.click('.editor__right [data-section="font"] .insp-section__reset');
      await kit.until("the size back", async () => (await doc()).style.font_size === 72);
    },
  );
}
