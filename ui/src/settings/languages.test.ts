import { describe, expect, it } from "vitest";
import { languageLabel, languageName, languageOptions, translationTargets } from "./languages";

describe("language table", () => {
  it("holds auto and 100 languages, auto first, values unique", () => {
    expect(languageOptions).toHaveLength(101);
    expect(languageOptions[0]).toEqual({ value: "auto", label: "🌐 Auto Detect", name: "Auto detect" });
    expect(new Set(languageOptions.map((o) => o.value)).size).toBe(101);
    for (const o of languageOptions) expect(o.value).toMatch(/^(auto|[a-z]{2}|yue|haw)$/);
  });

  it("keeps the table's order and exact labels", () => {
    const at = (n: number) => languageOptions[n - 1];
    expect(at(2).value).toBe("hi");
    expect(at(34)).toEqual({ value: "en", label: "🇬🇧 English", name: "English" });
    expect(at(99).label).toBe("\u{1F3F4}\u{E0067}\u{E0062}\u{E0077}\u{E006C}\u{E0073}\u{E007F} Welsh (Cymraeg)");
    expect(at(101).value).toBe("yo");
    expect(languageOptions.filter((o) => o.label.startsWith("🇮🇳"))).toHaveLength(10);
  });

  it.each([
    ["auto", "Auto detect"],
    ["fa", "Persian"],
    ["tl", "Tagalog"],
    ["my", "Burmese"],
    ["mi", "Maori"],
    ["yue", "Cantonese"],
    ["xx", "xx"],
    ["", ""],
  ])("languageName(%j) is %j", (code, name) => {
    expect(languageName(code)).toBe(name);
  });

  it("labels known codes and shows an unknown code raw", () => {
    expect(languageLabel("haw")).toBe("🇺🇸 Hawaiian (ʻŌlelo Hawaiʻi)");
    expect(languageLabel("zz")).toBe("zz");
  });

  it("never offers auto or the spoken language as a translation target", () => {
    const targets = translationTargets("de").map((o) => o.value);
    expect(targets).not.toContain("auto");
    expect(targets).not.toContain("de");
    expect(targets).toHaveLength(99);
    expect(translationTargets("auto")).toHaveLength(100);
  });
});
