// The projects page's view of the library: search, sort, the header line and
// the texts of its flows.
import type { ProjectRecord } from "../../model/projects";
import { plural } from "../../lib/plural";

export type SortId = "updated" | "created" | "name";

export const SORT_OPTIONS: ReadonlyArray<{ value: SortId; label: string }> = [
  { value: "updated", label: "Last edited" },
  { value: "created", label: "Date created" },
  { value: "name", label: "Name (A–Z)" },
];

function timeOf(iso: unknown): number {
  const t = typeof iso === "string" ? new Date(iso).getTime() : NaN;
  return Number.isFinite(t) ? t : 0;
}

const lower = (text: unknown) => (typeof text === "string" ? text.toLowerCase() : "");

/** The projects to show, in the chosen order; the library's own list is not touched. */
export function shownProjects(projects: readonly ProjectRecord[], query: string, sort: SortId): ProjectRecord[] {
  const q = query.trim().toLowerCase();
  const shown = projects.filter((p) => !q || lower(p.meta.name).includes(q) || lower(p.meta.videoFilename).includes(q));
  if (sort === "name") {
    const compare = new Intl.Collator().compare;
    return shown.sort((a, b) => compare(String(a.meta.name), String(b.meta.name)));
  }
  // Each date is read once, not at every comparison: a large library sorts in a few milliseconds.
  const key = sort === "created" ? "createdAt" : "updatedAt";
  const times = new Map(shown.map((p) => [p, timeOf(p.meta[key])]));
  return shown.sort((a, b) => times.get(b)! - times.get(a)!);
}

export function headerLine(projects: readonly ProjectRecord[], isLoading: boolean, locale?: string): string {
  if (projects.length === 0) {
    return isLoading ? "Reading your library…" : "Nothing saved yet — your first project is one video away.";
  }
  const words = projects.reduce((sum, p) => sum + (Number.isFinite(p.meta.wordCount) ? p.meta.wordCount : 0), 0);
  const n = projects.length;
  return `${plural(n, "project")} · ${words.toLocaleString(locale)} words transcribed`;
}

export function deleteMessage(wordCount: number): string {
  return wordCount > 0
    ? `This permanently deletes the project and its ${wordCount} transcribed words. Your video file is not touched.`
    : "This permanently deletes the project. Your video file is not touched.";
}

/** The committed text of a rename, or null when nothing is to be written. */
export function renameTarget(text: string, current: string): string | null {
  const name = text.trim();
  return name && name !== current ? name : null;
}

/** Whether a menu under the options button would run off the window. */
export function menuOpensUp(buttonBottom: number, windowHeight: number): boolean {
  return buttonBottom + 140 > windowHeight - 12;
}
