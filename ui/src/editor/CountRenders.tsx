// Render counts per editor panel, for bench/panel_renders.mjs: only in the
// bench's "profile" build of the interface (React's profiling build) is a
// panel wrapped in a Profiler that adds each commit it took part in to
// `window.__panelRenders`; in every other build this is its children alone.
import { Profiler, type ReactNode } from "react";

const COUNTING = import.meta.env.MODE === "profile";

type Counts = Record<string, number>;

function counted(id: string): void {
  const w = window as unknown as { __panelRenders?: Counts };
  const counts = (w.__panelRenders ??= {});
  counts[id] = (counts[id] ?? 0) + 1;
}

export function CountRenders({ id, children }: { id: string; children: ReactNode }) {
  if (!COUNTING) return children;
  return (
    <Profiler id={id} onRender={counted}>
      {children}
    </Profiler>
  );
}
