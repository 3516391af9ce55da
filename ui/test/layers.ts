// Reads the import lines of the interface's sources and reports the imports
// that break its layers:
// - the pure modules (model, style, engine, subtitles, templates, export,
//   language and what they reach of lib) never reach React, the bridge, the shell or any
//   screen, directly or through another module, so the export worker can
//   bundle them alone; the bridge's typed command list may be named in type
//   imports, which leave nothing behind;
// - no component (.tsx) outside the bridge calls `invoke` or `listen`: they
//   read stores, and stores are handed a command call;
// - no module reaches itself through its imports, type imports included: a
//   type two files share lives in the lower of the two;
// - every folder stands on a floor (FLOORS), and a module imports only from
//   its own folder and from folders on lower floors, save the few shared
//   names UPWARD_ALLOWED names; the editor's subfolders (and the files where
//   it is put together) stand on floors of their own inside it.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, posix, relative } from "node:path";

export const PURE_FOLDERS = ["model", "style", "engine", "subtitles", "templates", "export", "language"];

/**
 * The floors of the interface's folders, top first: the composition root
 * (main.tsx, then app/) above every screen, the screens above the shell's
 * services, those above the generic parts and the pure layers. A module
 * imports from its own folder and from folders on lower floors; folders that
 * share a floor do not import one another. "." is the files directly in src.
 * A nested folder ("editor/stage") may get a floor of its own, and so may a
 * module ("editor/editor.ts"); a file belongs to its own entry, else to the
 * longest folder listed that holds it. The modules of one folder listed on
 * one floor are one group, free to import one another as a folder's files are.
 */
export const FLOORS: readonly (readonly string[])[] = [
  ["."],
  ["app"],
  ["batch"],
  // The editor, top first: the files that put it together and lay it out; the
  // timeline, which shows the panels' word menu and sounds the stage's bleeps;
  // the bars (the top bar and the rail), the panels, the stage, the windows,
  // the palette and the export dialog; the flows and the edits (the edit
  // commands, their undo history, the registered edit actions), which make its
  // managers; and its state, store, types and ports, the rest of the files
  // directly in editor/.
  [
    "editor/editor.ts",
    "editor/actions.ts",
    "editor/EditorScreen.tsx",
    "editor/EditorView.tsx",
    "editor/useOpenEditor.ts",
  ],
  ["editor/timeline"],
  ["editor/bars", "editor/exportDialog", "editor/palette", "editor/panels", "editor/sentences", "editor/stage"],
  ["editor/flows", "editor/edits"],
  ["editor"],
  ["gallery"],
  ["inspector", "pages"],
  ["shell"],
  ["export", "subtitles", "fonts"],
  ["engine", "language"],
  ["model", "templates", "controls", "settings"],
  ["style", "bridge"],
  ["lib"],
];

/** An import allowed to run up a floor: one shared name, and why it cannot live lower. */
export interface UpwardImport {
  from: string;
  to: string;
  names: readonly string[];
  why: string;
}

/**
 * The imports allowed to run from a lower floor up to a higher one: at most
 * two, each a name the two sides share. An entry no import uses any more is
 * reported, so the list only shrinks.
 */
export const UPWARD_ALLOWED: readonly UpwardImport[] = [];
const FORBIDDEN_PACKAGES = /^(react|react-dom|@testing-library)(\/|$)/;

export interface ImportLine {
  spec: string;
  typeOnly: boolean;
  names: string[];
}

/** The import and re-export lines of one source, with their target, whether they are type-only, and the names they bring in. */
export function importsOf(source: string): ImportLine[] {
  const code = source.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");
  const found: ImportLine[] = [];
  for (const m of code.matchAll(/(?:^|[\n;])\s*(?:import|export)\s+(type\s+)?([^;]*?)\s*from\s*["']([^"']+)["']/g)) {
    const braced =
      m[2]
        .match(/\{([^}]*)\}/)?.[1]
        .split(",")
        .map((n) => n.trim())
        .filter(Boolean) ?? [];
    const names = braced.map((n) => n.replace(/^type\s+/, "").split(/\s+as\s+/)[0]);
    const bare = m[2]
      .replace(/\{[^}]*\}/, "")
      .replace(/,/g, "")
      .trim();
    const typeOnly = Boolean(m[1]) || (bare === "" && braced.length > 0 && braced.every((n) => n.startsWith("type ")));
    found.push({ spec: m[3], typeOnly, names });
  }
  for (const m of code.matchAll(/(?:^|[\n;])\s*import\s*["']([^"']+)["']/g))
    found.push({ spec: m[1], typeOnly: false, names: [] });
  for (const m of code.matchAll(/\bimport\(\s*["']([^"']+)["']\s*\)/g))
    found.push({ spec: m[1], typeOnly: false, names: [] });
  return found;
}

