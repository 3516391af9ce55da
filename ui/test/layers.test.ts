import { posix } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  floorViolations,
  importCircles,
  importsOf,
  layerViolations,
  reactReached,
  readSourceTree,
  UPWARD_ALLOWED,
} from "./layers";

const sources = () => readSourceTree(fileURLToPath(new URL("../src", import.meta.url)));

describe("interface layers", () => {
  it("hold in the interface's sources", () => {
    const tree = sources();
    expect(tree.has("engine/painter.ts")).toBe(true);
    expect(layerViolations(tree)).toEqual([]);
    expect(importCircles(tree)).toEqual([]);
    expect(floorViolations(tree)).toEqual([]);
    expect(UPWARD_ALLOWED.length).toBeLessThanOrEqual(2);
  });

  it("let imports run only down the floors, save the shared names allowed up", () => {
    const floors = [["."], ["app"], ["editor"], ["pages", "shell/services"], ["shell"], ["lib"]];
    const tree = new Map(
      Object.entries({
        "main.tsx": 'import { App } from "./app/App";\nimport "./styles/global.css";',
        "app/App.tsx":
          'import { Editor } from "../editor/Editor";\nimport { Home } from "../pages/Home";\nimport { f } from "./f";\nexport {};',
        "app/f.ts": "export const f = 1;",
        "app/App.test.tsx": 'import "../../test/fakes";\nimport "../main";',
        "editor/Editor.tsx": 'import { f } from "../app/f";\nimport { toast } from "../shell/toast";\nexport {};',
        "editor/handle.ts":
          'import type { Handle } from "../app/f";\nimport { g, type Other } from "../app/f";\nexport {};',
        "pages/Home.tsx":
          'import { run } from "../shell/services/run";\nimport { toast } from "../shell/toast";\nexport {};',
        "shell/toast.ts":
          'import { clamp } from "../lib/clamp";\nimport type { Editor } from "../editor/Editor";\nexport {};',
        "shell/services/run.ts": 'import { toast } from "../toast";\nexport {};',
        "lib/clamp.ts": "export const clamp = 1;",
        "stray/x.ts": 'import { clamp } from "../lib/clamp";\nexport {};',
      }),
    );
    const allowed = [
      { from: "editor/handle.ts", to: "app/f.ts", names: ["Handle"], why: "shared" },
      { from: "shell/toast.ts", to: "lib/clamp.ts", names: ["clamp"], why: "not up at all" },
    ];
    expect(floorViolations(tree, floors, allowed)).toEqual([
      "UPWARD_ALLOWED: shell/toast.ts -> lib/clamp.ts is used no more",
      "editor/Editor.tsx -> app/f.ts (f): editor/ (floor 3) reaches up to app/ (floor 4)",
      "editor/handle.ts -> app/f.ts (g, Other): editor/ (floor 3) reaches up to app/ (floor 4)",
      "pages/Home.tsx -> shell/services/run.ts (run): pages/ and shell/services/ share floor 2",
      "shell/toast.ts -> editor/Editor.tsx (Editor): shell/ (floor 1) reaches up to editor/ (floor 3)",
      "stray/x.ts: its folder stands on no floor",
    ]);
    expect(floorViolations(tree, floors, [...allowed, allowed[0], allowed[0]])).toContain(
      "UPWARD_ALLOWED holds 4 imports; at most two shared names may run up",
    );
  });

  it("keep the editor's inner order: where it is put together, its subfolders, its state", () => {
    const floors = [
      ["app"],
      ["editor/editor.ts", "editor/View.tsx", "editor/gone.ts"],
      ["editor/panels"],
      ["editor/flows", "editor/edits"],
      ["editor"],
      ["lib"],
    ];
    const tree = new Map(
      Object.entries({
        "app/App.tsx": 'import { View } from "../editor/View";\nexport {};',
        "editor/editor.ts":
          'import { run } from "./flows/run";\nimport { undo } from "./edits/undo";\nimport { s } from "./state";\nexport {};',
        "editor/View.tsx": 'import { make } from "./editor";\nimport { Panel } from "./panels/Panel";\nexport {};',
        "editor/panels/Panel.tsx":
          'import { s } from "../state";\nimport type { Editor } from "../types";\nimport { View } from "../View";\nexport {};',
        "editor/panels/text.ts": "export const t = 1;",
        "editor/flows/run.ts":
          'import { s } from "../state";\nimport { undo } from "../edits/undo";\nimport { t } from "../panels/text";\nexport {};',
        "editor/edits/undo.ts": 'import type { Editor } from "../types";\nexport const undo = 1;',
        "editor/state.ts":
          'import { clamp } from "../lib/clamp";\nimport { run } from "./flows/run";\nexport const s = 1;',
        "editor/types.ts": 'import type { Undo } from "./edits/undo";\nexport type Editor = 1;',
        "lib/clamp.ts": "export const clamp = 1;",
      }),
    );
    expect(floorViolations(tree, floors, [])).toEqual([
      "FLOORS: editor/gone.ts is no module of the sources",
      "editor/flows/run.ts -> editor/edits/undo.ts (undo): editor/flows/ and editor/edits/ share floor 2",
      "editor/flows/run.ts -> editor/panels/text.ts (t): editor/flows/ (floor 2) reaches up to editor/panels/ (floor 3)",
      "editor/panels/Panel.tsx -> editor/View.tsx (View): editor/panels/ (floor 3) reaches up to editor/View.tsx (floor 4)",
      "editor/state.ts -> editor/flows/run.ts (run): editor/ (floor 1) reaches up to editor/flows/ (floor 2)",
      "editor/types.ts -> editor/edits/undo.ts (Undo): editor/ (floor 1) reaches up to editor/edits/ (floor 2)",
    ]);
  });

  // Imports that ran against the editor's order once, and the like: each must fail on the real table.
  it.each([
    ["editor/editorState.ts", "./bars/steps", "the state under the bars"],
    ["editor/types.ts", "./flows/save", "the types under the flows"],
    ["editor/types.ts", "./edits/UndoHistory", "the types under the edits"],
    ["editor/flows/save.ts", "../bars/steps", "a flow under the bars"],
    ["editor/flows/transcribe.ts", "../panels/mediaText", "a flow under the panels"],
    ["editor/flows/runs.ts", "../edits/editCommands", "the flows beside the edits"],
    ["editor/panels/MediaPanel.tsx", "../editor", "a panel under where the editor is made"],
    ["editor/stage/StageConnector.tsx", "../timeline/TimelineConnector", "the stage under the timeline"],
  ])("fail %s importing %s (%s) on the editor's floors", (file, spec, _why) => {
    const tree = sources();
    expect(tree.has(file)).toBe(true);
    tree.set(file, `import { x } from "${spec}";\n${tree.get(file)}`);
    const target = posix.normalize(posix.join(posix.dirname(file), spec));
    const found = floorViolations(tree).filter((p) => p.startsWith(`${file} -> ${target}.ts`));
    expect(found).toHaveLength(1);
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
    expect(importCircles(tree)).toEqual([
      "editor/a.ts -> editor/b.ts -> editor/c.ts -> editor/a.ts",
      "pages/Home.tsx -> shell/routes.ts -> pages/Home.tsx",
    ]);
  });

  it("catch React, the bridge, the shell and screens reached directly or through another module", () => {
    const tree = new Map(
      Object.entries({
        "engine/a.ts": 'import { b } from "./b";\nexport const a = b;',
        "engine/b.ts":
          'import { clamp } from "../lib/clamp";\nimport { useX } from "../lib/useX";\nexport const b = 1;',
        "lib/clamp.ts": "export const clamp = 1;",
        "lib/useX.ts": 'import { useState } from "react";\nexport const useX = useState;',
        "model/fine.ts":
          'import type { CommandCall } from "../bridge/commands";\n// import { invoke } from "../bridge";\nexport {};',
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

  it("keep React out of the editor's state and the overlay list it reads", () => {
    const tree = sources();
    for (const file of ["editor/editorState.ts", "controls/overlayList.ts"])
      expect(reactReached(tree, file)).toBeNull();
    const fixture = new Map(
      Object.entries({
        "editor/state.ts": 'import type { Props } from "../controls/Thing";\nimport { open } from "../controls/list";',
        "controls/list.ts": 'import { useLatest } from "../lib/useLatest";\nexport const open = 1;',
        "controls/Thing.tsx": 'import { useState } from "react";\nexport type Props = 1;',
        "lib/useLatest.ts": 'import { useRef } from "react";\nexport const useLatest = useRef;',
      }),
    );
    expect(reactReached(fixture, "editor/state.ts")).toBe(
      'editor/state.ts -> controls/list.ts -> lib/useLatest.ts -> "react"',
    );
  });

  it("read type-only and re-export lines", () => {
    expect(
      importsOf(
        'import type { A } from "./a";\nimport { type B, type C } from "./b";\nimport D, { type E } from "./d";\nexport * from "./f";',
      ),
    ).toEqual([
      { spec: "./a", typeOnly: true, names: ["A"] },
      { spec: "./b", typeOnly: true, names: ["B", "C"] },
      { spec: "./d", typeOnly: false, names: ["E"] },
      { spec: "./f", typeOnly: false, names: [] },
    ]);
  });
});
