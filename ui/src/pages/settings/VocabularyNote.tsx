import { vocabularyNoteText } from "../../model/vocabulary";

/** The note under the names-and-terms field: how many terms the next transcription is given. */
export function VocabularyNote({ text }: { text: string }) {
  return <div className="settings-note">{vocabularyNoteText(text)}</div>;
}
