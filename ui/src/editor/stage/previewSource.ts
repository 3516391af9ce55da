// What the preview's video element plays: the media file itself, or the file
// the backend serves in its place (a seekable copy of a recording that has no
// seek index; an SDR proxy of an HDR clip, tone-mapped as the export does it). The original plays until the other is ready; the switch keeps
// the playhead and the play state. When nothing can be made, the original
// goes on playing and a toast says what the preview lacks.
import { useEffect, useState } from "react";
import type { CommandCall, PreviewSource } from "../../lib/commands";
import type { StageController } from "./stageController";

export type { PreviewSource };

/** How the stage asks for the file to play and tells the user what it could not make. */
export interface PreviewPort {
  prepare(path: string): Promise<PreviewSource>;
  warn(message: string): void;
}

/** The port over the backend's command and the toasts. */
export function previewPort(services: {
  call: CommandCall;
  toast: { warning: (message: string) => unknown };
}): PreviewPort {
  return {
    prepare: (path) => services.call("prepare_preview", { path }),
    warn: (message) => void services.toast.warning(message),
  };
}

/** The toast for a file the preview plays as it is although it needed another. */
export function previewProblem(source: PreviewSource): string | null {
  if (source.path || !source.error) return null;
  if (source.kind === "colour") return `The preview shows this HDR clip without its tone mapping: ${source.error}`;
  return `Seeking is approximate in this recording: ${source.error}`;
}

/** The path the video element plays for `path`: the original until the served file is ready. */
export function useServedPath(
  controller: StageController,
  path: string | undefined,
  preview: PreviewPort | undefined,
): string | undefined {
  const [served, setServed] = useState<{ of: string; path: string } | null>(null);
  useEffect(() => {
    if (!path || !preview) return;
    let live = true;
    preview.prepare(path).then(
      (source) => {
        if (!live) return;
        if (source.path) {
          controller.holdPlace();
          setServed({ of: path, path: source.path });
          return;
        }
        const problem = previewProblem(source);
        if (problem) preview.warn(problem);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [controller, path, preview]);
  return served && served.of === path ? served.path : path;
}
