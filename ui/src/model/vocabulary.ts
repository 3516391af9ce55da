// The user's names and terms, turned into what the transcription commands take:
// the `prompt` text and the `keyterms` list. The editor and batch mode build
// both with these functions only, so every run reads the list the same way.
import { plural } from "../lib/plural";

/** How many characters of terms an engine is given; each term costs its length + 2 (", "). */
export const VOCABULARY_BUDGET = 500;

/** Added to the prompt when hesitations are wanted, so the engine writes them down. */
export const FILLER_PRIMER =
  "Umm, let me think, like, hmm... Okay, so, uh, here is what I, um, think. Er, you know, ah, right.";

export interface FittedVocabulary {
  used: string[];
  dropped: number;
}

/** The terms of the free text: split at newlines, commas and semicolons, tidied, first spelling wins. */
export function parseVocabulary(text: string): string[] {
  const seen = new Set<string>();
  const terms: string[] = [];
  for (const piece of String(text ?? "").split(/[\r\n,;]+/)) {
    const term = piece.trim().replace(/\s+/g, " ");
    if (term === "") continue;
    const key = term.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    terms.push(term);
  }
  return terms;
}

/** The leading terms that fit the budget; the first that does not ends the list. */
export function fitVocabulary(terms: readonly string[]): FittedVocabulary {
  const used: string[] = [];
  let budgetUsed = 0;
  for (const term of terms) {
    // Lengths are UTF-16 code units, as the engines count them.
    const cost = term.length + 2;
    if (budgetUsed + cost > VOCABULARY_BUDGET) break;
    used.push(term);
    budgetUsed += cost;
  }
  return { used, dropped: terms.length - used.length };
}

/** The terms passed as `keyterms`. */
export function vocabularyTerms(text: string): string[] {
  return fitVocabulary(parseVocabulary(text)).used;
}

/** The prompt: the glossary sentence and, when fillers are kept, the primer; null when neither. */
export function buildTranscriptionPrompt(text: string, keepFillers: boolean): string | null {
  const used = vocabularyTerms(text);
  const parts: string[] = [];
  if (used.length > 0) parts.push(`Glossary: ${used.join(", ")}.`);
  if (keepFillers) parts.push(FILLER_PRIMER);
  return parts.length > 0 ? parts.join(" ") : null;
}

/** The note under the names-and-terms text area. */
export function vocabularyNoteText(text: string): string {
  const { used, dropped } = fitVocabulary(parseVocabulary(text));
  if (used.length === 0 && dropped === 0) return "Used on the next transcription. Leave empty to transcribe as usual.";
  let note = `${plural(used.length, "term")}, used on the next transcription.`;
  if (dropped > 0) {
    note +=
      ` The last ${plural(dropped, "does", "do")} not fit: Whisper reads about ${VOCABULARY_BUDGET}` +
      " characters of names, so put the important ones first.";
  }
  return note;
}
