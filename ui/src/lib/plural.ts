/**
 * The count and its noun, "1 line" or "3 lines". `many` defaults to `one` with
 * an "s"; pass it for the words that change more ("match"/"matches") or for a
 * phrase whose verb follows the count ("file is"/"files are").
 */
export function plural(n: number, one: string, many = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}
