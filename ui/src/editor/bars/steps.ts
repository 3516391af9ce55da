// What the editor's top bar says: the four steps and which one is current,
// and the save line under the project name.
import type { SaveState } from "../editorState";

export type StepId = "media" | "transcribe" | "style" | "export";

export interface EditorStep {
  id: StepId;
  label: string;
  hint: string;
}

export const EditorSteps: readonly EditorStep[] = [
  { id: "media", label: "Media", hint: "Load a video or audio file" },
  { id: "transcribe", label: "Transcribe", hint: "Turn the speech into captions" },
  { id: "style", label: "Style", hint: "Pick a template and fine-tune the look" },
  { id: "export", label: "Export", hint: "Save the video or a subtitle file" },
];

/** The step the project is at: export while exporting, then by what is loaded. */
export function currentStep(hasMedia: boolean, wordCount: number, isExporting: boolean): StepId {
  if (isExporting) return "export";
  if (hasMedia && wordCount > 0) return "style";
  if (hasMedia) return "transcribe";
  return "media";
}

/** The save line, worked out from the time it is drawn; no timer of its own. */
export function saveStatusText(state: SaveState, savedAt: number | null, now: number = Date.now()): string {
  if (state === "saving") return "Saving…";
  if (state === "error") return "Not saved";
  if (state !== "saved" || savedAt === null) return "Not saved yet";
  const minutes = Math.floor(Math.max(0, now - savedAt) / 60_000);
  if (minutes < 1) return "Saved";
  if (minutes < 60) return `Saved ${minutes} min ago`;
  return `Saved ${Math.floor(minutes / 60)} hr ago`;
}
