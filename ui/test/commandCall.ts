// Command calls over untyped stand-ins, for tests that fake the backend.
import type { CommandCall } from "../src/lib/commands";

/** A command call answered by `answer` (a value or a promise); a throw or rejection rejects the call. */
export function fakeCall(answer: (name: string, args: Record<string, unknown>) => unknown): CommandCall {
  const call = async (name: string, args?: unknown) => answer(name, (args ?? {}) as Record<string, unknown>);
  return call as CommandCall;
}
