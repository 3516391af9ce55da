/** The text to show for a failure: a backend message as it came, an error's message, anything else as a string. */
export function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

/**
 * A failure as a person reads it: the lead-in naming what was being done, a
 * colon and the message. A message that opens with that lead-in already, or
 * with another that says the same (`sameAs`: texts it begins with, or
 * patterns), is shown alone, so nothing is said twice.
 */
export function failureText(leadIn: string, error: unknown, sameAs: readonly (string | RegExp)[] = []): string {
  const message = messageOf(error);
  const said = [leadIn, ...sameAs].some((p) => (typeof p === "string" ? message.startsWith(p) : p.test(message)));
  return said ? message : `${leadIn}: ${message}`;
}
