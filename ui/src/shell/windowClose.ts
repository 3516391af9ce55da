// Closing the window without losing anything: the shell hands the window's
// close request to the page, which first stops a running export or batch
// (after asking), then lets each open thing write or ask about what is not on
// disk yet, and only then lets the window go. The open editor and batch mode
// add their guards while they live.
import { messageOf } from "../lib/messageOf";
import type { ChooseFn } from "./ConfirmProvider";

export interface CloseGuard {
  /** An export or a batch is running, which closing would stop. */
  running?: () => boolean;
  /** Stops it; resolves once its unfinished output is gone. */
  stop?: () => Promise<void>;
  /** Writes what is not on disk yet, or asks about it; false keeps the window. */
  settle?: (choose: ChooseFn) => Promise<boolean>;
}

export const STOP_AND_CLOSE = "An export is running. Stop it and close?";

/** The guards of what is open now. */
export class CloseGuards {
  private readonly guards = new Set<CloseGuard>();

  /** Adds a guard; the function returned takes it away again. */
  add(guard: CloseGuard): () => void {
    this.guards.add(guard);
    return () => void this.guards.delete(guard);
  }

  list(): CloseGuard[] {
    return [...this.guards];
  }
}

/** The page's one set of guards. */
export const closeGuards = new CloseGuards();

/** Whether the window may close now: asks, stops and writes as needed. */
export async function decideClose(guards: readonly CloseGuard[], choose: ChooseFn): Promise<boolean> {
  const running = guards.filter((g) => g.running?.());
  if (running.length > 0) {
    const answer = await choose({
      title: STOP_AND_CLOSE,
      message: "The unfinished file is removed; everything already saved stays.",
      confirmLabel: "Stop and close",
      cancelLabel: "Keep running",
      variant: "danger",
    });
    if (answer !== "confirm") return false;
    await Promise.all(running.map((g) => g.stop?.()));
  }
  for (const guard of guards) {
    if (guard.settle && !(await guard.settle(choose))) return false;
  }
  return true;
}

/** The shell's side of a close request, as the running app reaches it. */
export interface WindowCloseBridge {
  listen: (handler: (request: number) => void) => Promise<() => void>;
  acknowledge: (request: number) => Promise<unknown>;
  answer: (request: number, close: boolean) => Promise<unknown>;
}

export interface CloseRequestOptions {
  guards: () => readonly CloseGuard[];
  choose: ChooseFn;
  /** Something went wrong while getting ready to close: the window stays and this says why. */
  failed: (message: string) => void;
}

/**
 * Answers the window's close requests: each is acknowledged at once (the shell
 * closes the window by itself when a page does not), then decided; a request
 * that comes while one is being decided is only acknowledged.
 */
export function answerCloseRequests(bridge: WindowCloseBridge, options: CloseRequestOptions): () => void {
  let deciding = false;
  let ended = false;
  let unlisten: (() => void) | null = null;
  const onRequest = async (request: number) => {
    bridge.acknowledge(request).catch(() => {});
    if (deciding) return;
    deciding = true;
    let close = false;
    try {
      close = await decideClose(options.guards(), options.choose);
    } catch (e) {
      options.failed(`Could not get ready to close: ${messageOf(e)}`);
    } finally {
      deciding = false;
    }
    await bridge.answer(request, close).catch(() => {});
  };
  bridge
    .listen((request) => void onRequest(request))
    .then(
      (end) => {
        if (ended) end();
        else unlisten = end;
      },
      () => {},
    );
  return () => {
    ended = true;
    unlisten?.();
  };
}
