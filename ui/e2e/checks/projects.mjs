// Real-window checks of the projects page: search and sort as typed and
// chosen, and rename, duplicate and delete as a person does them, each
// changing the data folder and never the video.
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { startOnHome } from "../pagesHarness.mjs";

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
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", x, y, duration: 0 },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
      ] }],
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
}
