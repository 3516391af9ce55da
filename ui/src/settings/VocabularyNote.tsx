// The note under the names-and-terms text area: how many terms the next
// transcription uses, and how many do not fit.
import { vocabularyNoteText } from "../model/vocabulary";

export function VocabularyNote({ text }: { text: string }) {
  return <p className="note vocabulary-note">{vocabularyNoteText(text)}</p>;
}