/** Source files by their path under src ("engine/painter.ts"). */
export type SourceTree = Map<string, string>;

export function readSourceTree(srcDir: string): SourceTree {
  const tree: SourceTree = new Map();
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else if (/\.(ts|tsx)$/.test(name))
        tree.set(relative(srcDir, full).split("\\").join("/"), readFileSync(full, "utf8"));
    }
  };
  if (existsSync(srcDir)) walk(srcDir);
  return tree;
}

function resolve(tree: SourceTree, from: string, spec: string): string {
  const base = posix.normalize(posix.join(posix.dirname(from), spec));
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`]) {
    if (tree.has(candidate)) return candidate;
  }
  return base; // outside the tree (a style sheet, an asset, a folder above src)
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path);
const folderOf = (path: string) => path.split("/")[0];

/** Every import that breaks a rule, as "file: what". */
export function layerViolations(tree: SourceTree): string[] {
  const problems: string[] = [];

  // The first thing a module reaches that a pure module may not, as a chain of files; null when it reaches none.
  const reached = new Map<string, string | null>();
  const impurity = (file: string): string | null => {
    if (reached.has(file)) return reached.get(file)!;
    reached.set(file, null); // a cycle adds nothing new
    const found = firstImpurity(file);
    reached.set(file, found);
    return found;
  };
  const firstImpurity = (file: string): string | null => {
    const source = tree.get(file);
    if (source === undefined) return `${file} (not a script module)`;
    if (!PURE_FOLDERS.includes(folderOf(file)) && folderOf(file) !== "lib") return file;
    for (const line of importsOf(source)) {
      if (!line.spec.startsWith(".")) {
        if (FORBIDDEN_PACKAGES.test(line.spec)) return `${file} -> "${line.spec}"`;
        continue;
      }
      const target = resolve(tree, file, line.spec);
      if (line.typeOnly && target === "bridge/commands.ts") continue;
      const deeper = impurity(target);
      if (deeper) return `${file} -> ${deeper}`;
    }
    return null;
  };

  for (const [file, source] of tree) {
    if (isTest(file)) continue;
    if (PURE_FOLDERS.includes(folderOf(file))) {
      const found = impurity(file);
      if (found) problems.push(`${file}: reaches ${found}`);
    }
    if (file.endsWith(".tsx") && folderOf(file) !== "bridge") {
      for (const line of importsOf(source)) {
        if (!line.spec.startsWith(".") || folderOf(resolve(tree, file, line.spec)) !== "bridge") continue;
        const calls = line.names.filter((n) => n === "invoke" || n === "listen");
        if (calls.length > 0) problems.push(`${file}: a component calls the bridge's ${calls.join(" and ")}`);
      }
    }
  }
  return problems.sort();
}

/**
 * How `file` reaches React through the imports that stay in the built code
 * (type imports leave nothing behind), as a chain of files ending in the
 * package; null when it never does. For the plain modules outside the pure
 * folders that state and stores read, so that a hook's file does not come
 * along with them.
 */
export function reactReached(tree: SourceTree, file: string): string | null {
  const seen = new Set<string>();
  const walk = (at: string): string | null => {
    if (seen.has(at)) return null;
    seen.add(at);
    for (const line of importsOf(tree.get(at) ?? "")) {
      if (line.typeOnly) continue;
      if (!line.spec.startsWith(".")) {
        if (FORBIDDEN_PACKAGES.test(line.spec)) return `${at} -> "${line.spec}"`;
        continue;
      }
      const deeper = walk(resolve(tree, at, line.spec));
      if (deeper) return `${at} -> ${deeper}`;
    }
    return null;
  };
  return walk(file);
}

