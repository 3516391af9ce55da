// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppStack } from "../../app/AppStack";

let finishDownload: ((answer: unknown) => void) | null = null;
let installed: string[] = [];
const invoke = vi.fn(async (cmd: string, _args?: Record<string, unknown>): Promise<unknown> => {
  if (cmd === "list_projects") return [];
  if (cmd === "get_api_keys") return { keys: {}, error: null };
  if (cmd === "get_installed_models")
    return ["base", "large-v3-turbo"].map((name) => ({ name, is_installed: installed.includes(name) }));
  if (cmd === "download_whisper_model") return new Promise((resolve) => (finishDownload = resolve));
  return null;
});
vi.mock("../../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../bridge")>()),
  invoke: (cmd: string, args?: Record<string, unknown>) => invoke(cmd, args),
}));

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const guide = () => screen.queryByRole("dialog");
const toEngineStep = () =>
  fireEvent.click([...document.querySelectorAll(".guide-step")].find((b) => b.textContent!.includes("Transcription"))!);
const baseRow = () => document.querySelector('.guide-model[data-model="base"]') as HTMLElement;

describe("setup guide", () => {
  it(
    "a download outlives the guide: closed, its toast still shows; opened again meanwhile, it is still running",
    { timeout: 30000 },
    async () => {
      render(createElement(AppStack));
      await act(async () => {});
      toEngineStep();
      expect(document.querySelector(".guide__body")!.getAttribute("data-step")).toBe("engine");
      await waitFor(() => expect(baseRow().querySelector("button.btn")!.hasAttribute("disabled")).toBe(false));
      fireEvent.click(baseRow().querySelector("button.btn")!);
      expect(invoke).toHaveBeenCalledWith("download_whisper_model", { modelName: "base" });

      fireEvent.click(screen.getAllByRole("button", { name: "Skip setup" })[0]);
      expect(guide()).toBeNull();
      fireEvent.click(screen.getByText("Settings", { selector: ".sidebar__label" }));
      // The settings screen's code comes in its own chunk the first time it opens.
      fireEvent.click(await screen.findByRole("button", { name: "Setup guide" }, { timeout: 15000 }));
      expect(document.querySelector(".guide__body")!.getAttribute("data-step")).toBe("welcome");
      toEngineStep();
      expect(baseRow().querySelector("button.btn")!.textContent).toBe("0%"); // the same download, still running
      fireEvent.click(screen.getAllByRole("button", { name: "Skip setup" })[0]);

      installed = ["base"];
      await act(async () => finishDownload!("Model base downloaded successfully"));
      await waitFor(() => expect(screen.getByText("Base downloaded — ready to transcribe offline")).toBeTruthy());
      fireEvent.click(screen.getByRole("button", { name: "Setup guide" }));
      toEngineStep();
      await waitFor(() => expect(baseRow().textContent).toContain("Installed"));
    },
  );
});
