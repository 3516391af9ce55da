// Real-window checks of the first-run guide, on the run's fresh profile: it
// covers the window, only its own buttons close it, the Base model downloads
// from the loopback host with a climbing percentage, a missing model fails
// with the backend's message, a key page opens in the desktop's browser
// while the view stays on the application, and once closed it stays away.
import fs from "node:fs";
import path from "node:path";
import { wheelTo } from "../pagesHarness.mjs";

const dialog = ".guide[role=dialog]";
const modelRow = (name) => `.guide-model[data-model="${name}"]`;

export default async function guideChecks({ driver, kit, check, assert, equal, waitFor, restart, env, pages }) {
  const modelsDir = path.join(env.XDG_DATA_HOME, "com.morvela.app", "models");
  const label = () => driver.value(`return document.querySelector(".guide__nav .btn--accent").innerText.trim();`);
  const step = () => driver.value(`return document.querySelector(".guide__body").dataset.step;`);

  await check("a first start opens the guide over the window; Escape and the backdrop leave it open", async () => {
    await kit.find(dialog, { timeoutMs: 20000 });
    equal(
      await driver.value(`return document.querySelector(args[0]).getAttribute("aria-label");`, dialog),
      "Animated captions, timed to every word.",
      "dialog name",
    );
    await kit.screenshot("guide-welcome");
    await kit.press("Escape");
    await kit.click({ x: 12, y: 12 });
    await kit.click({ x: 1380, y: 880 });
    await kit.settle();
    assert(await driver.value(`return !!document.querySelector(args[0]);`, dialog), "the guide closed");
    equal(await label(), "Take the tour", "forward label on step 1");
    await kit.click(".guide__nav .btn--accent");
    equal(await step(), "features", "step after the tour button");
    await kit.click(".guide__nav .btn--ghost");
    equal(await step(), "welcome", "Back");
  });

  await check("step 4: Base climbs to Installed, with the percentage on its button", async () => {
    assert(pages.haveModel, "the model tool was not built");
    const rail = await kit.findAll(".guide-step");
    await kit.click(rail[3]);
    equal(await step(), "engine", "rail jump to step 4");
    equal(await label(), "Continue without it", "forward label before a model is installed");
    await kit.until("the installed set", () =>
      driver.value(`return !document.querySelector(args[0] + " button.btn").disabled;`, modelRow("base")),
    );
    await kit.notePercents(modelRow("base"));
    await kit.click(`${modelRow("base")} button.btn`);
    const seen = new Set();
    let filmed = false;
    await kit.until(
      "Base installed",
      async () => {
        const t = await kit.text(modelRow("base"));
        const m = /(\d+)%/.exec(t);
        if (m) seen.add(Number(m[1]));
        if (m && Number(m[1]) > 0 && !filmed) {
          filmed = true;
          await kit.screenshot("guide-downloading");
        }
        return t.includes("Installed");
      },
      60000,
    );
    for (const p of await kit.percentsSeen()) seen.add(p);
    const between = [...seen].filter((p) => p > 0 && p < 100);
    assert(between.length >= 2, `the percentage did not climb: ${[...seen].join(", ")}`);
    await kit.waitForText("Base downloaded — ready to transcribe offline", { within: ".toast-host" });
    assert(fs.existsSync(path.join(modelsDir, "ggml-base.bin")), "no model file in the models folder");
    equal(await label(), "Continue", "forward label once ready");
    await kit.screenshot("guide-installed");
  });

  await check("a model the host does not have fails with the backend's message and offers Download again", async () => {
    await wheelTo(kit, driver, ".guide__body", `${modelRow("large-v3-turbo")} button.btn`);
    await kit.click(`${modelRow("large-v3-turbo")} button.btn`);
    await kit.waitForText(/Download failed with status: 404/, { within: ".toast-host" });
    assert(!(await kit.text(".toast-host")).includes("Download failed: Download failed"), "the lead-in is said twice");
    await kit.until(
      "the button back",
      async () => (await kit.text(`${modelRow("large-v3-turbo")} button.btn`)) === "Download",
    );
    // Downloading chose the model: the step reads not ready again.
    equal(await label(), "Continue without it", "forward label with the missing model chosen");
    await kit.click(`${modelRow("base")} [role=radio]`);
    equal(await label(), "Continue", "forward label with Base chosen again");
  });

  await check("a key page opens in the desktop's browser once, and the view stays on the application", async () => {
    await kit.click(".guide-engine:nth-of-type(2)"); // Groq
    await kit.find(".guide-key__link");
    const before = pages.opened().length;
    await kit.click(".guide-key__link");
    await kit.until("the opener", () => pages.opened().length === before + 1);
    equal(pages.opened().at(-1), ["https://console.groq.com/keys"], "opener arguments");
    // A page script trying to leave is refused too.
    await driver.value(`location.href = "https://console.groq.com/keys"; return null;`).catch(() => {});
    await driver.value(`window.open("https://example.com/", "_blank"); return null;`);
    await new Promise((r) => setTimeout(r, 500));
    equal(
      await driver.value(`return location.origin + location.pathname;`),
      "morvela://app/index.html",
      "the view's address",
    );
    assert(await driver.value(`return !!document.querySelector(args[0]);`, dialog), "the page was replaced");
    equal((await driver.call("GET", driver.s("/window/handles"))).length, 1, "windows");
    await kit.click(".guide-engine:nth-of-type(1)"); // back to Local Whisper
  });

  await check(
    "the guide closes by its own buttons only, stays away after a restart, and Setup guide reopens it at step 1",
    async () => {
      const rail = await kit.findAll(".guide-step");
      await kit.click(rail[5]);
      equal(await label(), "Start captioning", "forward label on the last step");
      await kit.screenshot("guide-ready");
      await kit.click(".guide__nav .btn--accent");
      await kit.until(
        "the guide gone",
        async () => !(await driver.value(`return !!document.querySelector(args[0]);`, dialog)),
      );
      equal(await driver.value(`return localStorage.getItem("morvela_onboarded");`), "1", "completion mark");
      await restart();
      await kit.find(".sidebar");
      await kit.settle();
      assert(
        !(await driver.value(`return !!document.querySelector(args[0]);`, dialog)),
        "the guide came back after a restart",
      );
      await kit.click('.sidebar__entry[data-route="settings"]');
      await kit.click(".settings__tools button.btn--outline"); // "Setup guide"
      await kit.find(dialog);
      equal(await step(), "welcome", "reopened at step 1");
      await kit.click(".guide__close");
      await kit.until(
        "the guide gone",
        async () => !(await driver.value(`return !!document.querySelector(args[0]);`, dialog)),
      );
      // Later checks start without a local model, as a fresh profile does.
      fs.rmSync(path.join(modelsDir, "ggml-base.bin"), { force: true });
    },
  );
}
