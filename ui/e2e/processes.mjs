// What the real-window runs and the benchmarks read about the application's processes.
import fs from "node:fs";

/** Resident memory in KiB summed over `pids`; a process that has gone counts nothing. */
export function residentKib(pids) {
  let kib = 0;
  for (const pid of pids) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"));
      if (m) kib += Number(m[1]);
    } catch {}
  }
  return kib;
}
