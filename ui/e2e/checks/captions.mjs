// The captions panel on the component test page: a long list drawn in slices,
// the in-place word edit and the word menu, through real clicks and keys.
export default async function ({ driver, kit, check, assert, equal }) {
  await check("captions panel: of 2,000 captions only the visible rows and a few more are drawn", async () => {
    await kit.mount("CaptionsPanel", { count: 2000 });
    await kit.find(".caption-row");
    const drawn = await driver.value(`return document.querySelectorAll(".caption-row").length;`);
    const visible = await driver.value(`return Math.ceil(document.querySelector(".caption-list").clientHeight / 68);`);
    assert(drawn <= visible + 8 && drawn >= visible, `drawn ${drawn} rows for ${visible} visible`);
    await kit.screenshot("captions-panel-top");
  });

  await check("captions panel: a double-clicked word is retyped and committed with Enter", async () => {
    await kit.mount("CaptionsPanel", { count: 5 });
    const chip = await kit.find('.word-chip[data-word="1"]');
    await kit.doubleClick(chip);
    await kit.find(".caption-row__edit");
    await kit.press("Control+a");
    await kit.type(".caption-row__edit", "Hello");
    await kit.press("Enter");
    await kit.until("the edit reported", async () => (await kit.calls("onWordEdit")).length === 1);
    equal(await kit.calls("onWordEdit"), [[1, "Hello"]], "edit sent");
  });

  await check("word menu: opened near the right edge it stays inside the window", async () => {
    await kit.mount("CaptionsPanel", { count: 5 });
    const chip = await kit.find('.word-chip[data-word="4"]');
    await kit.click(chip, { button: 2 });
    await kit.find(".word-menu");
    const focused = await driver.value(`return document.activeElement.textContent;`);
    assert(focused.startsWith("Make hero word"), `first item focused: ${focused}`);
    await kit.screenshot("captions-word-menu");
    await kit.press("Escape");
    await kit.until("menu closed", async () => (await kit.findAll(".word-menu")).length === 0);
    // Right to left across the whole window: a caption's first word sits at the right edge.
    await kit.mount("CaptionsPanel", { count: 5, rtl: true, wide: true });
    const width = await driver.value(`return window.innerWidth;`);
    const word = await kit.rect('.word-chip[data-word="3"]');
    const x = Math.round(word.x + word.width / 2);
    assert(x > width - 80, `the word is near the right edge (${x} of ${width})`);
    await kit.click({ x, y: Math.round(word.y + word.height / 2) }, { button: 2 });
    await kit.find(".word-menu");
    const menu = await kit.rect(".word-menu");
    assert(menu.x + menu.width <= width, `menu right edge ${menu.x + menu.width} inside ${width}`);
    await kit.screenshot("captions-word-menu-edge");
    await kit.press("Escape");
    await kit.unmount();
  });

  await check("captions panel: the Add emojis hint shows its emoji in colour", async () => {
    // The settings card is open at first.
    await kit.mount("CaptionsPanel", { count: 5 });
    await kit.waitForText(/money 💰, fire 🔥/);
    const hints = await kit.findAll(".field__hint");
    let hint = null;
    for (const h of hints) if ((await kit.text(h)).startsWith("After keywords")) hint = h;
    assert(hint, "the Add emojis hint");
    await kit.until("the hint in view", async () => {
      const r = await kit.rect(hint).catch(() => null);
      if (r && r.y + r.height <= (await driver.value(`return window.innerHeight;`))) return true;
      await kit.scroll(".timing-card__body", { dy: 200 });
      await kit.release();
      return false;
    });
    const shown = await kit.colourIn(hint);
    await kit.screenshot("captions-emoji-hint");
    // Three emoji of 11 px draw well over a hundred coloured pixels; boxes or grey glyphs none.
    assert(shown.colourful > 60, `the hint's emoji are not in colour: ${JSON.stringify(shown)}`);
    await kit.unmount();
  });
}
