// The template grid keeps only the cards near its view in the page, as a
// person sees only those: these helpers turn the mouse wheel over the grid to
// bring a card into view, or to go through the whole grid from its top.
// `within` scopes them to one panel (".editor__right").

const scrollerOf = (within) => `${within} .rpanel__scroll`.trim();
const cellOf = (within, name) => `${within} .tcard-cell[data-template="${name.replace(/"/g, '\\"')}"]`.trim();

const POSITION = `
  const s = document.querySelector(args[0]);
  return s && { top: s.scrollTop, end: s.scrollTop + s.clientHeight >= s.scrollHeight - 1, height: s.clientHeight };`;

/** One wheel turn of about `dy` pixels over the grid, waited for until the grid has moved (or cannot). */
async function turn(kit, driver, within, dy) {
  const scroller = scrollerOf(within);
  const before = await driver.value(POSITION, scroller);
  // The pointer over the grid, then the wheel.
  await kit.hover(scroller);
  await kit.scroll(scroller, { dy });
  // A wheel left "held" takes no further turns: let go after each.
  await kit.release();
  const end = Date.now() + 2000;
  for (;;) {
    const now = await driver.value(POSITION, scroller);
    if (now.top !== before.top || Date.now() > end) {
      // A wheel turn may glide: wait until it has stopped.
      let last = now.top;
      for (let still = 0; still < 3;) {
        await new Promise((r) => setTimeout(r, 30));
        const p = await driver.value(POSITION, scroller);
        still = p.top === last ? still + 1 : 0;
        last = p.top;
      }
      return driver.value(POSITION, scroller);
    }
    await new Promise((r) => setTimeout(r, 30));
  }
}

async function toTop(kit, driver, within) {
  for (let p = await driver.value(POSITION, scrollerOf(within)); p.top > 0;) {
    const next = await turn(kit, driver, within, -Math.max(200, p.height * 2));
    if (next.top === p.top) throw new Error("the template grid does not scroll up");
    p = next;
  }
}

/**
 * Turns the wheel over the grid until the card named `name` shows whole in it
 * (down first, then up), and gives the card cell's selector.
 */
export async function showCard(kit, driver, name, { within = "" } = {}) {
  const cell = cellOf(within, name);
  const scroller = scrollerOf(within);
  await kit.find(`${scroller} .tcard-cell`);
  const whole = () =>
    driver.value(
      `const c = document.querySelector(args[0]), s = document.querySelector(args[1]);
      if (!c || !s) return false;
      const a = c.getBoundingClientRect(), b = s.getBoundingClientRect();
      return a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;`,
      cell,
      scroller,
    );
  for (const down of [true, false]) {
    for (let p = await driver.value(POSITION, scroller); ;) {
      if (await whole()) return cell;
      if (down ? p.end : p.top <= 0) break;
      const next = await turn(kit, driver, within, (down ? 1 : -1) * Math.round(p.height * 0.6));
      if (next.top === p.top) break;
      p = next;
    }
  }
  throw new Error(`no card "${name}" in the template grid`);
}

/**
 * Goes through the grid from its top to its end a view at a time, calling
 * `look()` at each stop, then back to the top as a person leaves it.
 */
export async function throughGrid(kit, driver, look, { within = "" } = {}) {
  const scroller = scrollerOf(within);
  await kit.find(scroller);
  await toTop(kit, driver, within);
  for (let p = await driver.value(POSITION, scroller); ;) {
    await look();
    if (p.end) break;
    const next = await turn(kit, driver, within, Math.round(p.height * 0.8));
    if (next.top === p.top) break;
    p = next;
  }
  await toTop(kit, driver, within);
}

/** Every card's name in the grid, in the grid's order, seen by going through it. */
export async function gridNames(kit, driver, { within = "" } = {}) {
  const seen = new Map();
  await throughGrid(
    kit,
    driver,
    async () => {
      const cells = await driver.value(
        `const s = document.querySelector(args[0]); const b = s.getBoundingClientRect();
        return [...s.querySelectorAll(".tcard-cell")].map((c) => {
          const r = c.getBoundingClientRect();
          return [c.dataset.template, Math.round(r.top - b.top + s.scrollTop), Math.round(r.left)];
        });`,
        scrollerOf(within),
      );
      for (const [name, top, left] of cells) seen.set(name, [top, left]);
    },
    { within },
  );
  return [...seen].sort(([, a], [, b]) => a[0] - b[0] || a[1] - b[1]).map(([name]) => name);
}
