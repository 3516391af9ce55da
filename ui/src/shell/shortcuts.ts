// The editor's key bindings, by the id of the action they run, each with the
// text its hints print. The actions take their bindings from here, and every
// place that names one of these keys (the palette's key caps, the shortcut
// sheet, the timeline's tools and hint line, the top bar's tips, the panels'
// notes, the gallery's line box, the settings page and the guide) reads its
// text from here, so no hint can name a key other than the one bound. The
// dialogs and text fields name their own keys from here too, so a key reads
// the same everywhere. It sits below the screens because the gallery and the
// pages name the keys too.
import { capsOf, type KeyBinding } from "../lib/actions";

/** A plain key, by its physical code; `cap` left out keeps it out of the hints (Backspace beside Del). */
const key = (code: string, cap?: string, over: Partial<KeyBinding> = {}): KeyBinding => ({ code, cap, ...over });
/** A Ctrl chord, which also acts while a text field has the focus. */
const ctrl = (code: string, cap: string | undefined, shift?: boolean): KeyBinding => ({
  code,
  ctrl: true,
  shift,
  inTextField: true,
  cap,
});

export const EDITOR_KEYS = {
  palette: [ctrl("KeyK", "Ctrl+K", false)],
  save: [ctrl("KeyS", "Ctrl+S", false)],
  "subs-srt": [ctrl("KeyS", "Ctrl+Shift+S", true)],
  export: [ctrl("KeyE", "Ctrl+E")],
  undo: [ctrl("KeyZ", "Ctrl+Z", false)],
  redo: [ctrl("KeyY", "Ctrl+Y"), ctrl("KeyZ", undefined, true)],
  find: [ctrl("KeyH", "Ctrl+H", false)],
  // "?" by the character typed: its physical key differs by layout.
  shortcuts: [{ key: "?", cap: "?" }],
  play: [key("Space", "Space"), key("KeyK", "K")],
  "seek-back": [key("ArrowLeft", "←")],
  "seek-forward": [key("ArrowRight", "→")],
  "frame-back": [key("Comma", ",")],
  "frame-forward": [key("Period", ".")],
  "seek-start": [key("Home", "Home")],
  "seek-end": [key("End", "End")],
  hearing: [key("KeyE", "E")],
  "caption-previous": [key("ArrowUp", "↑")],
  "caption-next": [key("ArrowDown", "↓")],
  split: [key("KeyS", "S")],
  merge: [key("KeyM", "M")],
  delete: [key("Delete", "Del"), key("Backspace")],
  hero: [key("KeyH", "H")],
  "line-break": [key("KeyB", "B")],
  "clear-selection": [key("Escape", "Esc", { keepDefault: true })],
} satisfies Record<string, readonly KeyBinding[]>;

export type ShortcutId = keyof typeof EDITOR_KEYS;

/**
 * The keys a dialog, a list or a text field reads itself, outside the
 * registry (the palette's Enter, a dialog's Escape, the Ctrl held with the
 * wheel), spelt as the bindings above spell them.
 */
const KEY_NAMES = {
  ctrl: "Ctrl",
  shift: "Shift",
  alt: "Alt",
  enter: "Enter",
  escape: "Esc",
  up: "↑",
  down: "↓",
} as const;

type KeyName = keyof typeof KEY_NAMES;

/**
 * The key cap of an action (its first binding's text: "Space" for Space or K)
 * or of a key named above; several make one chord ("Shift+Enter", "Ctrl+Shift+S").
 */
export function keyCap(...keys: [ShortcutId | KeyName, ...(ShortcutId | KeyName)[]]): string {
  return keys.map((k) => (isKeyName(k) ? KEY_NAMES[k] : (capsOf(EDITOR_KEYS[k])[0] ?? ""))).join("+");
}

const isKeyName = (k: ShortcutId | KeyName): k is KeyName => Object.hasOwn(KEY_NAMES, k);

/**
 * The keys of one row of the shortcut sheet: each action's caps joined by
 * "or" ("Space or K"), and the actions of a pair side by side ("← →").
 */
export function sheetKeys(...ids: ShortcutId[]): string {
  return ids.map((id) => capsOf(EDITOR_KEYS[id]).join(" or ")).join(" ");
}
