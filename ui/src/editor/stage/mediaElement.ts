// The editor's video element, handed out by the preview stage: the timeline
// and the editor's keys play and pause it directly.
import type { Editor } from "../editor";

const elements = new WeakMap<Editor, HTMLVideoElement>();

export function setMediaElement(editor: Editor, video: HTMLVideoElement | null): void {
  if (video) elements.set(editor, video);
  else elements.delete(editor);
  editor.store.hooks.pauseMedia = () => elements.get(editor)?.pause();
}

export function mediaElementOf(editor: Editor): HTMLVideoElement | undefined {
  return elements.get(editor);
}

export function togglePlay(editor: Editor): void {
  const video = elements.get(editor);
  if (!video) return;
  if (video.paused) void video.play()?.catch(() => {});
  else video.pause();
}
