// @vitest-environment jsdom
import { act, render, renderHook, waitFor } from "@testing-library/react";
import { createElement, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeCall } from "../../test/commandCall";
import { newProjectMeta } from "../model/projects";
import { ProjectsProvider, useProjects } from "./ProjectsProvider";

vi.mock("../bridge", () => ({ invoke: vi.fn(async () => []) }));

describe("useProjects", () => {
  it("fails outside its provider", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useProjects())).toThrow("useProjects must be used within ProjectsProvider");
    spy.mockRestore();
  });

  it("lists the projects when mounted and follows the library's changes", async () => {
    const records = [
      { id: "p-a", meta: newProjectMeta("p-a", "A"), thumbnail_path: null, video_exists: true, size_bytes: 3 },
    ];
    const call = fakeCall((cmd) => (cmd === "list_projects" ? records : null));
    const wrapper = ({ children }: { children: ReactNode }) => createElement(ProjectsProvider, { call }, children);
    const { result } = renderHook(() => useProjects(), { wrapper });
    expect(result.current.isLoading).toBe(true);
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.projects.map((p) => p.meta.name)).toEqual(["A"]);
    expect(result.current.totalBytes).toBe(3);
    await act(() => result.current.deleteProject("p-a"));
    expect(result.current.projects).toEqual([]);
  });

  it("uses the bridge by default", async () => {
    const { invoke } = await import("../bridge");
    render(createElement(ProjectsProvider, null, null));
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("list_projects", {}));
  });
});
