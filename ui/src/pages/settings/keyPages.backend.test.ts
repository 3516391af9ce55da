// The shell opens only the key pages of its own table; the settings module's
// list must be the same, or a key-page link would be refused.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { harness, haveHarness } from "../../../test/backend";
import { KEY_PROVIDERS } from "../../settings/settings";

describe.skipIf(!haveHarness)("key pages", () => {
  it("are the shell's table, in the same order", () => {
    const tables = JSON.parse(execFileSync(harness, ["--tables"], { encoding: "utf8" }));
    expect(KEY_PROVIDERS.map((p) => p.keyPage)).toEqual(tables.key_pages);
  });
});
