// The real backend for interface tests: every call runs the command harness
// (morvela-invoke) with its data folder in a fresh temporary folder.
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

/** Where the build puts the harness; tests that need it skip when it was not built. */
export const harness = fileURLToPath(new URL("../../build/morvela-invoke", import.meta.url));
export const haveHarness = existsSync(harness);

export interface Backend {
  /** The temporary folder that holds the backend's home, data, cache and temporary files. */
  root: string;
  env: NodeJS.ProcessEnv;
  /** Runs one command; rejects with the backend's answer (its message) when the command fails. */
  call: <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;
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
  const call = <T,>(cmd: string, args: Record<string, unknown> = {}) =>
    new Promise<T>((done, fail) => {
      execFile(harness, [cmd, JSON.stringify(args)], { env, maxBuffer: 64 << 20 }, (error, stdout) => {
        let answer: unknown;
        try {
          answer = JSON.parse(stdout.trim().split("\n").pop() ?? "");
        } catch {
          fail(`no answer from ${cmd}: ${error?.message ?? stdout}`);
          return;
        }
        if (error) fail(answer);
        else done(answer as T);
      });
    });
  return { root, env, call, dispose: () => rmSync(root, { recursive: true, force: true }) };
}
