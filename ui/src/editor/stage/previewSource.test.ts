// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { deferred } from "../../../test/editorFakes";
import type { PreviewKind } from "../../lib/commands";
import { previewProblem, useServedPath, type PreviewPort, type PreviewSource } from "./previewSource";
import type { StageController } from "./stageController";

/** A port whose answers the test gives, by path and kind (to every one asking), with every request and cancel recorded. */
function port() {
  const asked = new Map<string, ReturnType<typeof deferred<PreviewSource>>[]>();
  const requests: { path: string; request: string; kind?: PreviewKind }[] = [];
  const cancelled: string[] = [];
  const warned: string[] = [];
  const preview: PreviewPort = {
    prepare: (path, request, kind) => {
      const answer = deferred<PreviewSource>();
      const key = `${path} ${kind ?? ""}`;
      asked.set(key, [...(asked.get(key) ?? []), answer]);
      requests.push({ path, request, kind });
      return answer.promise;
    },
    cancel: (request) => void cancelled.push(request),
    warn: (message) => void warned.push(message),
  };
  const answer = (path: string, source: Partial<PreviewSource>, kind?: PreviewKind) =>
    act(async () => {
      for (const a of asked.get(`${path} ${kind ?? ""}`)!)
        a.resolve({ path: null, kind: null, error: null, next: null, ...source });
    });
  return { preview, answer, requests, cancelled, warned };
}

const stage = (p: ReturnType<typeof port>, path = "/rec.webm") => {
  const controller = { holdPlace: vi.fn() };
  const hook = renderHook(({ path }) => useServedPath(controller as unknown as StageController, path, p.preview), {
    initialProps: { path },
  });
  return { controller, ...hook };
};

describe("the file the preview plays", () => {
  it("is the original until the copy is ready, then the copy, with the place held just before the switch", async () => {
    const p = port();
    const { controller, result } = stage(p);
    expect(result.current).toBe("/rec.webm");
    expect(controller.holdPlace).not.toHaveBeenCalled();
    await p.answer("/rec.webm", { path: "/cache/a.mkv", kind: "seek" });
    expect(result.current).toBe("/cache/a.mkv");
    expect(controller.holdPlace).toHaveBeenCalledTimes(1);
  });

  it("plays the seekable copy while the proxy is made, then the proxy; a proxy that fails leaves the copy", async () => {
    const p = port();
    const { controller, result } = stage(p);
    await p.answer("/rec.webm", { path: "/cache/seek.mkv", kind: "seek", next: "hdr" });
    expect(result.current).toBe("/cache/seek.mkv");
    expect(p.requests.map((r) => r.kind)).toEqual([undefined, "hdr"]);
    expect(p.requests[1].request).toBe(p.requests[0].request);
    await p.answer("/rec.webm", { path: "/cache/hdr.mkv", kind: "hdr" }, "hdr");
    expect(result.current).toBe("/cache/hdr.mkv");
    expect(controller.holdPlace).toHaveBeenCalledTimes(2);

    const q = port();
    const other = stage(q);
    await q.answer("/rec.webm", { path: "/cache/seek.mkv", kind: "seek", next: "hdr" });
    await q.answer("/rec.webm", { kind: "hdr", error: "the disk ran out of room while it was made" }, "hdr");
    expect(other.result.current).toBe("/cache/seek.mkv");
    expect(q.warned).toEqual([
      "The preview shows this HDR clip without its tone mapping: the disk ran out of room while it was made.",
    ]);
  });

  it("stays the original with a toast when the copy cannot be made, and drops an answer for media no longer shown", async () => {
    const p = port();
    const { controller, result, rerender } = stage(p);
    await p.answer("/rec.webm", { kind: "seek", error: "there is no room on the disk for it (80 MB needed)" });
    expect(result.current).toBe("/rec.webm");
    expect(p.warned).toEqual([
      "Seeking is approximate in this recording: there is no room on the disk for it (80 MB needed).",
    ]);
    expect(p.cancelled).toEqual([]);

    rerender({ path: "/other.webm" });
    rerender({ path: "/third.mp4" });
    // Leaving a file whose answer has not come lets go of it, by its own request.
    expect(p.cancelled).toEqual([p.requests[1].request]);
    await p.answer("/other.webm", { path: "/cache/b.mkv", kind: "seek" });
    expect(result.current).toBe("/third.mp4");
    expect(controller.holdPlace).not.toHaveBeenCalled();
    // A file that needs nothing: no toast, no switch.
    await p.answer("/third.mp4", {});
    expect(result.current).toBe("/third.mp4");
    expect(p.warned).toHaveLength(1);
  });

  it("lets go only of its own wait when two players wait for one file", async () => {
    const p = port();
    const editor = stage(p);
    const batch = stage(p);
    const [editorAsk, batchAsk] = p.requests;
    expect(editorAsk.request).not.toBe(batchAsk.request);
    batch.unmount();
    expect(p.cancelled).toEqual([batchAsk.request]);
    await p.answer("/rec.webm", { path: "/cache/a.mkv", kind: "seek" });
    expect(editor.result.current).toBe("/cache/a.mkv");
    // Leaving once the file is there lets nothing go.
    editor.unmount();
    expect(p.cancelled).toEqual([batchAsk.request]);
  });
});

describe("the toast for what the preview lacks", () => {
  it.each([
    ["seek", "Seeking is approximate in this recording: "],
    ["hdr", "The preview shows this HDR clip without its tone mapping: "],
    ["gamut", "The preview shows this BT.2020 clip with paler colours than its export: "],
    ["range", "The preview shows this full-range clip with more contrast than its export: "],
  ] as const)("says what a %s clip is, and why in one line", (kind, lead) => {
    const error = "ffmpeg could not make it from this file\n[matroska @ 0x1] Invalid data\nConversion failed!";
    expect(previewProblem({ path: null, kind, error, next: null })).toBe(
      `${lead}ffmpeg could not make it from this file.`,
    );
  });

  it("is none when a file is served or nothing was needed", () => {
    expect(previewProblem({ path: "/cache/a.mkv", kind: "range", error: null, next: null })).toBeNull();
    expect(previewProblem({ path: null, kind: null, error: null, next: null })).toBeNull();
  });
});
