/** The text to show for a failure: a backend message as it came, an error's message, anything else as a string. */
export function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}
