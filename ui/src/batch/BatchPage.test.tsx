// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBatch, words } from "../../test/batchFakes";
import { BUILT_IN_TEMPLATES } from "../templates/builtIn";
import { AppStack } from "../app/AppStack";
import { BatchPage } from "./BatchPage";

vi.mock("../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge")>()),
  invoke: async (cmd: string) =>
    cmd === "list_projects" ? [] : cmd === "get_api_keys" ? { keys: {}, error: null } : null,
  listen: async () => () => {},
}));

afterEach(cleanup);

const rail = (id: string) => document.querySelector(`.brail__step[data-step="${id}"]`) as HTMLButtonElement;

async function page() {
  const b = fakeBatch();
  const held = deferred<unknown>();
  b.answers.set("transcribe_whisper", () => held.promise);
  b.store.addBatchFiles(["/m/a.mp4", "/m/b.mp4"]);
  await act(b.settle);
  render(
    <AppStack
      view={
        <BatchPage
          store={b.store}
          onExit={() => {}}
          onOpenProject={() => {}}
          onOpenSettings={() => {}}
          onRunningChange={() => {}}
        />
      }
    />,
  );
  await act(b.settle);
  return { b, held };
}

describe("batch page", () => {
  it("disables Start while a preview runs, then notes a preview made under other settings", async () => {
    const { b, held } = await page();
    fireEvent.click(rail("preview"));
    fireEvent.click(screen.getByRole("button", { name: "Run preview" }));
    await act(b.settle);
    expect(screen.getByRole("button", { name: /Transcribing…/ })).toBeTruthy();
    fireEvent.click(rail("review"));
    const start = screen.getByRole("button", { name: "Start batch · 2 files" }) as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    held.resolve(words("proof", "one"));
    await act(b.settle);
    expect(start.disabled).toBe(false);
    expect(screen.getByText(/1 previewed file keeps its transcript/)).toBeTruthy();

    act(() => b.store.updateSettings({ cleanup: { ...b.store.state.settings.cleanup, enhance: true } }));
    expect(screen.getByText(/No file previewed yet/)).toBeTruthy();
    fireEvent.click(rail("preview"));
    expect(screen.getByText(/Transcription, sound or cut settings changed since this preview/)).toBeTruthy();
    expect(screen.getByRole("button", { name: "Run again" })).toBeTruthy();
  });

  it("plays the previewed file through what the preview cache serves in its place", async () => {
    const { b, held } = await page();
    b.answers.set("prepare_preview", ({ path }: Record<string, unknown>) => ({
      path: path === "/m/a.mp4" ? "/cache/preview/a.mkv" : null,
      kind: "seek",
      error: null,
      next: null,
    }));
    fireEvent.click(rail("preview"));
    fireEvent.click(screen.getByRole("button", { name: "Run preview" }));
    held.resolve(words("proof", "one"));
    await act(b.settle);
    expect(b.callsOf("prepare_preview")).toEqual([{ path: "/m/a.mp4", request: expect.any(String), kind: null }]);
    const video = document.querySelector(".stage__video") as HTMLVideoElement;
    expect(decodeURIComponent(video.getAttribute("src") ?? "")).toMatch(/\/cache\/preview\/a\.mkv$/);
    // Answered: leaving the step has nothing to let go.
    fireEvent.click(rail("output"));
    await act(b.settle);
    expect(b.callsOf("cancel_preview")).toEqual([]);
  });

  it("lets go of the file being prepared for its player when the step is left", async () => {
    const { b, held } = await page();
    b.answers.set("prepare_preview", () => new Promise(() => {}));
    fireEvent.click(rail("preview"));
    fireEvent.click(screen.getByRole("button", { name: "Run preview" }));
    held.resolve(words("proof", "one"));
    await act(b.settle);
    const [asked] = b.callsOf("prepare_preview") as { request: string }[];
    fireEvent.click(rail("output"));
    await act(b.settle);
    expect(b.callsOf("cancel_preview")).toEqual([{ request: asked.request }]);
  });

  it("locks Next on the first step until a file can be read, and lists four output names", async () => {
    const b = fakeBatch();
    render(
      <AppStack
        view={
          <BatchPage
            store={b.store}
            onExit={() => {}}
            onOpenProject={() => {}}
            onOpenSettings={() => {}}
            onRunningChange={() => {}}
          />
        }
      />,
    );
    const next = screen.getByRole("button", { name: "Next: Transcription" }) as HTMLButtonElement;
    expect(next.disabled).toBe(true);
    expect(rail("review").disabled).toBe(true);
    act(() => b.store.addBatchFiles(["a", "b", "c", "d", "e", "f", "g"].map((n) => `/m/${n}.mp4`)));
    await act(b.settle);
    expect(next.disabled).toBe(false);
    fireEvent.click(rail("output"));
    expect(document.querySelectorAll(".bnames__name")).toHaveLength(4);
    expect(screen.getByText("and 3 more")).toBeTruthy();
  });

  it("the captions step's search keeps the cards whose name or description holds the text, and Clear search brings all back", async () => {
    await page();
    fireEvent.click(rail("captions"));
    const cards = () =>
      [...document.querySelectorAll(".btemplates [data-template]")].map((c) => c.getAttribute("data-template"));
    const field = screen.getByRole("searchbox", { name: "Search templates" });
    expect(field.getAttribute("placeholder")).toBe("Search templates");
    // "RGB Glitch" by its name, "Chroma Glitch" by its description ("RGB-split fringe…"), in either case.
    fireEvent.change(field, { target: { value: "  rGb " } });
    expect(cards()).toEqual(["RGB Glitch", "Chroma Glitch"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(cards()).toHaveLength(BUILT_IN_TEMPLATES.length);
  });
});
