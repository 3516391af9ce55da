import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { importCircles, importsOf, layerViolations, readSourceTree } from "./layers";

describe("interface layers", () => {
  it("hold in the interface's sources", () => {
    const tree = readSourceTree(fileURLToPath(new URL("../src", import.meta.url)));
    expect(tree.has("engine/painter.ts")).toBe(true);
    expect(layerViolations(tree)).toEqual([]);
    expect(importCircles(tree)).toEqual([]);
  });

  it("find circles of imports, type imports included, and leave tests out", () => {
    const tree = new Map(
      Object.entries({
        "shell/routes.ts": 'import { Home } from "../pages/Home";\nexport type Props = {};',
        "pages/Home.tsx": 'import type { Props } from "../shell/routes";\nexport const Home = 1;',
        "editor/a.ts": 'import { b } from "./b";\nexport const a = 1;',
        "editor/b.ts": 'import { c } from "./c";\nexport const b = 1;',
        "editor/c.ts": 'import type { a } from "./a";\nexport const c = 1;',
        "editor/lower.ts": "export type Shared = 1;",
        "editor/upper.ts": 'import type { Shared } from "./lower";\nexport {};',
        "editor/upper.test.ts": 'import "./upper";\nimport "./upper.test";',
      }),
    );
    expect(importCircles(tree)).toEqual(["editor/a.ts -> editor/b.ts -> editor/c.ts -> editor/a.ts", "pages/Home.tsx -> shell/routes.ts -> pages/Home.tsx"]);
  });

  it("catch React, the bridge, the shell and screens reached directly or through another module", () => {
    const tree = new Map(
      Object.entries({
        "engine/a.ts": 'import { b } from "./b";\nexport const a = b;',
        "engine/b.ts": 'import { clamp } from "../lib/clamp";\nimport { useX } from "../lib/useX";\nexport const b = 1;',
        "lib/clamp.ts": "export const clamp = 1;",
        "lib/useX.ts": 'import { useState } from "react";\nexport const useX = useState;',
        "model/fine.ts": 'import type { CommandCall } from "../bridge/commands";\n// import { invoke } from "../bridge";\nexport {};',
        "model/call.ts": 'import { invoke } from "../bridge";\nexport {};',
        "style/screen.ts": 'import {\n  type Thing,\n} from "../editor/thing";\nexport {};',
        "subtitles/sheet.ts": 'import "./look.css";\nexport {};',
        "export/lazy.ts": 'export async function f() { return import("../shell/AppRoot"); }',
        "export/cycle.ts": 'export { x } from "./cycle2";',
        "export/cycle2.ts": 'export { x } from "./cycle";',
        "engine/a.test.ts": 'import { render } from "@testing-library/react";',
        "bridge/index.ts": "export const invoke = 1;",
        "bridge/commands.ts": "export type CommandCall = () => void;",
        "editor/thing.ts": "export type Thing = 1;",
        "shell/AppRoot.tsx": "export {};",
        "shell/Panel.tsx": 'import { invoke, convertFileSrc } from "../bridge";\nexport {};',
        "shell/Fine.tsx": 'import { convertFileSrc } from "../bridge";\nexport {};',
      }),
    );
    expect(layerViolations(tree)).toEqual([
      'engine/a.ts: reaches engine/a.ts -> engine/b.ts -> lib/useX.ts -> "react"',
      'engine/b.ts: reaches engine/b.ts -> lib/useX.ts -> "react"',
      "export/lazy.ts: reaches export/lazy.ts -> shell/AppRoot.tsx",
      "model/call.ts: reaches model/call.ts -> bridge/index.ts",
      "shell/Panel.tsx: a component calls the bridge's invoke",
      "style/screen.ts: reaches style/screen.ts -> editor/thing.ts",
      "subtitles/sheet.ts: reaches subtitles/sheet.ts -> subtitles/look.css (not a script module)",
    ]);
  });

  it("read type-only and re-export lines", () => {
    expect(importsOf('import type { A } from "./a";\nimport { type B, type C } from "./b";\nimport D, { type E } from "./d";\nexport * from "./f";')).toEqual([
      { spec: "./a", typeOnly: true, names: ["A"] },
      { spec: "./b", typeOnly: true, names: ["B", "C"] },
      { spec: "./d", typeOnly: false, names: ["E"] },
      { spec: "./f", typeOnly: false, names: [] },
    ]);
  });
});
