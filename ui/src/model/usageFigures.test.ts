import { describe, expect, it } from "vitest";
import { usageFrom } from "./usageFigures";

describe("usage figures", () => {
  it("treats missing usage figures as 0", () => {
    const u = usageFrom({ today_minutes_transcribed: 2.5, active_days: "x" });
    expect(u.today_minutes_transcribed).toBe(2.5);
    expect(u.active_days).toBe(0);
    expect(usageFrom(null).month_videos_exported).toBe(0);
  });
});
