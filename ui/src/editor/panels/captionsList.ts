// The captions panel's arithmetic: which rows of the virtual list are drawn,
// which caption a find step goes to, and the panel's texts.
import { plural } from "../../lib/plural";
export const ROW_HEIGHT = 68;
export const EXTRA_ROWS = 4;

/** The slice of rows drawn for a scroll position and list height. */
export function visibleRows(scrollTop: number, height: number, count: number): { start: number; end: number } {
  const start = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - EXTRA_ROWS);
  const end = Math.min(count, start + Math.ceil(height / ROW_HEIGHT) + 2 * EXTRA_ROWS);
  return { start, end };
}

/** The matching caption a find step lands on from `from` (-1 for none), wrapping at either end. */
export function findStep(matching: readonly number[], from: number, direction: 1 | -1): number {
  if (matching.length === 0) return -1;
  if (direction > 0) return matching.find((c) => c > from) ?? matching[0];
  for (let i = matching.length - 1; i >= 0; i--) if (matching[i] < from) return matching[i];
  return matching[matching.length - 1];
}

export function findStatus(query: string, matches: number, lines: number): string {
  if (query === "") return "Type to find in the captions";
  if (matches === 0) return "No matches";
  return `${plural(matches, "match", "matches")} in ${plural(lines, "line")}`;
}

export function scriptLabel(mode: string): string {
  switch (mode) {
    case "roman":
      return "roman";
    case "translated":
      return "translated";
    case "translated-roman":
      return "translated · roman";
    default:
      return "native";
  }
}

export function delayText(ms: number): string {
  return `${ms > 0 ? "+" : ""}${ms} ms`;
}

const FOOTLESS_LAYOUTS = ["hero", "accent", "balanced", "word_stack", "three_row"];

/** The word menu's note on hero words, shown unless the layout already draws them apart. */
export function heroFoot(layout: string | undefined): string | undefined {
  if (layout && FOOTLESS_LAYOUTS.some((part) => layout.includes(part))) return undefined;
  return "The hero word is the big one in hero layouts, such as Hero Stack, or the script word in accent layouts, such as Signature.";
}
