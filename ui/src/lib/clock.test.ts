import { describe, expect, it } from "vitest";
import { durationClock, minutesClock } from "./clock";

describe("m:ss times", () => {
  // Where the two rules part: a place in the media counts a second once it has
  // begun and keeps counting minutes; a length rounds and shows hours.
  it.each([
    [0, "0:00", "0:00"],
    [59.4, "0:59", "0:59"],
    [59.6, "0:59", "1:00"],
    [125, "2:05", "2:05"],
    [3599.6, "59:59", "1:00:00"],
    [3725.2, "62:05", "1:02:05"],
    [-3, "0:00", "0:00"],
  ])("%s s is %s in the media and runs %s", (seconds, place, length) => {
    expect(minutesClock(seconds)).toBe(place);
    expect(durationClock(seconds)).toBe(length);
  });

  it("reads a length that is not a number as 0:00", () => {
    expect(durationClock(NaN)).toBe("0:00");
    expect(durationClock(Infinity)).toBe("0:00");
  });
});
