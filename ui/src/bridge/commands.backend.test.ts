// The interface's command list against the backend's own, read from the
// command harness (morvela-invoke --list): the same names both ways, each run
// the same way.
import { describe, expect, it } from "vitest";
import { harnessOutput, haveHarness } from "../../test/backend";
import { BACKEND_COMMANDS } from "../lib/commands";

interface Listed {
  mode: string;
  place: string;
}

function backendList(): Map<string, Listed> {
  const list = new Map<string, Listed>();
  for (const line of harnessOutput("--list").split("\n")) {
    if (!line) continue;
    const [name, mode, place] = line.split("\t");
    list.set(name, { mode, place });
  }
  return list;
}

describe.skipIf(!haveHarness)("the command list", () => {
  it("names every backend command, and only those, each with how it runs", () => {
    const backend = backendList();
    const ours = new Map(Object.entries(BACKEND_COMMANDS));
    expect(backend.size).toBeGreaterThan(0);
    const onlyInBackend = [...backend].filter(([name]) => !ours.has(name)).map(([name, l]) => `${name} (${l.place})`);
    const onlyInInterface = [...ours.keys()].filter((name) => !backend.has(name));
    const otherMode = [...backend]
      .filter(([name, l]) => ours.has(name) && ours.get(name) !== l.mode)
      .map(([name, l]) => `${name}: ${l.mode} at ${l.place}, ${ours.get(name)} here`);
    expect({ onlyInBackend, onlyInInterface, otherMode }).toEqual({
      onlyInBackend: [],
      onlyInInterface: [],
      otherMode: [],
    });
  });
});
