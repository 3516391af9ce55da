// Every edit writes its new list where the active words come from
// (`activeListKey`): the script mode's own list when it has words, else the
// transcript.
import { activeListKey } from "../../model/captions";
import type { Word } from "../../model/word";
import type { EditorDocument } from "../editorState";

/** A patch writing `list` where the active words come from. */
export function activeWordsPatch(doc: EditorDocument, list: Word[]): Partial<EditorDocument> {
  return { [activeListKey(doc)]: list };
}
