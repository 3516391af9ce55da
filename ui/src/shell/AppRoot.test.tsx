// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppStack } from "./AppStack";

const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
  if (cmd === "list_projects") return [];
  if (cmd === "get_api_keys") return { keys: {}, error: null };
  if (cmd === "read_project") throw `No project ${String(args?.id)}`;
  return null;
});
vi.mock("../bridge", () => ({ invoke: (cmd: string, args?: Record<string, unknown>) => invoke(cmd, args) }));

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
    expect(main().childElementCount).toBe(0);
    fireEvent.click(screen.getByText("Settings"));
    expect(main().dataset.route).toBe("settings");
    expect(screen.getByText("Settings").closest("button")!.getAttribute("aria-current")).toBe("page");
    fireEvent.click(screen.getByText("Batch"));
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
});
