// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { deferred } from "../../../test/editorFakes";
import { useServedPath, type PreviewPort, type PreviewSource } from "./previewSource";
import type { StageController } from "./stageController";

function port() {
  const asked = new Map<string, ReturnType<typeof deferred<PreviewSource>>>();
  const warned: string[] = [];
  const preview: PreviewPort = {
    prepare: (path) => {
      const answer = deferred<PreviewSource>();
      asked.set(path, answer);
      return answer.promise;
    },
    warn: (message) => void warned.push(message),
  };
  return { preview, asked, warned };
}

describe("the file the preview plays", () => {
  it("is the original until the copy is ready, then the copy, with the place held just before the switch", async () => {
    const { preview, asked } = port();
    const controller = { holdPlace: vi.fn() };
    const { result } = renderHook(() => useServedPath(controller as unknown as StageController, "/rec.webm", preview));
    expect(result.current).toBe("/rec.webm");
    expect(controller.holdPlace).not.toHaveBeenCalled();
    await act(async () => asked.get("/rec.webm")!.resolve({ path: "/cache/a.mkv", kind: "seek", error: null }));
    expect(result.current).toBe("/cache/a.mkv");
    expect(controller.holdPlace).toHaveBeenCalledTimes(1);
  });

  it("stays the original with a toast when the copy cannot be made, and drops an answer for media no longer shown", async () => {
    const { preview, asked, warned } = port();
    const controller = { holdPlace: vi.fn() };
    const { result, rerender } = renderHook(
      ({ path }) => useServedPath(controller as unknown as StageController, path, preview),
      { initialProps: { path: "/rec.webm" } },
    );
    await act(async () =>
      asked.get("/rec.webm")!.resolve({ path: null, kind: "seek", error: "there is no room on the disk" }),
    );
    expect(result.current).toBe("/rec.webm");
    expect(warned).toEqual(["Seeking is approximate in this recording: there is no room on the disk"]);

    rerender({ path: "/other.webm" });
    rerender({ path: "/third.mp4" });
    await act(async () => asked.get("/other.webm")!.resolve({ path: "/cache/b.mkv", kind: "seek", error: null }));
    expect(result.current).toBe("/third.mp4");
    expect(controller.holdPlace).not.toHaveBeenCalled();
    // A file that needs nothing: no toast, no switch.
    await act(async () => asked.get("/third.mp4")!.resolve({ path: null, kind: null, error: null }));
    expect(result.current).toBe("/third.mp4");
    expect(warned).toHaveLength(1);
  });
});