/** Every circle of imports (type imports too) among the sources, tests left out, as "a.ts -> b.ts -> a.ts". */
export function importCircles(tree: SourceTree): string[] {
  const edges = new Map<string, string[]>();
  for (const [file, source] of tree) {
    if (isTest(file)) continue;
    const targets = importsOf(source)
      .filter((line) => line.spec.startsWith("."))
      .map((line) => resolve(tree, file, line.spec))
      .filter((target) => tree.has(target) && !isTest(target));
    edges.set(file, [...new Set(targets)]);
  }
  const circles = new Set<string>();
  const done = new Set<string>();
  const path: string[] = [];
  const visit = (file: string) => {
    path.push(file);
    for (const next of edges.get(file) ?? []) {
      const at = path.indexOf(next);
      if (at >= 0) {
        // One text per circle, whichever of its files the walk met first.
        const loop = path.slice(at);
        const first = loop.indexOf([...loop].sort()[0]);
        const turned = [...loop.slice(first), ...loop.slice(0, first)];
        circles.add([...turned, turned[0]].join(" -> "));
      } else if (!done.has(next)) visit(next);
    }
    path.pop();
    done.add(file);
  };
  for (const file of [...edges.keys()].sort()) if (!done.has(file)) visit(file);
  return [...circles].sort();
}

/** The floor each listed folder or module stands on, counted from the bottom (lib/ is 0). */
function floorIndex(floors: readonly (readonly string[])[]): Map<string, number> {
  const index = new Map<string, number>();
  floors.forEach((entries, i) => entries.forEach((entry) => index.set(entry, floors.length - 1 - i)));
  return index;
}

const isModuleEntry = (entry: string) => /\.tsx?$/.test(entry);

/**
 * The entry a file stands on: its own when the file is listed, else the
 * longest listed folder that holds it ("." for the files directly in src);
 * null when none does.
 */
function floorFolderOf(path: string, index: Map<string, number>): string | null {
  if (index.has(path)) return path;
  const parts = path.split("/").slice(0, -1);
  for (let n = parts.length; n > 0; n -= 1) {
    const folder = parts.slice(0, n).join("/");
    if (index.has(folder)) return folder;
  }
  return parts.length === 0 && index.has(".") ? "." : null;
}

/**
 * Every import that does not run down the floors, as "file -> target: why",
 * tests left out (a test may mount the whole application); and every folder
 * with no floor, and every allowed upward import no source uses.
 */
export function floorViolations(
  tree: SourceTree,
  floors: readonly (readonly string[])[] = FLOORS,
  allowed: readonly UpwardImport[] = UPWARD_ALLOWED,
): string[] {
  const index = floorIndex(floors);
  const problems = new Set<string>();
  const used = new Set<UpwardImport>();
  if (allowed.length > 2)
    problems.add(`UPWARD_ALLOWED holds ${allowed.length} imports; at most two shared names may run up`);
  for (const entry of index.keys())
    if (isModuleEntry(entry) && !tree.has(entry)) problems.add(`FLOORS: ${entry} is no module of the sources`);
  // Listed modules of one folder on one floor are one group, as a folder is.
  const groupOf = (entry: string) => (isModuleEntry(entry) ? `${posix.dirname(entry)}/ on ${index.get(entry)}` : entry);
  const shown = (entry: string) => (isModuleEntry(entry) ? entry : `${entry}/`);
  for (const [file, source] of tree) {
    if (isTest(file)) continue;
    const from = floorFolderOf(file, index);
    if (from === null) {
      problems.add(`${file}: its folder stands on no floor`);
      continue;
    }
    for (const line of importsOf(source)) {
      if (!line.spec.startsWith(".")) continue;
      const target = resolve(tree, file, line.spec);
      if (!tree.has(target)) continue; // a style sheet or an asset
      const to = floorFolderOf(target, index);
      if (to === null || groupOf(to) === groupOf(from)) continue; // a folder with no floor is reported as a source
      const [own, theirs] = [index.get(from)!, index.get(to)!];
      if (theirs < own) continue;
      const entry = allowed.find(
        (a) =>
          a.from === file && a.to === target && line.names.length > 0 && line.names.every((n) => a.names.includes(n)),
      );
      if (entry) {
        used.add(entry);
        continue;
      }
      const how =
        theirs === own
          ? `${shown(from)} and ${shown(to)} share floor ${own}`
          : `${shown(from)} (floor ${own}) reaches up to ${shown(to)} (floor ${theirs})`;
      const names = line.names.length > 0 ? ` (${line.names.join(", ")})` : "";
      problems.add(`${file} -> ${target}${names}: ${how}`);
    }
  }
  for (const entry of allowed)
    if (!used.has(entry)) problems.add(`UPWARD_ALLOWED: ${entry.from} -> ${entry.to} is used no more`);
  return [...problems].sort();
}
