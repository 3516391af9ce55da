// The script panel's rules: which scripts the captions can show, in order,
// with their two lines, the progress counter and the translation targets.
import { scriptChoices } from "../../language";
import type { ScriptMode } from "../../model/captions";
import { languageName, translationTargets, type LanguageOption } from "../../settings/languages";

export interface ScriptOption {
  mode: ScriptMode;
  label: string;
  /** The second line under the label. */
  detail: string;
}

const DETAILS: Record<ScriptMode, string> = {
  native: "As transcribed",
  roman: "Latin letters, same words",
  translated: "Translated captions",
  "translated-roman": "Translated, Latin letters",
};

/** The script options in order: native always, roman when the language allows, the translation and its roman form once there is a target. */
export function scriptOptions(language: string, translationTargetLang: string): ScriptOption[] {
  return scriptChoices({ language, translationTargetLang }, languageName).map((c) => ({
    ...c,
    detail: DETAILS[c.mode],
  }));
}

/** " 2/3" for a run of more than one chunk; nothing otherwise. */
export function progressSuffix(p: { current: number; total: number } | null | undefined): string {
  return p && p.total > 1 ? ` ${p.current}/${p.total}` : "";
}

/** The target list (the language table without "auto" and the spoken language) and the target it shows. */
export function targetChoice(spoken: string, chosen: string): { targets: LanguageOption[]; shown: string } {
  const targets = translationTargets(spoken);
  const shown = targets.some((t) => t.value === chosen) ? chosen : (targets[0]?.value ?? chosen);
  return { targets, shown };
}
