// Files dropped on the window, as the shell reports them.
import { useEffect, useState } from "react";

import type { DropPosition } from "../lib/commands";
import { useLatest } from "../lib/useLatest";
import { listen, type UnlistenFn } from "./core";

export type { DropPosition } from "../lib/commands";

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: DropPosition }
  | { type: "over"; position: DropPosition }
  | { type: "drop"; paths: string[]; position: DropPosition }
  | { type: "leave" };

const EVENTS = {
  enter: "morvela://drag-enter",
  over: "morvela://drag-over",
  drop: "morvela://drag-drop",
  leave: "morvela://drag-leave",
} as const;

/** Subscribes to the four drag events; resolves with one function ending all four. */
export async function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  const ends: UnlistenFn[] = [];
  const endAll = () => ends.splice(0).forEach((end) => end());
  try {
    for (const type of Object.keys(EVENTS) as (keyof typeof EVENTS)[]) {
      ends.push(
        await listen(EVENTS[type], (e) => {
          handler({ ...(e.payload ?? {}), type } as DragDropEvent);
        }),
      );
    }
  } catch (e) {
    endAll();
    throw e;
  }
  return endAll;
}

/**
 * Drop support for a view: while `enabled`, reports whether files are being
 * dragged over the window and hands the paths of a drop (at least one) to the
 * latest `onDrop`.
 */
export function useFileDrop(enabled: boolean, onDrop: (paths: string[]) => void): boolean {
  const [dragging, setDragging] = useState(false);
  const latest = useLatest(onDrop);

  useEffect(() => {
    if (!enabled) {
      setDragging(false);
      return;
    }
    let active = true;
    let end: UnlistenFn | null = null;
    onDragDropEvent((event) => {
      if (!active) return;
      if (event.type === "enter" || event.type === "over") setDragging(true);
      else if (event.type === "leave") setDragging(false);
      else if (event.type === "drop") {
        setDragging(false);
        if (event.paths && event.paths.length > 0) latest.current(event.paths);
      }
    }).then(
      (unlisten) => {
        // The view went away while subscribing: end it at once.
        if (active) end = unlisten;
        else unlisten();
      },
      () => {
        // Dropping simply does nothing.
      },
    );
    return () => {
      active = false;
      setDragging(false);
      end?.();
    };
  }, [enabled, latest]);

  return enabled && dragging;
}
