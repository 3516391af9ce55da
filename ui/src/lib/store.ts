// A long-lived piece of state outside the components (the projects, the open
// project, a batch run). The state object is replaced, never changed in place;
// listeners hear every change with the new and the previous state. No React
// here: stores are plain classes the tests drive directly, and components read
// them through `useStore` (lib/useStore.ts).

export type StoreListener<S> = (state: S, previous: S) => void;

/** What a view needs of a store: the current state and a way to hear changes. */
export interface ReadableStore<S> {
  readonly state: S;
  subscribe(listener: StoreListener<S>): () => void;
}

export class Store<S extends object> implements ReadableStore<S> {
  private current: S;
  private readonly listeners = new Set<StoreListener<S>>();

  constructor(initial: S) {
    this.current = initial;
  }

  get state(): S {
    return this.current;
  }

  /** The same as `state`, for callers that want a function. */
  getState = (): S => this.current;

  subscribe = (listener: StoreListener<S>): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /**
   * Writes the named keys over the state. A patch that changes no key (by
   * identity) leaves the state object as it was and tells nobody.
   */
  protected setState(patch: Partial<S>): void {
    const previous = this.current;
    let changed = false;
    for (const key of Object.keys(patch) as (keyof S)[]) {
      if (!Object.is(previous[key], patch[key])) {
        changed = true;
        break;
      }
    }
    if (!changed) return;
    this.replaceState({ ...previous, ...patch });
  }

  /** Puts a whole new state in place and tells the listeners (nothing when it is the same object). */
  protected replaceState(next: S): void {
    const previous = this.current;
    if (next === previous) return;
    this.current = next;
    for (const listener of [...this.listeners]) listener(next, previous);
  }
}

/** Equal when both hold the same keys with identical values: for selectors that build a small record. */
export function shallowEqual<T>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a) as (keyof T)[];
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && Object.is(a[k], b[k]));
}
