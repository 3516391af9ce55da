import { describe, expect, it } from "vitest";
import { ActionRegistry, isTypingTarget, type Action, type KeyLike } from "./actions";

interface Ctx {
  playing: boolean;
  canExport: boolean;
  ran: string[];
}

const act = (id: string, rest: Partial<Action<Ctx>> = {}): Action<Ctx> => ({
  id,
  label: id,
  run: (ctx, key) => ctx.ran.push(key?.shiftKey ? `${id}+shift` : id),
  ...rest,
});

function editorLike() {
  const registry = new ActionRegistry<Ctx>();
  registry.register(
    act("palette", { bindings: [{ code: "KeyK", ctrl: true, shift: false, inTextField: true }] }),
    act("play", {
      group: "Actions",
      label: (c) => (c.playing ? "Pause" : "Play"),
      bindings: [
        { code: "Space", cap: "Space" },
        { code: "KeyK", cap: "K" },
      ],
    }),
    act("export", {
      group: "Actions",
      enabled: (c) => c.canExport,
      bindings: [{ code: "KeyE", ctrl: true, inTextField: true, cap: "Ctrl+E" }],
    }),
    act("undo", { group: "Actions", bindings: [{ code: "KeyZ", ctrl: true, shift: false, inTextField: true }] }),
    act("redo", {
      group: "Actions",
      bindings: [
        { code: "KeyY", ctrl: true, inTextField: true },
        { code: "KeyZ", ctrl: true, shift: true, inTextField: true },
      ],
    }),
    act("save", { group: "Actions", bindings: [{ code: "KeyS", ctrl: true, shift: false, inTextField: true }] }),
    act("subs-srt", { group: "Actions", bindings: [{ code: "KeyS", ctrl: true, shift: true, inTextField: true }] }),
    act("split", { group: "Actions", bindings: [{ code: "KeyS" }] }),
    act("seek", { bindings: [{ code: "ArrowRight" }] }),
    act("sheet", { bindings: [{ key: "?" }] }),
    act("deselect", { bindings: [{ code: "Escape", keepDefault: true }] }),
    act("tab-media", { group: "Panels" }),
  );
  return registry;
}

const key = (code: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  code,
  key: mods.key ?? code,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("ActionRegistry keys", () => {
  const cases: [string, KeyLike, boolean, string | null, boolean][] = [
    // name, event, focus in a text field, action that ran, default suppressed
    ["Ctrl+K opens the palette", key("KeyK", { ctrlKey: true }), false, "palette", true],
    ["K alone plays", key("KeyK"), false, "play", true],
    ["Super is not Ctrl here", key("KeyZ", { metaKey: true }), false, null, false],
    ["Super keeps S from splitting", key("KeyS", { metaKey: true }), false, null, false],
    ["Ctrl+Shift+Z redoes", key("KeyZ", { ctrlKey: true, shiftKey: true }), false, "redo+shift", true],
    ["Ctrl+S saves inside a text field", key("KeyS", { ctrlKey: true }), true, "save", true],
    ["Ctrl+Shift+S saves subtitles", key("KeyS", { ctrlKey: true, shiftKey: true }), false, "subs-srt+shift", true],
    ["S splits", key("KeyS"), false, "split", true],
    ["S types in a text field", key("KeyS"), true, null, false],
    ["Alt+S is nobody's", key("KeyS", { altKey: true }), false, null, false],
    ["Shift reaches the action", key("ArrowRight", { shiftKey: true }), false, "seek+shift", true],
    ["? by the character typed", key("Slash", { key: "?", shiftKey: true }), false, "sheet+shift", true],
    ["Escape keeps the default", key("Escape"), false, "deselect", false],
    ["a disabled export takes the key and does nothing", key("KeyE", { ctrlKey: true }), false, null, true],
  ];
  it.each(cases)("%s", (_name, event, inTextField, ran, suppressed) => {
    let prevented = false;
    const ctx: Ctx = { playing: false, canExport: false, ran: [] };
    const taken = editorLike().handleKey({ ...event, preventDefault: () => (prevented = true) }, ctx, { inTextField });
    expect(ctx.ran).toEqual(ran ? [ran] : []);
    expect(prevented).toBe(suppressed);
    expect(taken).toBe(ran !== null || suppressed);
  });

  it("decides from the key alone: Cmd is Ctrl on macOS, and an open overlay takes nothing", () => {
    const registry = editorLike();
    expect(registry.decideKey(key("KeyZ", { metaKey: true }), { inTextField: false }, true)).toEqual({
      id: "undo",
      suppress: true,
    });
    expect(registry.decideKey(key("KeyZ", { metaKey: true }), { inTextField: false }, false)).toBeNull();
    expect(registry.decideKey(key("KeyS"), { inTextField: false, overlayOpen: true })).toBeNull();
    expect(registry.decideKey(key("KeyS", { ctrlKey: true }), { inTextField: true, overlayOpen: true })).toBeNull();
    expect(registry.decideKey(key("Escape"), { inTextField: false })).toEqual({ id: "deselect", suppress: false });
  });
});

describe("ActionRegistry rows", () => {
  it("lists the grouped actions in order with labels and enabled states read at that moment", () => {
    const registry = editorLike();
    const ctx: Ctx = { playing: true, canExport: false, ran: [] };
    const rows = registry.rows(ctx);
    expect(rows.map((r) => r.id)).toEqual(["play", "export", "undo", "redo", "save", "subs-srt", "split", "tab-media"]);
    expect(rows[0]).toMatchObject({ label: "Pause", keys: "Space", group: "Actions", disabled: false });
    expect(rows[1].disabled).toBe(true);
    expect(registry.run("export", ctx)).toBe(false);
    expect(registry.run("missing", ctx)).toBe(false);
    rows[0].run();
    expect(ctx.ran).toEqual(["play"]);
  });

  it("registers an id once and removes what it registered", () => {
    const registry = new ActionRegistry<Ctx>();
    const remove = registry.register(act("a"), act("b"));
    expect(() => registry.register(act("c"), act("a"))).toThrow('Action "a" is already registered');
    expect(registry.get("c")).toBeUndefined();
    remove();
    expect(registry.all()).toEqual([]);
  });

  it("knows which targets take typed keys", () => {
    expect(
      [
        { tagName: "input" },
        { tagName: "TEXTAREA" },
        { tagName: "SELECT" },
        { tagName: "DIV", isContentEditable: true },
      ].map(isTypingTarget),
    ).toEqual([true, true, true, true]);
    expect([null, { tagName: "BUTTON" }, {}].map(isTypingTarget)).toEqual([false, false, false]);
  });
});
