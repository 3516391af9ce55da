// The command palette's list and its matching, and the shortcut sheet's table
// (its keys as the bindings print them).
// No React: the palette view builds the list when it opens and draws the
// matches; the registry's rows give the actions and panels, this file adds the
// generated groups (templates, spoken-word effects, entry animations, layouts).
import type { ActionRow } from "../../lib/actions";
import { ENTRY_ANIMATIONS, HIGHLIGHT_STYLES } from "../../engine/catalogues";
import { captionLayouts } from "../../engine/layouts";
import { templateStyleOf, type StylePatch } from "../../style/captionStyle";
import { SUBTITLE_FORMATS } from "../../subtitles/writers";
import type { CaptionTemplate } from "../../templates/builtIn";
import { keyCap, sheetKeys } from "../../shell/shortcuts";

/** One palette row: what it shows and what it runs, read when the palette opened. */
export type PaletteCommand = ActionRow;

/** At most this many rows are drawn. */
export const PALETTE_LIMIT = 60;

/** The action and panel rows in the order the palette lists them. */
const ROW_ORDER: readonly string[] = [
  "play",
  "load",
  "transcribe",
  "export",
  ...SUBTITLE_FORMATS.map((f) => `subs-${f.value}`),
  "undo",
  "redo",
  "split",
  "merge",
  "delete",
  "find",
  "edit-all",
  "sentences",
  "reset",
  "show-captions",
  "save",
  "shortcuts",
  "settings",
  "theme",
  "tab-media",
  "tab-text",
  "tab-audio",
  "tab-translate",
];
const GROUP_ORDER = ["Actions", "Panels"];

/**
 * The registry's rows in the palette's order: "Actions" then "Panels", each in
 * the table's order, rows the table does not name after those of their group,
 * in registration order.
 */
export function orderActionRows(rows: readonly ActionRow[]): ActionRow[] {
  const rank = (r: ActionRow) => {
    const g = GROUP_ORDER.indexOf(r.group);
    const i = ROW_ORDER.indexOf(r.id);
    return [g < 0 ? GROUP_ORDER.length : g, i < 0 ? ROW_ORDER.length : i] as const;
  };
  return rows
    .map((row, at) => ({ row, at, rank: rank(row) }))
    .sort((a, b) => a.rank[0] - b.rank[0] || a.rank[1] - b.rank[1] || a.at - b.at)
    .map((x) => x.row);
}

export interface GeneratedGroups {
  /** The user's saved templates (category "Mine", newest first), then the built-in ones. */
  templates: readonly CaptionTemplate[];
  /** Every style change records its "Style change" step. */
  onStyleChange: (patch: StylePatch) => void;
}

/** The four generated groups, in order: templates, spoken-word effects, entry animations, layouts. */
export function generatedCommands(g: GeneratedGroups): PaletteCommand[] {
  const rows: PaletteCommand[] = [];
  for (const t of g.templates) {
    rows.push({
      id: `tpl-${t.category}-${t.name}`,
      group: "Templates",
      label: t.name,
      hint: `${t.category} · ${t.description}`,
      disabled: false,
      run: () => g.onStyleChange(templateStyleOf(t.style)),
    });
  }
  for (const h of HIGHLIGHT_STYLES) {
    rows.push({
      id: `hl-${h.value}`,
      group: "Spoken word effects",
      label: h.label,
      hint: h.category,
      disabled: false,
      run: () => g.onStyleChange({ highlight_current_word: true, highlight_style: h.value }),
    });
  }
  for (const e of ENTRY_ANIMATIONS) {
    rows.push({
      id: `in-${e.value}`,
      group: "Caption entry animations",
      label: e.label,
      disabled: false,
      run: () => g.onStyleChange({ caption_animation: e.value }),
    });
  }
  for (const l of captionLayouts) {
    rows.push({
      id: `layout-${l.value}`,
      group: "Layouts",
      label: l.label,
      hint: l.hint,
      disabled: false,
      run: () => g.onStyleChange({ caption_layout: l.value }),
    });
  }
  return rows;
}

/**
 * The rows a query shows, at most `PALETTE_LIMIT`. No terms: the "Actions"
 * and "Panels" rows in list order. Terms: the rows whose label, hint and group
 * hold every term; those whose label starts with the first term first, then
 * grouped in the order the groups first occur, list order kept among equals.
 */
export function paletteMatches(commands: readonly PaletteCommand[], query: string): PaletteCommand[] {
  const terms = query
    .trim()
    .toLowerCase()
    .split(/\s+/)
    .filter((t) => t !== "");
  if (terms.length === 0)
    return commands.filter((c) => c.group === "Actions" || c.group === "Panels").slice(0, PALETTE_LIMIT);
  const matched = commands.filter((c) => {
    const text = `${c.label} ${c.hint ?? ""} ${c.group}`.toLowerCase();
    return terms.every((t) => text.includes(t));
  });
  const first = terms[0];
  const leading = (c: PaletteCommand) => (c.label.toLowerCase().startsWith(first) ? 0 : 1);
  const byLead = matched.map((c, at) => ({ c, at })).sort((a, b) => leading(a.c) - leading(b.c) || a.at - b.at);
  const groupAt = new Map<string, number>();
  for (const { c } of byLead) if (!groupAt.has(c.group)) groupAt.set(c.group, groupAt.size);
  return byLead
    .map((x, at) => ({ c: x.c, at }))
    .sort((a, b) => groupAt.get(a.c.group)! - groupAt.get(b.c.group)! || a.at - b.at)
    .slice(0, PALETTE_LIMIT)
    .map((x) => x.c);
}

export interface ShortcutGroup {
  title: string;
  rows: readonly { keys: string; text: string }[];
}

/** The shortcut sheet, in the order it shows them; each row's keys are the bindings' own texts. */
export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = [
  {
    title: "Playback",
    rows: [
      { keys: sheetKeys("play"), text: "Play and pause" },
      { keys: sheetKeys("seek-back", "seek-forward"), text: `Back or forward 1 second (${keyCap("shift")}: 5)` },
      { keys: sheetKeys("frame-back", "frame-forward"), text: `One frame back or forward (${keyCap("shift")}: ten)` },
      { keys: sheetKeys("seek-start", "seek-end"), text: "Go to the start or the end" },
      { keys: sheetKeys("hearing"), text: "Compare the original and cleaned sound" },
    ],
  },
  {
    title: "Captions",
    rows: [
      { keys: sheetKeys("caption-previous", "caption-next"), text: "Previous or next caption" },
      { keys: sheetKeys("split"), text: "Split the caption at the playhead" },
      { keys: sheetKeys("merge"), text: "Merge with the next caption" },
      { keys: sheetKeys("delete"), text: "Delete the selected caption" },
      { keys: sheetKeys("hero"), text: `Make the word at the playhead the hero (${keyCap("shift")}: add to it)` },
      { keys: sheetKeys("line-break"), text: "Break the line before the word at the playhead" },
      { keys: sheetKeys("clear-selection"), text: "Clear the selection" },
    ],
  },
  {
    title: "Project",
    rows: [
      { keys: sheetKeys("palette"), text: "Search actions, templates and animations" },
      { keys: sheetKeys("undo"), text: "Undo" },
      { keys: sheetKeys("redo"), text: "Redo" },
      { keys: sheetKeys("find"), text: "Find and replace" },
      { keys: sheetKeys("save"), text: "Save the project now" },
      { keys: sheetKeys("subs-srt"), text: "Save subtitles as SRT" },
      { keys: sheetKeys("export"), text: "Export the video" },
      { keys: sheetKeys("shortcuts"), text: "Show this list" },
    ],
  },
];
