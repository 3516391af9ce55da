// The editor's Audio tab with the real backend: a noisy clip cleaned up in the
// background while the tab follows it, and pauses found in a clip with
// silent gaps, cut and undone.
import fs from "node:fs";
import path from "node:path";
import { dismissToasts, editorDoc, ffmpeg, openStoredProject, timedWords } from "../editorProject.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export default async function audioChecks({ driver, kit, check, assert, equal, root, installTestModels }) {
  const media = path.join(root, "audio media");
  fs.mkdirSync(media, { recursive: true });
  // Eight minutes of a tone in pink noise: long enough for the clean-up to be
  // seen half way and switched off while it runs.
  const noisy = path.join(media, "noisy talk.mp4");
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "color=c=gray:size=128x72:rate=5:duration=480",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=300:duration=480",
    "-f",
    "lavfi",
    "-i",
    "anoisesrc=color=pink:amplitude=0.1:duration=480:seed=3",
    "-filter_complex",
    "[1:a][2:a]amix=inputs=2:normalize=0[a]",
    "-map",
    "0:v",
    "-map",
    "[a]",
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-b:a",
    "48k",
    "-shortest",
    noisy,
  ]);
  // A tone with two digital-silence gaps of 1.6 s.
  const gaps = path.join(media, "two gaps.mp4");
  ffmpeg([
    "-f",
    "lavfi",
    "-i",
    "color=c=gray:size=128x72:rate=10:duration=6.5",
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=300:duration=6.5",
    "-filter_complex",
    "[1:a]volume='if(between(t,1.2,2.8)+between(t,4,5.6),0,1)':eval=frame[a]",
    "-map",
    "0:v",
    "-map",
    "[a]",
    "-c:v",
    "libx264",
    "-pix_fmt",
    "yuv420p",
    "-c:a",
    "aac",
    "-shortest",
    gaps,
  ]);

  const toggle = '.audio-panel [aria-label="Remove background noise from the voice"]';
  const panel = ".audio-panel";
  const shows = (text) =>
    driver.value(`return document.querySelector(".audio-panel")?.innerText.includes(args[0]) ?? false;`, text);
  const openAudioTab = async () => {
    await kit.click('.rail__item[data-tab="audio"]');
    await kit.waitForText("Enhance voice", { within: panel });
  };

  await check("audio tab: a noisy clip is cleaned in the background and the tab follows it", async () => {
    await openStoredProject(driver, kit, {
      id: "p-audio-clean",
      file: noisy,
      words: timedWords(["so", "um", "we", "start", "um", "now"]),
    });
    await openAudioTab();
    await kit.waitForText("Cleans hiss, fans, traffic and room noise. It runs on this computer.", { within: panel });
    await kit.screenshot("audio-tab");

    await kit.click(toggle);
    await kit.waitForText(/Removing background noise… \d+%/, { within: panel, timeoutMs: 20000 });
    await kit.scroll(".editor__panel .panel-body", { dy: 400 });
    await kit.screenshot("audio-cleaning");
    // Off while it runs: the run is cancelled and no error shows.
    await kit.click(toggle);
    await kit.until("the Cleaned sound card gone", async () => !(await shows("Cleaned sound")));
    await sleep(1500);
    assert(!(await shows("Try again")), "no error after switching off mid-run");
    equal(await driver.value(`return window.morvelaShell.editor.store.state.enhanceError;`), null, "no clean-up error");

    await kit.click(toggle);
    await kit.waitForText("Listen to", { within: panel, timeoutMs: 60000 });
    await kit.waitForText("Ready. The timeline shows both waveforms; the export uses the enhanced sound.", {
      within: panel,
    });
    const state = await driver.value(
      `const s = window.morvelaShell.editor.store.state; return { hearing: s.hearing, file: s.previewClean?.file ?? null };`,
    );
    equal(state.hearing, "enhanced", "the preview plays the cleaned sound");
    assert(state.file && fs.existsSync(state.file), `the cleaned file exists: ${state.file}`);
    await kit.screenshot("audio-cleaned");
    // Space plays the cleaned sound in place of the video's, and stops it.
    const media = (expr) =>
      driver.value(
        `const v = document.querySelector(".editor .stage__video"); const s = document.querySelector(".editor audio.stage__sound"); return ${expr};`,
      );
    await kit.until("the cleaned sound loaded", () => media("!!s && s.readyState >= 2 && v.readyState >= 2"));
    await driver.value(
      `document.activeElement && document.activeElement !== document.body && document.activeElement.blur();`,
    );
    await kit.press("Space");
    await kit
      .until("the cleaned sound playing", () => media("!v.paused && v.muted && !s.paused && s.currentTime > 0.2"))
      .catch(async (e) => {
        throw new Error(
          `${e.message}: ${JSON.stringify(await media("[v.paused, v.muted, v.currentTime, s.paused, s.currentTime]"))}`,
        );
      });
    await kit.press("Space");
    await kit.until("both paused together", () =>
      media("v.paused && s.paused && Math.abs(s.currentTime - v.currentTime) <= 0.03"),
    );
    await kit.click(
      await driver.value(
        `return [...document.querySelectorAll(".audio-panel .seg__btn")].find((b) => b.textContent === "Original");`,
      ),
    );
    equal(await driver.value(`return window.morvelaShell.editor.store.state.hearing;`), "original", "Original chosen");

    // Off and on again: the finished track is ready at once, without a new run.
    await kit.click(toggle);
    await kit.until("the card gone", async () => !(await shows("Listen to")));
    await kit.click(toggle);
    assert(await shows("Listen to"), "ready at once");
    assert(!(await shows("Removing background noise")), "no new run");
  });

  await check("audio tab: Find pauses offers the silent gaps, and the cut shows in the Cuts card", async () => {
    installTestModels("tiny");
    const words = [
      { text: "one", start: 0.1, end: 1.0, confidence: 0.9 },
      { text: "two", start: 3.0, end: 3.9, confidence: 0.9 },
      { text: "three", start: 5.8, end: 6.4, confidence: 0.9 },
    ];
    await openStoredProject(driver, kit, { id: "p-audio-pauses", file: gaps, words });
    await openAudioTab();
    await dismissToasts(driver);
    const find = await kit.find(".audio-panel .btn--soft");
    equal(await kit.text(find), "Find pauses", "the button before detection");
    await kit.click(find);
    const offer = await kit.waitForText(/Cut 2 pauses · −\d/, { within: panel, timeoutMs: 30000 });
    const button = await kit.find(".audio-panel .btn--accent");
    const label = await kit.text(button);
    assert(/^Cut 2 pauses · −\d\.\d s$/.test(label), `offer reads ${label} (${offer.length} chars of panel text)`);
    await kit.screenshot("audio-pauses-found");
    await kit.click(button);
    await kit.waitForText("Remove all cuts", { within: panel });
    const cuts = (await editorDoc(driver)).cuts;
    equal(cuts.length, 2, "two cuts");
    for (const [c, [lo, hi]] of cuts.map((c, i) => [
      c,
      [
        [1.0, 3.0],
        [3.9, 5.8],
      ][i],
    ])) {
      assert(
        c.start >= lo && c.end <= hi && c.end - c.start > 1,
        `cut ${JSON.stringify(c)} inside the gap ${lo}–${hi}`,
      );
    }
    await kit.waitForText("Every pause this long is already cut.", { within: panel });
    await kit.screenshot("audio-cuts");
    // One undo step takes both cuts away.
    await kit.press("Control+z");
    await kit.until("the cuts undone", async () => (await editorDoc(driver)).cuts.length === 0);
    await kit.waitForText(/Cut 2 pauses/, { within: panel });
  });
}
