// Adding the user's font files and removing one again: the steps, the
// messages and the style change, over the calls they are handed.
import type { CommandCall, FontInfo } from "../lib/commands";
import { messageOf } from "../lib/messageOf";
import type { CaptionStyle, StylePatch } from "../style/captionStyle";

export interface FontCommands {
  call: CommandCall;
  /** The native open dialog for several font files; null or nothing when cancelled. */
  pickFontFiles: () => Promise<string | string[] | null>;
  /** Reloads the caption font list and its faces. */
  reloadFonts: () => Promise<void>;
}

export interface FontFeedback {
  error: (message: string) => void;
  success: (message: string) => void;
  info: (message: string) => void;
}

export const FONT_FILE_FILTERS = [{ name: "Fonts", extensions: ["ttf", "otf"] }];

/**
 * Imports the picked files one after another. A failing file shows its
 * message and the rest go on; when any succeeded the list is reloaded and the
 * last one added is selected. `running` brackets the calls.
 */
export async function importFonts(
  commands: FontCommands,
  feedback: FontFeedback,
  select: (patch: StylePatch) => void,
  running: (on: boolean) => void,
): Promise<void> {
  let started = false;
  try {
    const picked = await commands.pickFontFiles();
    const paths = (picked === null || picked === undefined ? [] : Array.isArray(picked) ? picked : [picked]).filter(
      (p) => typeof p === "string" && p !== "",
    );
    if (paths.length === 0) return;
    started = true;
    running(true);
    const added: FontInfo[] = [];
    for (const path of paths) {
      try {
        added.push(await commands.call("import_font", { path }));
      } catch (e) {
        feedback.error(messageOf(e));
      }
    }
    if (added.length === 0) return;
    await commands.reloadFonts();
    const last = added[added.length - 1];
    select({ font_name: last.family_name });
    feedback.success(added.length === 1 ? `${last.name} added` : `${added.length} fonts added`);
  } catch (e) {
    feedback.error(messageOf(e));
  } finally {
    if (started) running(false);
  }
}

/** The style change after a family is removed: the body font back to Inter, a hero or accent font naming it cleared. */
export function removedFontPatch(style: CaptionStyle, family: string): StylePatch {
  const patch: StylePatch = { font_name: "Inter" };
  if (style.hero_font === family) patch.hero_font = undefined;
  if (style.accent_font === family) patch.accent_font = undefined;
  return patch;
}

export const removeFontQuestion = (name: string) => ({
  title: `Remove ${name}?`,
  message: "Saved templates and projects that use it will show a fallback font until you add it again.",
  confirmLabel: "Remove",
  variant: "danger" as const,
});

/** Asks, then removes the font, reloads the list and changes the style; a failure changes nothing else. */
export async function removeFont(
  commands: FontCommands,
  feedback: FontFeedback,
  confirm: (q: ReturnType<typeof removeFontQuestion>) => Promise<boolean>,
  font: FontInfo,
  currentStyle: () => CaptionStyle,
  change: (patch: StylePatch) => void,
): Promise<void> {
  if (!(await confirm(removeFontQuestion(font.name)))) return;
  try {
    await commands.call("remove_font", { familyName: font.family_name });
    await commands.reloadFonts();
  } catch (e) {
    feedback.error(messageOf(e));
    return;
  }
  change(removedFontPatch(currentStyle(), font.family_name));
  feedback.info(`${font.name} removed`);
}
