// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { invoke, listen } from "./core";
import { useFileDrop } from "./drop";
import { convertFileSrc, pathExists, writeTextToFile } from "./files";

// A stand-in for the shell's side of the transport: answers the event
// facilities and records every request.
interface Sent {
  cmd: string;
  headers: Record<string, string>;
  body: unknown;
}
let sent: Sent[];
let nextId: number;
let listenGate: Promise<void> | null;

function installShell(answer?: (cmd: string, body: unknown) => Response | undefined) {
  sent = [];
  nextId = 100;
  listenGate = null;
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const cmd = decodeURIComponent(url.slice("morvela://app/ipc/".length));
      const headers = init.headers as Record<string, string>;
      const body = ArrayBuffer.isView(init.body) ? init.body : JSON.parse(String(init.body));
      sent.push({ cmd, headers, body });
      const custom = answer?.(cmd, body);
      if (custom) return custom;
      if (cmd === "plugin:event|listen") {
        if (listenGate) await listenGate;
        return new Response(JSON.stringify(nextId++), { status: 200 });
      }
      return new Response("null", { status: 200 });
    }),
  );
}

// Byte by byte, so the check does not depend on which realm made the array.
function decodeUtf8(bytes: Uint8Array): string {
  let escaped = "";
  for (const b of Array.from(bytes)) escaped += "%" + b.toString(16).padStart(2, "0");
  return decodeURIComponent(escaped);
}

function emitNative(event: string, payload: unknown) {
  act(() => window.__morvelaDispatch!([[event, payload]]));
}

const flush = () =>
  act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });

beforeEach(() => installShell());
afterEach(() => vi.unstubAllGlobals());

describe("invoke", () => {
  it("rejects with exactly the backend's message text", async () => {
    installShell(() => new Response(JSON.stringify("Command nope not found"), { status: 400 }));
    // @ts-expect-error: a name outside the command list does not type-check either
    await expect(invoke("nope", {})).rejects.toBe("Command nope not found");
  });

  it("sends a raw body as the bytes themselves, with its headers", async () => {
    const bytes = new Uint8Array([0, 255, 7]);
    await invoke("export_stream_frames", bytes, { headers: { "x-job": "j1", "x-enc": "deflate" } });
    expect(sent[0].body).toBe(bytes);
    expect(sent[0].headers).toMatchObject({
      "x-job": "j1",
      "x-enc": "deflate",
      "Content-Type": "application/octet-stream",
    });
  });
});

describe("listen", () => {
  it("delivers payloads until the subscription ends, then tells the shell", async () => {
    const seen: unknown[] = [];
    const end = await listen("export-progress", (e) => seen.push(e.payload));
    emitNative("export-progress", { percent: 5 });
    emitNative("enhance-progress", { percent: 9 });
    end();
    emitNative("export-progress", { percent: 6 });
    expect(seen).toEqual([{ percent: 5 }]);
    expect(sent.at(-1)).toMatchObject({
      cmd: "plugin:event|unlisten",
      body: { event: "export-progress", eventId: 100 },
    });
  });
});

describe("writeTextToFile and pathExists", () => {
  it("refuses URLs that are not file URLs before sending anything", async () => {
    await expect(writeTextToFile(new URL("https://example.com/a.srt"), "x")).rejects.toBe("Must be a file URL.");
    await expect(writeTextToFile("asset://localhost/a.srt", "x")).rejects.toBe("Must be a file URL.");
    await expect(pathExists(new URL("http://example.com/a"))).rejects.toBe("Must be a file URL.");
    expect(sent).toEqual([]);
  });

  it("sends the text as UTF-8 bytes with the path URI-encoded in a header", async () => {
    await writeTextToFile("/home/u/sous-titres é.srt", "1\nHé 🎬\n");
    expect(sent[0].cmd).toBe("plugin:fs|write_text_file");
    expect(sent[0].headers.path).toBe(encodeURIComponent("/home/u/sous-titres é.srt"));
    expect(sent[0].headers.options).toBe("{}");
    expect(decodeUtf8(sent[0].body as Uint8Array)).toBe("1\nHé 🎬\n");
    await writeTextToFile(new URL("file:///tmp/a%20b.srt"), "x");
    expect(decodeURIComponent(sent[1].headers.path)).toBe("file:///tmp/a%20b.srt");
  });
});

describe("convertFileSrc", () => {
  it("encodes each path segment under the shell's media address", () => {
    window.__MORVELA__ = { mediaBase: "http://127.0.0.1:4000/tok" };
    expect(convertFileSrc("/home/u/my clip#1?.mp4")).toBe("http://127.0.0.1:4000/tok/home/u/my%20clip%231%3F.mp4");
    delete window.__MORVELA__;
  });
});

describe("useFileDrop", () => {
  it("tracks dragging and hands over dropped paths to the latest handler", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { result, rerender } = renderHook(({ on, cb }) => useFileDrop(on, cb), {
      initialProps: { on: true, cb: first },
    });
    await flush();
    emitNative("morvela://drag-enter", { paths: ["/a.mp4"], position: { x: 1, y: 2 } });
    expect(result.current).toBe(true);
    emitNative("morvela://drag-leave", {});
    expect(result.current).toBe(false);
    emitNative("morvela://drag-over", { position: { x: 3, y: 4 } });
    expect(result.current).toBe(true);
    rerender({ on: true, cb: latest });
    emitNative("morvela://drag-drop", { paths: ["/a.mp4", "/b.mov"], position: { x: 3, y: 4 } });
    expect(result.current).toBe(false);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith(["/a.mp4", "/b.mov"]);
  });

  it("calls nothing for a drop of zero paths", async () => {
    const onDrop = vi.fn();
    renderHook(() => useFileDrop(true, onDrop));
    await flush();
    emitNative("morvela://drag-drop", { paths: [], position: { x: 0, y: 0 } });
    expect(onDrop).not.toHaveBeenCalled();
  });

  it("subscribes nothing while disabled, and clears the flag at once when switched off mid-drag", async () => {
    const { result, rerender } = renderHook(({ on }) => useFileDrop(on, () => {}), { initialProps: { on: false } });
    await flush();
    expect(sent.filter((s) => s.cmd === "plugin:event|listen")).toEqual([]);
    rerender({ on: true });
    await flush();
    emitNative("morvela://drag-enter", { paths: ["/a.mp4"], position: { x: 1, y: 1 } });
    expect(result.current).toBe(true);
    rerender({ on: false });
    expect(result.current).toBe(false);
    await flush();
    expect(sent.filter((s) => s.cmd === "plugin:event|unlisten")).toHaveLength(4);
  });

  it("ends a subscription that completes after the view went away", async () => {
    let open!: () => void;
    listenGate = new Promise((r) => (open = r));
    const onDrop = vi.fn();
    const { unmount } = renderHook(() => useFileDrop(true, onDrop));
    await flush();
    unmount();
    open();
    await flush();
    const listens = sent.filter((s) => s.cmd === "plugin:event|listen").length;
    expect(sent.filter((s) => s.cmd === "plugin:event|unlisten")).toHaveLength(listens);
    emitNative("morvela://drag-drop", { paths: ["/a.mp4"], position: { x: 0, y: 0 } });
    expect(onDrop).not.toHaveBeenCalled();
  });

  it("ignores a failure to subscribe", async () => {
    installShell((cmd) =>
      cmd === "plugin:event|listen" ? new Response(JSON.stringify("boom"), { status: 400 }) : undefined,
    );
    const { result } = renderHook(() => useFileDrop(true, () => {}));
    await flush();
    expect(result.current).toBe(false);
  });
});
