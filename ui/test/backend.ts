// The real backend for interface tests: every call runs the command harness
// (morvela-invoke) with its data folder in a fresh temporary folder.
import { execFile, execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { CommandCall } from "../src/lib/commands";

/**
 * Where the build puts the harness. Tests that need it skip when it was not
 * built, unless MORVELA_REQUIRE_BACKEND is set (as scripts/test does): then a
 * missing harness fails them.
 */
export const harness = fileURLToPath(new URL("../../build/morvela-invoke", import.meta.url));
export const haveHarness = existsSync(harness);
if (!haveHarness && process.env.MORVELA_REQUIRE_BACKEND) {
  throw new Error(`the backend's tests need ${harness}, which is not built (MORVELA_REQUIRE_BACKEND is set)`);
}

/** Runs the harness with its own options ("--list", "--tables") and gives what it prints. */
export function harnessOutput(...options: string[]): string {
  return execFileSync(harness, options, { encoding: "utf8", maxBuffer: 16 << 20 });
}

export interface Backend {
  /** The temporary folder that holds the backend's home, data, cache and temporary files. */
  root: string;
  env: NodeJS.ProcessEnv;
  /** Runs one command; rejects with the backend's answer (its message) when the command fails. Raw-body commands are not supported. */
  call: CommandCall;
  /** Removes the temporary folder. */
  dispose: () => void;
}

export function backend(prefix = "morvela-backend-"): Backend {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    TMPDIR: root,
  };
  const run = (cmd: string, args: unknown = {}) =>
    new Promise<unknown>((done, fail) => {
      execFile(harness, [cmd, JSON.stringify(args)], { env, maxBuffer: 64 << 20 }, (error, stdout) => {
        let answer: unknown;
        try {
          answer = JSON.parse(stdout.trim().split("\n").pop() ?? "");
        } catch {
          fail(`no answer from ${cmd}: ${error?.message ?? stdout}`);
          return;
        }
        if (error) fail(answer);
        else done(answer);
      });
    });
  const call = run as CommandCall;
  return { root, env, call, dispose: () => rmSync(root, { recursive: true, force: true }) };
}
