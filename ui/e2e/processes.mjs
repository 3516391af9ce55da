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

/** The processes whose parent is `pid`, each with its name as the kernel keeps it (15 characters at most). */
export function childProcesses(pid) {
  const kids = [];
  for (const p of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) kids.push({ pid: Number(p), name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) });
    } catch {}
  }
  return kids;
}

/** Whether `pid` runs: a process that has ended but was not reaped yet counts as gone. */
export function alive(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}
