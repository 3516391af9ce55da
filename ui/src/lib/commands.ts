/** Calls a backend command; rejects with the backend's message. Stores and clients take one, so tests can pass a fake or the real backend. */
export type CommandCall = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
