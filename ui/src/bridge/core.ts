// The page's one channel to the native side: commands as POST requests on the
// application's private scheme, events pushed by the shell into a dispatch
// function defined here.

import type { AnswerOf, CallRest, CommandName, EventName, PayloadOf } from "../lib/commands";

const IPC_BASE = "morvela://app/ipc/";

/** Named arguments, or a raw byte body (always a Uint8Array: a Blob or
 *  FormData body crashes WebKitGTK's network process). */
export type InvokeArgs = Record<string, unknown> | Uint8Array;

export interface InvokeOptions {
  /** Request headers sent with a raw body ("x-job", "x-enc", "path", ...). */
  headers?: Record<string, string>;
  /** The named arguments already written as JSON (a long document written in slices); sent in their place. */
  json?: string;
}

/**
 * Calls a backend command or a shell facility by its name in the command
 * list. Resolves with its JSON result (null for commands without one);
 * rejects with the backend's message text, unchanged.
 */
export async function invoke<K extends CommandName>(cmd: K, ...rest: CallRest<K>): Promise<AnswerOf<K>> {
  const [args = {}, options] = rest as [InvokeArgs?, InvokeOptions?];
  // ArrayBuffer.isView holds across realms, where instanceof may not.
  const raw = ArrayBuffer.isView(args);
  const headers: Record<string, string> = { ...(options?.headers ?? {}) };
  headers["Content-Type"] = raw ? "application/octet-stream" : "application/json";
  let response: Response;
  try {
    response = await fetch(IPC_BASE + encodeURIComponent(cmd), {
      method: "POST",
      headers,
      body: raw ? (args as Uint8Array) : (options?.json ?? JSON.stringify(args)),
    });
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
  const text = await response.text();
  let value: unknown = null;
  if (text) {
    try {
      value = JSON.parse(text);
    } catch {
      value = text;
    }
  }
  if (!response.ok) throw typeof value === "string" ? value : JSON.stringify(value);
  return value as AnswerOf<K>;
}

export interface BackendEvent<T> {
  event: EventName;
  id: number;
  payload: T;
}
export type EventHandler<T> = (event: BackendEvent<T>) => void;
export type UnlistenFn = () => void;

interface Subscription {
  event: EventName;
  handler: EventHandler<unknown>;
  nativeId: number | null;
}

const subscriptions = new Map<number, Subscription>();
let nextLocalId = 1;

declare global {
  interface Window {
    /** Called by the native shell with a batch of [event name, payload] pairs. */
    __morvelaDispatch?: (batch: [string, unknown][]) => void;
    /** Set by the shell before the page's scripts run. */
    __MORVELA__?: { mediaBase?: string; automation?: boolean };
  }
}

function dispatch(batch: [string, unknown][]): void {
  for (const [event, payload] of batch) {
    // A handler may end its own or another subscription while it runs.
    for (const [id, sub] of [...subscriptions]) {
      if (sub.event !== event || !subscriptions.has(id)) continue;
      try {
        sub.handler({ event: sub.event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
}

if (typeof window !== "undefined") window.__morvelaDispatch = dispatch;

/**
 * Subscribes to a backend event. Resolves with the function that ends the
 * subscription (locally, and tells the shell to stop forwarding).
 */
export async function listen<E extends EventName>(event: E, handler: EventHandler<PayloadOf<E>>): Promise<UnlistenFn> {
  const localId = nextLocalId++;
  // Registered before the shell starts forwarding, so no early event is lost.
  const sub: Subscription = { event, handler: handler as EventHandler<unknown>, nativeId: null };
  subscriptions.set(localId, sub);
  try {
    sub.nativeId = await invoke("plugin:event|listen", { event });
  } catch (e) {
    subscriptions.delete(localId);
    throw e;
  }
  return () => {
    if (!subscriptions.delete(localId)) return;
    invoke("plugin:event|unlisten", { event, eventId: sub.nativeId }).catch(() => {});
  };
}
