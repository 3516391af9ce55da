// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createElement, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../../model/projects";
import { ProjectCard } from "./ProjectsPage";

vi.mock("../../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../bridge")>()),
  convertFileSrc: (p: string) => `http://media${p}`,
}));

afterEach(cleanup);

const record = {
  id: "p1",
  meta: {
    id: "p1",
    name: "Street interview",
    videoFilename: "street.mp4",
    updatedAt: "",
    createdAt: "",
    wordCount: 3,
    width: 0,
    height: 0,
    durationSeconds: 0,
  },
  thumbnail_path: null,
  video_exists: true,
  size_bytes: 0,
} as unknown as ProjectRecord;

function Card({ onCommit, isOpen = false }: { onCommit: (text: string) => void; isOpen?: boolean }) {
  const [renaming, setRenaming] = useState(false);
  const noop = () => {};
  return createElement(ProjectCard, {
    record,
    isOpen,
    isBusy: false,
    isMenuOpen: false,
    isRenaming: renaming,
    onToggleMenu: noop,
    onCloseMenu: noop,
    onStartRename: () => setRenaming(true),
    onCommitRename: (text: string) => {
      setRenaming(false);
      onCommit(text);
    },
    onOpen: noop,
    onDuplicate: noop,
    onDelete: noop,
  });
}

describe("project card renaming", () => {
  it("commits once: Escape then the lost focus gives an empty text only", () => {
    const commits: string[] = [];
    render(createElement(Card, { onCommit: (t) => commits.push(t) }));
    fireEvent.doubleClick(screen.getByText("Street interview"));
    const field = screen.getByLabelText("Project name") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, "Street interview".length]);
    fireEvent.change(field, { target: { value: "New name" } });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.blur(field);
    expect(commits).toEqual([""]);
  });

  it("commits the trimmed text on Enter and on a lost focus", () => {
    const commits: string[] = [];
    render(createElement(Card, { onCommit: (t) => commits.push(t) }));
    fireEvent.doubleClick(screen.getByText("Street interview"));
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "  Renamed  " } });
    fireEvent.keyDown(screen.getByLabelText("Project name"), { key: "Enter" });
    fireEvent.doubleClick(screen.getByText("Street interview"));
    fireEvent.change(screen.getByLabelText("Project name"), { target: { value: "Again " } });
    fireEvent.blur(screen.getByLabelText("Project name"));
    expect(commits).toEqual(["Renamed", "Again"]);
  });

  it("does not rename the project open in the editor", () => {
    render(createElement(Card, { onCommit: () => {}, isOpen: true }));
    fireEvent.doubleClick(screen.getByText("Street interview"));
    expect(screen.queryByLabelText("Project name")).toBeNull();
    expect(screen.getByText("Open now")).toBeTruthy();
  });
});
