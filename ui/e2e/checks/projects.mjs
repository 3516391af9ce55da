// Real-window checks of the projects page: search and sort as typed and
// chosen, and rename, duplicate and delete as a person does them, each
// changing the data folder and never the video.
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { startOnHome } from "../pagesHarness.mjs";

// Enough projects that the grid holds many screens of rows.
const MANY = 300;

const card = (id) => `.pcard[data-project-id="${id}"]`;
const hash = (file) => crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");

export default async function projectsChecks({ driver, kit, check, assert, equal, waitFor, root, env }) {
  await startOnHome(driver, waitFor);
  const projectsDir = path.join(env.XDG_DATA_HOME, "com.morvela.app", "projects");
  const clip = path.join(root, "home", "home clip.mp4");
  const clipHash = fs.existsSync(clip) ? hash(clip) : null;
  const metaOf = (id) => JSON.parse(fs.readFileSync(path.join(projectsDir, id, "meta.json"), "utf8"));
  const names = () => driver.value(`return [...document.querySelectorAll(".pcard__name")].map((n) => n.innerText);`);

  // Two presses in one pointer sequence: the page sees a real double-click.
  const doubleClick = async (selector) => {
    const r = await kit.rect(selector);
    const x = Math.round(r.x + Math.min(20, r.width / 2));
    const y = Math.round(r.y + r.height / 2);
    await driver.call("POST", driver.s("/actions"), {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", x, y, duration: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
  };

  await kit.click('.sidebar__entry[data-route="dashboard"]');
  await kit.find(".pcard");

  await check("the library shows with its header, and the search and sort work as typed", async () => {
    assert(/^\d+ projects · [\d,]+ words transcribed$/.test(await kit.text(".projects__line")), "header line");
    await kit.type(".projects__search input", "  NUMBER 3 ");
    await kit.until("the search by name", async () => (await names()).join() === "Clip number 3");
    await kit.click('.projects__search [aria-label="Clear search"]');
    await kit.type(".projects__search input", "GONE");
    await kit.until("the search by video file name", async () => (await names()).join() === "Clip number 5");
    await kit.type(".projects__search input", "zzz");
    await kit.waitForText("Nothing matches", { within: ".projects__body" });
    await kit.click(".projects__empty .btn");
    await kit.until("all back", async () => (await names()).length >= 5);
    // WebDriver chooses an option of a select by clicking the option.
    await kit.click('.projects__sort option[value="name"]');
    await kit.until("sorted by name", async () => {
      const n = await names();
      return n.join("|") === [...n].sort((a, b) => a.localeCompare(b)).join("|") && n[0] === "Clip number 1";
    });
    await kit.screenshot("projects");
  });

  await check("renaming by double-click and Enter writes the name; Escape writes nothing", async () => {
    const id = "p-e2e-1";
    const before = metaOf(id).updatedAt;
    await doubleClick(`${card(id)} .pcard__name`);
    const field = `${card(id)} .pcard__rename`;
    await kit.find(field);
    await kit.type(field, "Renamed in the window");
    await kit.press("Enter");
    await kit.until("the new name on disk", () => metaOf(id).name === "Renamed in the window");
    assert(metaOf(id).updatedAt !== before, "updatedAt unchanged");

    await doubleClick(`${card(id)} .pcard__name`);
    await kit.type(field, "Not this");
    await kit.press("Escape");
    await kit.settle();
    equal(metaOf(id).name, "Renamed in the window", "name after Escape");
  });

  await check("duplicate adds a folder, delete asks and removes one; the video stays untouched", async () => {
    const id = "p-e2e-2";
    const folders = () => fs.readdirSync(projectsDir).sort();
    const start = folders();
    await kit.click(`${card(id)} [aria-label="Project options"]`);
    await kit.screenshot("projects-menu");
    await kit.click(`${card(id)} .pcard__menu [role=menuitem]:nth-of-type(3)`); // Duplicate
    await kit.waitForText(`Copied "Clip number 3 copy"`, { within: ".toast-host" });
    const added = folders().filter((f) => !start.includes(f));
    equal(added.length, 1, "new project folders");
    equal(metaOf(added[0]).name, "Clip number 3 copy", "copy's name");

    await kit.click(`${card(added[0])} [aria-label="Project options"]`);
    await kit.click(`${card(added[0])} .pcard__menu [role=menuitem]:nth-of-type(4)`); // Delete
    await kit.waitForText(`Delete "Clip number 3 copy"?`, { within: ".confirm" });
    await kit.click(".confirm__cancel");
    assert(fs.existsSync(path.join(projectsDir, added[0])), "kept after Keep it");
    await kit.click(`${card(added[0])} [aria-label="Project options"]`);
    await kit.click(`${card(added[0])} .pcard__menu [role=menuitem]:nth-of-type(4)`);
    await kit.click(".confirm__ok");
    await kit.waitForText(`Deleted "Clip number 3 copy"`, { within: ".toast-host" });
    await kit.until("the folder gone", () => !fs.existsSync(path.join(projectsDir, added[0])));
    equal(folders(), start, "folders after duplicate and delete");
    if (clipHash) equal(hash(clip), clipHash, "the video file");
  });

  await check(
    "a large library draws only the rows near the view; scroll, Tab and the menu reach every card",
    async () => {
      // Older than every other project, so under "Last edited" p-many-<MANY-1> is the last card.
      await driver.value(
        `
      const [count] = args;
      const writes = [];
      for (let i = 0; i < count; i++) {
        const id = "p-many-" + i;
        const at = new Date(Date.UTC(2001, 0, 1) - i * 60e3).toISOString();
        const meta = { version: 1, id, name: "Many " + i, createdAt: at, updatedAt: at, videoPath: "/nowhere/many" + i + ".mp4",
          videoFilename: "many" + i + ".mp4", durationSeconds: 30, width: 1080, height: 1920, wordCount: i, language: "en",
          hasTranslation: i % 3 === 0, exportedAt: i % 2 ? at : null };
        writes.push(window.morvelaBridge.invoke("write_project", { id, meta, data: { version: 1, id, videoPath: meta.videoPath, words: [] } }));
      }
      await Promise.all(writes);
      return null;`,
        MANY,
      );
      await kit.click('.sidebar__entry[data-route="overview"]');
      await kit.click('.sidebar__entry[data-route="dashboard"]');
      await kit.until("the whole library listed", async () => parseInt(await kit.text(".projects__line"), 10) >= MANY);
      const drawn = () => driver.value(`return document.querySelectorAll(".pcard").length;`);
      const bounded = async (what) => {
        const n = await drawn();
        assert(n > 0 && n <= 80, `${what}: ${n} cards in the page`);
      };
      await bounded("at the top");
      const first = await drawn();

      // Tab from the search box on through the cards: past the rows first drawn, the page follows the focus.
      await kit.click(".projects__search input");
      const focusedCard = () =>
        driver.value(`return document.activeElement?.closest(".pcard")?.dataset.projectId ?? null;`);
      const order = () =>
        driver.value(`return [...document.querySelectorAll(".pcard")].map((c) => c.dataset.projectId);`);
      for (let i = 0; i < 2 * first + 10; i++) await kit.press("Tab");
      const far = await focusedCard();
      assert(far, "the focus left the cards");
      assert(!(await order()).slice(0, 4).includes(far), `focus stayed near the top on ${far}`);
      assert(
        (await driver.value(`return document.querySelector(".projects__body").scrollTop;`)) > 200,
        "the page did not follow the focus",
      );
      await kit.press("Shift+Tab", "Shift+Tab");
      assert(await focusedCard(), "Shift+Tab left the cards");
      await bounded("after Tab");

      // The options menu stays open over a turn of the wheel, and its items still act.
      const menuCard = await focusedCard();
      await kit.click(`${card(menuCard)} [aria-label="Project options"]`);
      await kit.find(`${card(menuCard)} .pcard__menu`);
      await kit.scroll(".projects__body", { dy: 400 });
      await kit.release();
      await kit.settle();
      assert(
        await driver.value(`return !!document.querySelector(args[0]);`, `${card(menuCard)} .pcard__menu`),
        "the menu went with the wheel",
      );
      await kit.click(".pcard__scrim");
      await kit.until(
        "the menu closed",
        async () => !(await driver.value(`return !!document.querySelector(".pcard__menu");`)),
      );

      // The wheel reaches the last card; it opens the project.
      const last = card(`p-many-${MANY - 1}`);
      await kit.until(
        "the last card in view",
        async () => {
          const seen = await driver.value(
            `
        const t = document.querySelector(args[0]);
        if (!t) return false;
        const a = document.querySelector(".projects__body").getBoundingClientRect(), b = t.getBoundingClientRect();
        return b.top >= a.top && b.bottom <= a.bottom;`,
            last,
          );
          if (seen) return true;
          await kit.scroll(".projects__body", { dy: 1500 });
          await kit.release();
          return false;
        },
        60000,
      );
      await bounded("at the end");
      await kit.screenshot("projects-many-end");
      await kit.click(`${last} .pcard__thumb`);
      await kit.until(
        "the last project open in the editor",
        async () =>
          (await driver.value(`return document.querySelector(".editor")?.dataset.project ?? null;`)) ===
          `p-many-${MANY - 1}`,
        20000,
      );

      await driver.value(
        `
      const writes = [];
      for (let i = 0; i < args[0]; i++) writes.push(window.morvelaBridge.invoke("delete_project", { id: "p-many-" + i }).catch(() => null));
      await Promise.all(writes);
      return null;`,
        MANY,
      );
    },
  );
}
