// The interface's copies of the backend's tables against the backend's own,
// read from the command harness (morvela-invoke --tables).
import { describe, expect, it } from "vitest";
import { harnessOutput, haveHarness } from "../../test/backend";
import { languageOptions } from "./languages";
import { KEY_NAMES, LOCAL_WHISPER_MODELS } from "./settings";

interface Tables {
  api_key_names: string[];
  whisper_models: { name: string; display_name: string; size_mb: number }[];
  language_names: { code: string; name: string }[];
}

describe.skipIf(!haveHarness)("the tables shared with the backend", () => {
  const tables = haveHarness ? (JSON.parse(harnessOutput("--tables")) as Tables) : null;

  it("name the same credential-store entries", () => {
    expect(Object.values(KEY_NAMES).sort()).toEqual([...tables!.api_key_names].sort());
  });

  it("offer the backend's speech models in its order, each labelled by its display name", () => {
    expect(LOCAL_WHISPER_MODELS.map((m) => m.value)).toEqual(tables!.whisper_models.map((m) => m.name));
    for (const [i, m] of tables!.whisper_models.entries()) {
      expect(m.display_name.startsWith(`${LOCAL_WHISPER_MODELS[i].label} (`), m.display_name).toBe(true);
    }
  });

  it("give every language the name the backend's prompts use, both ways", () => {
    const ours = Object.fromEntries(languageOptions.filter((o) => o.value !== "auto").map((o) => [o.value, o.name]));
    const theirs = Object.fromEntries(tables!.language_names.map((l) => [l.code, l.name]));
    expect(ours).toEqual(theirs);
  });
});
