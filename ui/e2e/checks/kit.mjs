// The test kit's own smoke check on the shell's existing screens: a click, keys,
// a drag with pointer capture, the wheel, a screenshot, dialogs answered, files
// dropped, and a component mounted on the test page.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

// Records the page's trusted input events of the given types.
const recordInput = (driver, types) =>
  driver.value(
    `window.__input = [];
     for (const type of args[0]) addEventListener(type, (e) => {
       if (!e.isTrusted) return;
       window.__input.push({ type, x: e.clientX, y: e.clientY, key: e.key, buttons: e.buttons, dy: e.deltaY,
         target: e.target.className || e.target.tagName });
     }, true);`,
    types,
  );
const recorded = (driver) => driver.value(`return window.__input;`);

export default async function kitChecks({ driver, kit, check, assert, equal, installTestModels, root }) {
  await check("kit: a click and keys move between the sidebar's screens", async () => {
    const current = () => driver.value(`return document.querySelector(".shell__main").dataset.route;`);
    await kit.click('.sidebar__entry[data-route="dashboard"]');
    equal(await current(), "dashboard", "route after a click");
    assert(await kit.focused('.sidebar__entry[data-route="dashboard"]'), "the clicked entry has the focus");
    // Tab to the next entry (Batch), back again, on to Settings, and Enter on it.
    await kit.press("Tab", "Shift+Tab", "Tab", "Tab");
    assert(await kit.focused('.sidebar__entry[data-route="settings"]'), "Tab moved the focus to Settings");
    await kit.press("Enter");
    equal(await current(), "settings", "route after Enter");
    await kit.click('.sidebar__entry[data-route="overview"]');
  });

  await check("kit: a drag keeps pointer capture outside the element; the wheel scrolls", async () => {
    await recordInput(driver, [
      "pointerdown",
      "pointermove",
      "pointerup",
      "gotpointercapture",
      "lostpointercapture",
      "wheel",
    ]);
    await driver.value(`document.querySelector(".sidebar__brand").addEventListener("pointerdown",
      (e) => e.currentTarget.setPointerCapture(e.pointerId), { once: true });`);
    const brand = await kit.rect(".sidebar__brand");
    await kit.drag(".sidebar__brand", { dx: 600, dy: 300 }, { steps: 6 });
    const all = await recorded(driver);
    const events = all.slice(all.findIndex((e) => e.type === "pointerdown"));
    const types = events.map((e) => e.type).filter((t, i, all) => t !== all[i - 1]);
    equal(types, ["pointerdown", "gotpointercapture", "pointermove", "pointerup", "lostpointercapture"], "drag events");
    const moves = events.filter((e) => e.type === "pointermove");
    assert(moves.length >= 6, `only ${moves.length} moves`);
    equal(
      moves.every((m) => m.buttons === 1 && m.target === "sidebar__brand"),
      true,
      "moves go to the capturing element, button held",
    );
    const up = events.find((e) => e.type === "pointerup");
    const x0 = Math.round(brand.x + brand.width / 2);
    const y0 = Math.round(brand.y + brand.height / 2);
    equal([up.x, up.y], [x0 + 600, y0 + 300], "released where the drag ended");

    await kit.scroll(".shell__main", { dy: 240 });
    const wheel = await kit.until(
      "a wheel event",
      async () => (await recorded(driver)).find((e) => e.type === "wheel"),
      3000,
    );
    assert(wheel.dy > 0, `wheel delta ${wheel.dy}`);
  });

  await check("kit: screenshots of the window and of one element", async () => {
    const whole = await kit.screenshot("kit-home");
    const part = await kit.screenshot("kit-sidebar", ".sidebar");
    const size = (file) => {
      const png = fs.readFileSync(file);
      equal(png.subarray(1, 4).toString(), "PNG", `${path.basename(file)} is a PNG`);
      return [png.readUInt32BE(16), png.readUInt32BE(20)];
    };
    equal(size(whole), [1400, 900], "window screenshot size");
    equal(size(part), [232, 900], "sidebar screenshot size");
  });

  const outside = path.join(root, "picked");
  fs.mkdirSync(outside, { recursive: true });
  const writes = (target) =>
    driver.value(
      `try { await window.morvelaBridge.writeTextToFile(args[0], "x"); return "written"; } catch (e) { return String(e); }`,
      target,
    );

  await check("kit: dialogs are answered before or after they open; the answer joins the file scope", async () => {
    // Answered ahead: the page's next open dialog takes it.
    const picked = path.join(outside, "clip.mp4");
    const ahead = await kit.answerDialog("open", picked);
    const opened = await driver.value(
      `return await window.morvelaBridge.showOpenDialog({ filters: [{ name: "Video", extensions: ["mp4"] }] });`,
    );
    equal(opened, picked, "open dialog answer");
    const asked = await ahead.asked();
    equal(
      [asked.kind, asked.multiple, asked.filters],
      ["open", false, [{ name: "Video", extensions: ["mp4"] }]],
      "what the open dialog was asked",
    );

    // The native save dialog is up first, then answered.
    const target = path.join(outside, "subtitles.srt");
    assert(String(await writes(target)).startsWith("forbidden path"), "outside the home folder before the pick");
    await driver.value(
      `window.__saved = window.morvelaBridge.showSaveDialog({ title: "Save subtitles", defaultPath: "subtitles.srt" });`,
    );
    await new Promise((r) => setTimeout(r, 300));
    const later = await kit.answerDialog("save", target);
    equal(await driver.value(`return await window.__saved;`), target, "save dialog answer");
    equal((await later.asked()).title, "Save subtitles", "save dialog title");
    equal(await writes(target), "written", "the saved path is writable");
    equal(fs.readFileSync(target, "utf8"), "x", "written file");

    // Several files, a folder, a cancel, and answers that do not fit.
    await kit.answerDialog("open", [picked, target]);
    equal(
      await driver.value(`return await window.morvelaBridge.showOpenDialog({ multiple: true });`),
      [picked, target],
      "several files",
    );
    await kit.answerDialog("folder", outside);
    equal(
      await driver.value(`return await window.morvelaBridge.showOpenDialog({ directory: true });`),
      outside,
      "folder",
    );
    await kit.answerDialog("open", null);
    equal(await driver.value(`return await window.morvelaBridge.showOpenDialog({});`), null, "cancelled");
    const wrongKind = await kit.answerDialog("save", target);
    const refused = await driver.value(
      `try { return await window.morvelaBridge.showOpenDialog({}); } catch (e) { return "rejected: " + e; }`,
    );
    equal(
      refused,
      "rejected: the test answered a save dialog, but the page opened an open dialog",
      "a dialog of another kind",
    );
    let failure = "";
    await wrongKind.asked().catch((e) => (failure = e.message));
    assert(failure.includes("the page opened an open dialog"), `the test hears it too: ${failure}`);
    await kit.answerDialog("open", [picked, target]);
    const tooMany = await driver.value(
      `try { return await window.morvelaBridge.showOpenDialog({}); } catch (e) { return "rejected: " + e; }`,
    );
    equal(tooMany, "rejected: the page's open dialog takes one path, the test gave 2", "two paths for one file");
  });

  await check("kit: files dragged over the window, dropped, and dragged away reach the page", async () => {
    // Not inside the folder the dialog check picked.
    const dropped = path.join(root, "dropped dir", "take 1.mov");
    fs.mkdirSync(path.dirname(dropped), { recursive: true });
    await driver.value(
      `window.__drops = []; window.__endDrops = await window.morvelaBridge.onDragDropEvent((e) => window.__drops.push(e));`,
    );
    const at = await kit.rect(".shell__main");
    const centre = { x: Math.round(at.x + at.width / 2), y: Math.round(at.y + at.height / 2) };
    assert(String(await writes(dropped)).startsWith("forbidden path"), "outside the home folder before the drop");
    await kit.dragFilesOver([dropped], ".shell__main");
    await kit.dropFiles([dropped], ".shell__main");
    await kit.dragFilesOver([dropped], { x: 10, y: 10 });
    await kit.dragFilesAway();
    const events = await kit.until(
      "the leave event",
      async () => {
        const seen = await driver.value(`return window.__drops;`);
        return seen.some((e) => e.type === "leave") ? seen : null;
      },
      3000,
    );
    await driver.value(`window.__endDrops();`);
    const kinds = events.map((e) => e.type).filter((t, i, all) => t !== all[i - 1]);
    equal(kinds, ["enter", "over", "drop", "enter", "over", "leave"], "drag events");
    const drop = events.find((e) => e.type === "drop");
    equal([drop.paths, drop.position], [[dropped], centre], "the drop's paths and position");
    equal(events[0].paths, [dropped], "paths on enter");
    equal(await writes(dropped), "written", "a dropped path is writable");
  });

  await check("kit: a component mounts on the test page inside the providers; its callbacks are recorded", async () => {
    await kit.mount("SegmentedControl", { value: "a" });
    await kit.click(".seg__btn:nth-child(2)");
    await kit.waitForText("Second", { within: ".seg__btn--active" });
    // A disabled choice takes no click.
    await kit.click(".seg__btn:nth-child(3)");
    equal(await kit.calls("onChange"), [["b"]], "onChange calls");
    await kit.screenshot("kit-test-page");
    const providers = await driver.value(
      `return !!window.morvelaShell && typeof window.morvelaShell.toast.info === "function";`,
    );
    equal(providers, true, "the application's services are around the component");
    await kit.mount("Nothing");
    await kit.waitForText("No test component named “Nothing”");
    await kit.unmount();
    await kit.find(".sidebar");
  });

  await check("kit: the generated test models are where the application transcribes from", async () => {
    installTestModels("e2e");
    const clip = path.join(root, "tone.wav");
    const made = spawnSync("ffmpeg", [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "sine=frequency=300:duration=3",
      "-ar",
      "16000",
      clip,
    ]);
    equal(made.status, 0, "ffmpeg");
    // Started in the page and polled: a loaded machine can take longer than one script may run.
    await driver.value(
      `window.__words = window.morvelaBridge.invoke("transcribe_whisper", { videoPath: args[0], model: "e2e", language: "en", translate: false })
         .then((words) => ({ words }), (error) => ({ error: String(error) }));`,
      clip,
    );
    const done = await kit.until(
      "the transcription",
      () => driver.value(`return await Promise.race([window.__words, new Promise((r) => setTimeout(r, 1000))]);`),
      90000,
    );
    assert(!done.error, `transcription failed: ${done.error}`);
    const { words } = done;
    equal(
      words.slice(0, 3).map((w) => w.text),
      ["sunny", "river", "stone"],
      "the tiny model's words",
    );
  });
}
