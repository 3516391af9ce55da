// Where the active words come from: the script mode's own list when it has
// words, else the transcript. Every edit writes its new list there.
import type { Word } from "../../model/word";
import type { EditorDocument } from "../editorState";

export type ListKey = "words" | "romanizedWords" | "translatedWords" | "romanizedTranslatedWords";
export const LIST_KEYS: readonly ListKey[] = ["words", "romanizedWords", "translatedWords", "romanizedTranslatedWords"];

/** The list the active words come from: the script mode's own, or `words` when that one is empty. */
export function activeListKey(doc: EditorDocument): ListKey {
  const own: Record<string, ListKey> = {
    roman: "romanizedWords",
    translated: "translatedWords",
    "translated-roman": "romanizedTranslatedWords",
  };
  const key = own[doc.scriptMode];
  return key && doc[key].length > 0 ? key : "words";
}

/** A patch writing `list` where the active words come from. */
export function activeWordsPatch(doc: EditorDocument, list: Word[]): Partial<EditorDocument> {
  return { [activeListKey(doc)]: list };
}
