// A plain object that views watch through `useSyncExternalStore` when its
// state is not one replaced record: a counter that moves on every change,
// and listeners told of each. No React here.

export class Versioned {
  private readonly listeners = new Set<() => void>();
  private version = 0;

  /** For views: a number that changes whenever `changed` is called. */
  getVersion = (): number => this.version;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Moves the counter and tells every listener (one that unsubscribes meanwhile is still told this once). */
  protected changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}
