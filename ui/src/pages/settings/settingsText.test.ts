import { describe, expect, it } from "vitest";
import { CHAT_PROVIDERS } from "../../settings/settings";
import { activeSection, maskKey, modelNote } from "./settingsText";

describe("settings text", () => {
  it("masks a stored key", () => {
    const cases: [string, string][] = [
      ["abcdefghij", "••••••••••"],
      ["abcdefghijk", "abc••••••••hijk"],
      ["-bcdefghijk", "-bc••••••••hijk"], // separator at 0
      ["gsk_efghijklmn", "gsk_••••••••klmn"], // at 3
      ["sk-proj-abcdefgh", "sk-••••••••efgh"], // the first separator wins
      ["abcdef-ghijk", "abc••••••••hijk"], // at 6
      ["ab_cd-efghijk", "ab_••••••••hijk"],
    ];
    for (const [key, shown] of cases) expect(maskKey(key), key).toBe(shown);
  });

  it("notes a listed model, or a custom one", () => {
    const groq = CHAT_PROVIDERS[0].models;
    expect(modelNote(groq, "openai/gpt-oss-20b")).toBe("Faster and cheaper, a little less careful");
    expect(modelNote(groq, "my-own")).toBe("Custom model ID — sent to the provider as typed.");
  });

  it("tracks the section that passed the 80 px line, and the last one at the bottom", () => {
    const ids = ["a", "b", "c"];
    const box = { top: 100, scrollTop: 0, clientHeight: 500, scrollHeight: 2000 };
    expect(activeSection(ids, [100, 600, 1200], box)).toBe("a");
    expect(activeSection(ids, [-400, 180, 700], { ...box, scrollTop: 500 })).toBe("b");
    expect(activeSection(ids, [-400, 181, 700], { ...box, scrollTop: 500 })).toBe("a");
    expect(activeSection(ids, [-1400, -800, 400], { ...box, scrollTop: 1497 })).toBe("c");
    expect(activeSection(ids, [100, null, 1200], box)).toBe("a");
    expect(activeSection([], [], box)).toBeNull();
  });
});
