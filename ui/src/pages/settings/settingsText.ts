// Small pure pieces of the settings page: the key mask, model notes and which
// section is in view.
import type { ModelOption } from "../../settings/settings";

/** A stored key as shown: its opening (up to its first separator, or 3 characters), eight bullets, its last 4. */
export function maskKey(key: string): string {
  if (key.length <= 10) return "•".repeat(key.length);
  const dash = key.indexOf("-");
  const under = key.indexOf("_");
  const i = dash < 0 ? under : under < 0 ? dash : Math.min(dash, under);
  const head = i > 0 && i < 6 ? key.slice(0, i + 1) : key.slice(0, 3);
  return `${head}${"•".repeat(8)}${key.slice(-4)}`;
}

export const CUSTOM_MODEL_NOTE = "Custom model ID — sent to the provider as typed.";

export function modelNote(models: readonly ModelOption[], value: string): string {
  return models.find((m) => m.value === value)?.note ?? CUSTOM_MODEL_NOTE;
}

export interface ScrollBox {
  /** The container's top edge on screen. */
  top: number;
  scrollTop: number;
  clientHeight: number;
  scrollHeight: number;
}

/**
 * The section in view: the last one whose top has passed 80 px below the
 * container's top, or the last of all once the bottom is reached.
 * `tops` holds each section's top edge on screen, null where it is missing.
 */
export function activeSection(
  ids: readonly string[],
  tops: ReadonlyArray<number | null>,
  box: ScrollBox,
): string | null {
  if (ids.length === 0) return null;
  let candidate = ids[0];
  ids.forEach((id, i) => {
    const top = tops[i];
    if (top !== null && top !== undefined && top - box.top <= 80) candidate = id;
  });
  if (box.scrollTop > 0 && box.scrollTop + box.clientHeight >= box.scrollHeight - 4) candidate = ids[ids.length - 1];
  return candidate;
}
