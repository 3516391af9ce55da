// JSON text of a large value written in slices, with the page given back
// between them: a two-hour project's words are megabytes of JSON, and one
// JSON.stringify of them holds the main thread for as long as it takes.
//
// A slice ends when it has held the thread for its time budget, not after a
// fixed count of elements: each pause waits behind whatever else the page has
// queued (a frame to draw, timers), so a slow page should pay for as few of
// them as the budget allows, and a small document is written in one go.

/** How long one slice may hold the page, in milliseconds. */
export const SLICE_BUDGET_MS = 8;
/** Array elements written between two looks at the clock. */
const RUN = 100;
/** How deep objects are walked for long arrays; deeper values are written whole. */
const DEPTH = 3;

/** Resolves in a later task (a message, not a timer, so no clamping to 4 ms). */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" &&
  value !== null &&
  !Array.isArray(value) &&
  typeof (value as { toJSON?: unknown }).toJSON !== "function";

export interface SliceOptions {
  /** Gives the page back; the next slice starts when it resolves. */
  pause?: () => Promise<void>;
  /** The clock the budget is counted on, in milliseconds. */
  now?: () => number;
}

/**
 * The same text as `JSON.stringify(value)` for a plain object, arrays and JSON
 * values, with a pause whenever a slice has used its time budget.
 */
export async function jsonInSlices(
  value: Record<string, unknown> | unknown[],
  { pause = nextTask, now = () => performance.now() }: SliceOptions = {},
): Promise<string> {
  const parts: string[] = [];
  let sliceStart = now();
  const breathe = async (): Promise<void> => {
    if (now() - sliceStart < SLICE_BUDGET_MS) return;
    await pause();
    sliceStart = now();
  };
  const write = async (v: unknown, depth: number): Promise<void> => {
    if (Array.isArray(v) && v.length > RUN) {
      parts.push("[");
      for (let i = 0; i < v.length; i += RUN) {
        const text = JSON.stringify(v.slice(i, i + RUN));
        parts.push(i > 0 ? "," : "", text.slice(1, -1));
        await breathe();
      }
      parts.push("]");
    } else if (depth < DEPTH && (Array.isArray(v) || isPlainObject(v))) {
      if (Array.isArray(v)) {
        parts.push("[");
        for (let i = 0; i < v.length; i++) {
          if (i > 0) parts.push(",");
          const item = v[i];
          // As JSON.stringify does: what has no JSON form is null in an array.
          if (item === undefined || typeof item === "function" || typeof item === "symbol") parts.push("null");
          else await write(item, depth + 1);
        }
        parts.push("]");
      } else {
        parts.push("{");
        let first = true;
        for (const key of Object.keys(v)) {
          const item = v[key];
          // ... and is left out of an object.
          if (item === undefined || typeof item === "function" || typeof item === "symbol") continue;
          parts.push(first ? "" : ",", JSON.stringify(key), ":");
          first = false;
          await write(item, depth + 1);
        }
        parts.push("}");
      }
    } else {
      parts.push(JSON.stringify(v));
      await breathe();
    }
  };
  await write(value, 0);
  return parts.join("");
}
