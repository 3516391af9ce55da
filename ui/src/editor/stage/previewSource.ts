// What the preview's video element plays: the media file itself, or the file
// the backend serves in its place (a seekable copy of a recording that has no
// seek index; an SDR proxy of an HDR clip, tone-mapped as the export does it;
// a copy of a full-range clip the window would show with too much contrast).
// The original plays until the other is ready, and a file that needs two (a
// recording without an index that is also HDR) plays the seekable one while
// the other is made; each switch keeps the playhead and the play state. When
// nothing can be made, what plays goes on playing and a toast says what the
// preview lacks. A stage that leaves (another file, the project closed, the
// batch's player gone) lets go of the work it waited for, which the backend
// stops when nobody else waits for it.
import { useEffect, useState } from "react";
import type { CommandCall, PreviewKind, PreviewSource } from "../../lib/commands";
import type { StageController } from "./stageController";

export type { PreviewSource };

/** How the stage asks for the file to play, lets go of it, and tells the user what it could not make. */
export interface PreviewPort {
  prepare(path: string, request: string, kind?: PreviewKind): Promise<PreviewSource>;
  cancel(request: string): void;
  warn(message: string): void;
}

/** The port over the backend's commands and the toasts. */
export function previewPort(services: {
  call: CommandCall;
  toast: { warning: (message: string) => unknown };
}): PreviewPort {
  return {
    prepare: (path, request, kind) => services.call("prepare_preview", { path, request, kind: kind ?? null }),
    cancel: (request) => void services.call("cancel_preview", { request }).catch(() => {}),
    warn: (message) => void services.toast.warning(message),
  };
}

// Names for the stages' waits, unique within this page's life.
const PAGE = Math.random().toString(36).slice(2, 10);
let asked = 0;
function requestName(): string {
  asked += 1;
  return `preview-${PAGE}-${asked}`;
}

/** What the preview lacks while it plays a file as it is, by why it needed another. */
const LACKS: Record<PreviewKind, string> = {
  seek: "Seeking is approximate in this recording",
  hdr: "The preview shows this HDR clip without its tone mapping",
  gamut: "The preview shows this BT.2020 clip with paler colours than its export",
  range: "The preview shows this full-range clip with more contrast than its export",
};

/** The toast for a file the preview plays as it is although it needed another: what it is and why, one line. */
export function previewProblem(source: PreviewSource): string | null {
  if (source.path || !source.error || !source.kind) return null;
  const why = source.error.split("\n")[0].trim().replace(/\.$/, "");
  return `${LACKS[source.kind]}: ${why}.`;
}

/** The path the video element plays for `path`: the original until a served file is ready. */
export function useServedPath(
  controller: StageController,
  path: string | undefined,
  preview: PreviewPort | undefined,
): string | undefined {
  const [served, setServed] = useState<{ of: string; path: string } | null>(null);
  useEffect(() => {
    if (!path || !preview) return;
    let live = true;
    let waiting = false;
    const request = requestName();
    const ask = (kind?: PreviewKind) => {
      waiting = true;
      preview.prepare(path, request, kind).then(
        (source) => {
          waiting = false;
          if (!live) return;
          if (source.path) {
            controller.holdPlace();
            setServed({ of: path, path: source.path });
          } else {
            const problem = previewProblem(source);
            if (problem) preview.warn(problem);
          }
          if (source.next) ask(source.next);
        },
        () => {
          waiting = false;
        },
      );
    };
    ask();
    return () => {
      live = false;
      if (waiting) preview.cancel(request);
    };
  }, [controller, path, preview]);
  return served && served.of === path ? served.path : path;
}
