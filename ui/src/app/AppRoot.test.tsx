// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppStack } from "./AppStack";

const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
  if (cmd === "list_projects") return [];
  if (cmd === "get_api_keys") return { keys: {}, error: null };
  if (cmd === "read_project") throw `No project ${String(args?.id)}`;
  return null;
});
vi.mock("../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge")>()),
  invoke: (cmd: string, args?: Record<string, unknown>) => invoke(cmd, args),
}));

beforeEach(() => localStorage.setItem("morvela_onboarded", "1"));

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("application view", () => {
  it("starts on Home in the sidebar frame and switches routes", async () => {
    render(createElement(AppStack));
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("list_projects", {}));
    const main = () => document.querySelector(".shell__main") as HTMLElement;
    expect(main().dataset.route).toBe("overview");
    expect(main().querySelector(".home")).not.toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByText("Settings", { selector: ".sidebar__label" }));
    expect(main().dataset.route).toBe("settings");
    expect(
      screen.getByText("Settings", { selector: ".sidebar__label" }).closest("button")!.getAttribute("aria-current"),
    ).toBe("page");
    fireEvent.click(screen.getByText("Batch", { selector: ".sidebar__label" }));
    expect(document.querySelector(".shell")).toBeNull();
    expect(document.querySelector(".screen-host--batch")).not.toBeNull();
    expect(localStorage.getItem("morvela_theme")).toMatch(/^(light|dark)$/);
    expect(JSON.parse(localStorage.getItem("morvela_settings")!).source).toBe("whisper");
  });

  it("a theme stored as anything else is replaced by the system preference and written back", async () => {
    localStorage.setItem("morvela_theme", "sepia");
    render(createElement(AppStack));
    await act(async () => {});
    expect(localStorage.getItem("morvela_theme")).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    fireEvent.click(screen.getByLabelText("Toggle theme"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(localStorage.getItem("morvela_theme")).toBe("dark");
    expect(screen.getByLabelText("Toggle theme").title).toBe("Switch to light theme");
  });

  it('opens the guide over the window until it was completed, and only the mark "1" counts', async () => {
    for (const [stored, shown] of [
      [null, true],
      ["true", true],
      ["1", false],
    ] as const) {
      if (stored === null) localStorage.removeItem("morvela_onboarded");
      else localStorage.setItem("morvela_onboarded", stored);
      render(createElement(AppStack));
      await act(async () => {});
      expect(screen.queryByRole("dialog", { name: "Animated captions, timed to every word." }) !== null).toBe(shown);
      cleanup();
    }
    localStorage.removeItem("morvela_onboarded");
    render(createElement(AppStack));
    await act(async () => {});
    fireEvent.click(screen.getAllByRole("button", { name: "Skip setup" })[0]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(localStorage.getItem("morvela_onboarded")).toBe("1");
  });

  it("runs on a page whose storage is blocked: no guide, and batch mode and the editor open", async () => {
    const blocked = () => {
      throw new DOMException("The operation is insecure.", "SecurityError");
    };
    const own = Object.getOwnPropertyDescriptor(window, "localStorage");
    Object.defineProperty(window, "localStorage", { configurable: true, get: blocked });
    try {
      render(createElement(AppStack));
      await act(async () => {});
      expect(screen.queryByRole("dialog")).toBeNull();
      fireEvent.click(screen.getByText("Batch", { selector: ".sidebar__label" }));
      await waitFor(() => expect(document.querySelector(".screen-host--batch")?.childElementCount).toBeGreaterThan(0), {
        timeout: 8000,
      });
      cleanup();
      render(createElement(AppStack));
      await act(async () => {});
      fireEvent.click(screen.getAllByRole("button", { name: "New project" })[0]);
      await waitFor(
        () => expect(document.querySelector(".screen-host--editor")?.childElementCount).toBeGreaterThan(0),
        { timeout: 8000 },
      );
      expect(document.querySelector(".crash")).toBeNull();
    } finally {
      if (own) Object.defineProperty(window, "localStorage", own);
      else delete (window as { localStorage?: Storage }).localStorage;
    }
  }, 20_000);
});
