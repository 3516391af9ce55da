// The editor's one way to play and pause the media: the preview stage, while
// it is mounted, registers the port over its video element; the keys, the
// palette, the timeline and the flows go through the slot. Without a port the
// play action is disabled, so nothing that offers to play is silently dead.

/** What the editor may ask of the media element it does not own. */
export interface MediaPort {
  /** Plays when paused, else pauses. */
  toggle(): void;
  pause(): void;
  /** Where the picture is now: while it plays, ahead of the last time update the editor heard. */
  time?(): number | null;
}

export class MediaSlot {
  private port: MediaPort | null = null;

  /**
   * Makes `port` the one the editor uses; gives the function that takes it
   * back out. Taking out a port that was since replaced leaves the newer one.
   */
  register(port: MediaPort): () => void {
    this.port = port;
    return () => {
      if (this.port === port) this.port = null;
    };
  }

  get registered(): boolean {
    return this.port !== null;
  }

  /** Plays or pauses; false when no port is registered. */
  toggle(): boolean {
    if (!this.port) return false;
    this.port.toggle();
    return true;
  }

  /** Pauses the media if a port is registered (nothing plays without one). */
  pause(): void {
    this.port?.pause();
  }

  /** The picture's time, or null without a port that knows it. */
  time(): number | null {
    return this.port?.time?.() ?? null;
  }
}
