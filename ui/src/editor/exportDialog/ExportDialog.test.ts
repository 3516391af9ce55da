import { formatElapsed, timeLine } from "./ExportDialog";

it.each([
  [75_000, "1m 15s"],
  [59_600, "1m 00s"],
  [9_000, "9s"],
  [400, "0s"],
  [-2_000, "0s"],
  [3_725_000, "62m 05s"],
])("formatElapsed(%i) is %s", (ms, text) => expect(formatElapsed(ms)).toBe(text));

it.each([
  [30_000, 2, "30s elapsed"],
  [30_000, 3, "30s elapsed · about 16m 10s left"],
  [30_000, 50, "30s elapsed · about 30s left"],
  [30_000, 100, "30s elapsed"],
])("after %i ms at %i %% the line reads %s", (ms, progress, text) => expect(timeLine(ms, progress)).toBe(text));
