// Bundles the engine harness into one classic script that runs in the page
// and, from a Blob URL, in a worker; and installs it into a driven page.

import { buildSync } from "esbuild";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const uiDir = path.resolve(here, "..", "..");

export function harnessCode(entry = "harness.ts") {
  const out = buildSync({
    entryPoints: [path.join(here, entry)],
    bundle: true,
    format: "iife",
    target: "es2022",
    write: false,
    logLevel: "error",
  });
  return out.outputFiles[0].text;
}

/** A font file from the npm packages, base64, as the harness's loadFonts takes it. */
export function fontFile(pkg, file) {
  return fs.readFileSync(path.join(uiDir, "node_modules", "@fontsource", pkg, "files", file)).toString("base64");
}

export async function installHarness(driver, code, name = "engineHarness") {
  await driver.value(
    `const [code, name] = args;
     if (name === "engineHarness") window.engineHarnessCode = code;
     (0, eval)(code);
     if (!window[name]) throw new Error("the harness did not install");
     return null;`,
    code,
    name,
  );
}
