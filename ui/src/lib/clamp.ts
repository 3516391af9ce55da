/** `value` held inside [lo, hi]; NaN gives `lo`, so a bad number never passes through. */
export function clamp(value: number, lo: number, hi: number): number {
  if (Number.isNaN(value)) return lo;
  return value < lo ? lo : value > hi ? hi : value;
}
