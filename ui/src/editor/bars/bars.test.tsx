// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { probe } from "../../../test/editorFakes";
import { initialEditorState, statusText, type EditorState } from "../editorState";
import { newProjectData, newProjectMeta } from "../../model/projects";
import { elapsedText, mediaMetaLine } from "../panels/mediaText";
import { MediaPanel, type MediaPanelProps } from "../panels/MediaPanel";
import { EditorRail } from "./EditorRail";
import { EditorTopBar, type EditorTopBarProps } from "./EditorTopBar";
import { exportButtonText } from "./ExportSheet";
import { currentStep, saveStatusText } from "./steps";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const NOW = Date.parse("2026-12-15T12:00:00Z");
const minutesAgo = (m: number) => NOW - m * 60_000;

describe("texts", () => {
  it.each([
    ["saving", null, "Saving…"],
    ["error", minutesAgo(5), "Not saved"],
    ["saved", minutesAgo(0.5), "Saved"],
    ["saved", minutesAgo(59), "Saved 59 min ago"],
    ["saved", minutesAgo(90), "Saved 1 hr ago"],
    ["saved", null, "Not saved yet"],
    ["idle", minutesAgo(1), "Not saved yet"],
  ] as const)("save line %s %s", (state, at, text) => {
    expect(saveStatusText(state, at, NOW)).toBe(text);
  });

  it.each([
    [false, 0, false, "media"],
    [true, 0, false, "transcribe"],
    [true, 12, false, "style"],
    [false, 0, true, "export"],
    [true, 12, true, "export"],
  ])("step: media %s, %i words, exporting %s → %s", (media, words, exporting, step) => {
    expect(currentStep(media, words, exporting)).toBe(step);
  });

  const base = (): EditorState => initialEditorState({ meta: newProjectMeta("p"), data: newProjectData("p") }, null);
  const withMedia = (s: EditorState, words = 0): EditorState => ({
    ...s,
    doc: {
      ...s.doc,
      videoInfo: probe("/a.mp4"),
      words: Array.from({ length: words }, () => ({ text: "w", start: 0, end: 1, confidence: 1 })),
    },
  });
  it.each<[string, (s: EditorState) => EditorState, string]>([
    ["no media", (s) => s, "Ready — load a video"],
    ["media", (s) => withMedia(s), "Ready to transcribe"],
    ["words", (s) => withMedia(s, 3), "3 words"],
    ["exporting", (s) => ({ ...withMedia(s, 3), isExporting: true, exportProgress: 42 }), "Exporting 42%"],
    [
      "translating one part",
      (s) => ({ ...s, isTranslating: true, translateProgress: { current: 1, total: 1 } }),
      "Translating…",
    ],
    [
      "translating parts",
      (s) => ({ ...s, isTranslating: true, translateProgress: { current: 2, total: 5 } }),
      "Translating 2/5",
    ],
    [
      "romanising",
      (s) => ({ ...s, isTransliterating: true, transliterateProgress: { current: 3, total: 4 } }),
      "Converting script 3/4",
    ],
    ["transcribing wins", (s) => ({ ...s, isTranscribing: true, isExporting: true }), "Transcribing…"],
  ])("status: %s", (_name, make, text) => {
    expect(statusText(make(base()))).toBe(text);
  });

  it.each([
    [probe("/a.mp4", { width: 1920, height: 1080, fps: 29.97, codec: "h264" }), "1920×1080 · 30 fps · H264"],
    [probe("/a.mp3", { audio_only: true, codec: "mp3" }), "Audio · MP3"],
  ])("meta line %#", (info, line) => {
    expect(mediaMetaLine(info)).toBe(line);
  });

  it.each([
    [0, "0s"],
    [59, "59s"],
    [60, "1m 0s"],
    [125, "2m 5s"],
  ])("elapsed %i s", (s, text) => {
    expect(elapsedText(s)).toBe(text);
  });

  it.each([
    [null, "source", "mp4", "Export Source · MP4 video"],
    [probe("/a.mp4", { width: 1920, height: 1080 }), "source", "webm", "Export 1080p · WebM with alpha"],
    [probe("/a.mp4"), "1440", "gif", "Export 2K · MP4"],
  ])("go button %#", (info, quality, format, text) => {
    expect(exportButtonText(info, quality, format)).toBe(text);
  });
});

function topBar(over: Partial<EditorTopBarProps> = {}) {
  const props: EditorTopBarProps = {
    projectName: "Trip",
    onRename: vi.fn(),
    saveState: "saved",
    savedAt: Date.now(),
    status: "Ready to transcribe",
    isBusy: false,
    hasMedia: true,
    wordCount: 0,
    canUndo: false,
    canRedo: false,
    onUndo: vi.fn(),
    onRedo: vi.fn(),
    onStepClick: vi.fn(),
    canExport: false,
    isExporting: false,
    exportProgress: 0,
    canExportSubtitles: false,
    encoder: "CPU",
    videoInfo: probe("/a.mp4"),
    exportQuality: "source",
    onExportQualityChange: vi.fn(),
    exportFormat: "mp4",
    onExportFormatChange: vi.fn(),
    theme: "light",
    onToggleTheme: vi.fn(),
    onBackToProjects: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenPalette: vi.fn(),
    onOpenShortcuts: vi.fn(),
    onExport: vi.fn(),
    onExportSubtitles: vi.fn(),
    ...over,
  };
  const view = render(<EditorTopBar {...props} />);
  return {
    props,
    view,
    rerender: (more: Partial<EditorTopBarProps>) => view.rerender(<EditorTopBar {...props} {...more} />),
  };
}

describe("EditorTopBar", () => {
  const name = () => screen.getByLabelText("Project name") as HTMLInputElement;

  it("commits a trimmed new name on leaving or Enter; empty, unchanged or Escape restore without a rename", () => {
    const { props } = topBar();
    fireEvent.change(name(), { target: { value: "" } });
    fireEvent.blur(name());
    expect(name().value).toBe("Trip");
    fireEvent.change(name(), { target: { value: "  Trip " } });
    fireEvent.blur(name());
    fireEvent.change(name(), { target: { value: "Beach" } });
    fireEvent.keyDown(name(), { key: "Escape" });
    fireEvent.blur(name());
    expect(name().value).toBe("Trip");
    expect(props.onRename).not.toHaveBeenCalled();
    fireEvent.change(name(), { target: { value: "  Beach day  " } });
    fireEvent.blur(name());
    expect(props.onRename).toHaveBeenCalledWith("Beach day");
  });

  it("shows a name changed from outside", () => {
    const { rerender } = topBar();
    rerender({ projectName: "my clip" });
    expect(name().value).toBe("my clip");
  });

  it("media without captions: Media done, Transcribe current, and the sheet opens on Subtitles", () => {
    topBar({ canExport: false, canExportSubtitles: true, wordCount: 0 });
    const media = document.querySelector('[data-step="media"]')!;
    const transcribe = document.querySelector('[data-step="transcribe"]')!;
    expect(media.className).toContain("step--done");
    expect(transcribe.getAttribute("aria-current")).toBe("step");
    fireEvent.click(screen.getByTitle("Export the video or save subtitles (Ctrl+E exports the video)"));
    expect(screen.getByRole("tab", { name: "Video" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("tab", { name: "Subtitles" }).getAttribute("aria-selected")).toBe("true");
  });

  it("while busy the current step shows a spinner and the status, with the encoder in its title", () => {
    topBar({
      isBusy: true,
      isExporting: true,
      exportProgress: 37,
      status: "Exporting 37%",
      wordCount: 5,
      canExport: true,
      canExportSubtitles: true,
    });
    const step = document.querySelector('[data-step="export"]')!;
    expect(step.textContent).toBe("Exporting 37%");
    expect(step.getAttribute("title")).toBe("Exporting 37% · Encoder: CPU");
    expect(step.querySelector(".spinner")).not.toBeNull();
    const button = document.querySelector(".topbar__export") as HTMLButtonElement;
    expect(button.textContent).toBe("37%");
    expect(button.disabled).toBe(true);
    expect((button.querySelector(".btn__progress") as HTMLElement).style.width).toBe("37%");
  });

  it("nothing to export: the button says so and is disabled", () => {
    topBar({ hasMedia: false, videoInfo: null });
    expect(screen.getByTitle("Transcribe first to export")).toHaveProperty("disabled", true);
    expect(document.querySelector('[data-step="export"]')).toHaveProperty("disabled", true);
  });

  it("the sheet lists sizes for the media, marks the chosen rows and runs the go button", () => {
    const { props } = topBar({
      canExport: true,
      canExportSubtitles: true,
      wordCount: 3,
      videoInfo: probe("/a.mp4", { width: 1280, height: 720 }),
      exportQuality: "1080",
    });
    fireEvent.click(document.querySelector(".topbar__export")!);
    const source = document.querySelector('.sheet-row[data-value="source"]')!;
    expect(source.textContent).toContain("Source · 720p");
    expect(source.textContent).toContain("1280 × 720");
    const fullHd = document.querySelector('.sheet-row[data-value="1080"]')!;
    expect(fullHd.getAttribute("aria-pressed")).toBe("true");
    expect(fullHd.textContent).toContain("1920 × 1080upscaled");
    fireEvent.click(document.querySelector('.sheet-row[data-value="webm"]')!);
    expect(props.onExportFormatChange).toHaveBeenCalledWith("webm");
    fireEvent.click(screen.getByText("Export 1080p · MP4 video"));
    expect(props.onExport).toHaveBeenCalled();
    expect(document.querySelector(".export-sheet")).toBeNull();
  });

  it("the menu runs its items and closes", () => {
    const { props } = topBar({ theme: "dark" });
    fireEvent.click(screen.getByLabelText("More"));
    fireEvent.click(screen.getByText("Light theme"));
    expect(props.onToggleTheme).toHaveBeenCalled();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("the sheet and the menu hold the keys while open; Escape closes them and the focus goes back to their button", () => {
    const editorKeys = vi.fn();
    window.addEventListener("keydown", editorKeys);
    try {
      topBar({ canExport: true, canExportSubtitles: true, wordCount: 3 });
      for (const [button, overlay] of [
        [document.querySelector<HTMLElement>(".topbar__export")!, ".export-sheet"],
        [screen.getByLabelText("More"), ".topbar__menu"],
      ] as const) {
        button.focus();
        fireEvent.click(button);
        const open = document.querySelector<HTMLElement>(overlay)!;
        expect(document.activeElement).toBe(open);
        for (const key of [" ", "ArrowRight", "e"]) fireEvent.keyDown(open, { key });
        expect(editorKeys).not.toHaveBeenCalled();
        act(() => void fireEvent.keyDown(open, { key: "Escape" }));
        expect(document.querySelector(overlay)).toBeNull();
        expect(document.activeElement).toBe(button);
      }
      expect(editorKeys).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("keydown", editorKeys);
    }
  });
});

describe("EditorRail", () => {
  it("a locked tab is dimmed with a lock yet still opens", () => {
    const onChange = vi.fn();
    render(<EditorRail active="media" onChange={onChange} lockedTabs={["translate"]} />);
    const translate = screen.getByTitle("Translate — transcribe first");
    expect(translate.className).toContain("rail__item--locked");
    expect(translate.querySelector(".rail__lock")).not.toBeNull();
    fireEvent.click(translate);
    expect(onChange).toHaveBeenCalledWith("translate");
    expect(screen.getByTitle("Media").getAttribute("aria-current")).toBe("page");
  });
});

function mediaPanel(over: Partial<MediaPanelProps> = {}) {
  const props: MediaPanelProps = {
    variant: "panel",
    videoInfo: probe("/media/clip.mp4", { width: 1920, height: 1080 }),
    stagedMedia: null,
    fileOver: false,
    isLoadingVideo: false,
    isTranscribing: false,
    transcribeCleaning: null,
    hasWords: false,
    language: "auto",
    translateToEnglish: false,
    keepFillers: false,
    cleanTranscribe: false,
    source: "whisper",
    activeModel: "tiny",
    transcribeKey: "",
    autoTranscribe: true,
    onAutoTranscribeChange: vi.fn(),
    onChooseFile: vi.fn(),
    onReframe: vi.fn(),
    onAudioFrameChange: vi.fn(),
    onLanguageChange: vi.fn(),
    onTranslateToEnglishChange: vi.fn(),
    onKeepFillersChange: vi.fn(),
    onCleanTranscribeChange: vi.fn(),
    onTranscribe: vi.fn(),
    onOpenSettings: vi.fn(),
    onClearStaged: vi.fn(),
    onCreate: vi.fn(),
    ...over,
  };
  const view = render(<MediaPanel {...props} />);
  return { props, rerender: (more: Partial<MediaPanelProps>) => view.rerender(<MediaPanel {...props} {...more} />) };
}

describe("MediaPanel", () => {
  it("reframing a 16:9 video to 9:16 shows where it was cropped from and the position at 50%", () => {
    const { props, rerender } = mediaPanel();
    expect(screen.getByText("Crop the video to another shape")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "9:16" }));
    expect(props.onReframe).toHaveBeenCalledWith({ aspect: "9:16", pan: 0.5 });
    const cropped = {
      ...probe("/media/clip.mp4"),
      width: 606,
      height: 1080,
      source_width: 1920,
      source_height: 1080,
      crop: { x: 657, y: 0, w: 606, h: 1080 },
      reframe: { aspect: "9:16", pan: 0.5 },
    };
    rerender({ videoInfo: cropped });
    expect(screen.getByText("Cropped from 1920×1080")).toBeTruthy();
    expect(screen.getByText("50%")).toBeTruthy();
    expect(screen.getByText("Left to right, or drag the picture in the preview")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Original" }));
    expect(props.onReframe).toHaveBeenLastCalledWith(null);
  });

  it("an audio file shows its codec, the frame presets, the background colour and Replace audio, and no position", () => {
    const { props } = mediaPanel({
      videoInfo: { ...probe("/media/talk.wav", { audio_only: true, codec: "pcm_s16le" }), width: 1080, height: 1920 },
    });
    expect(screen.getByText("Audio · PCM_S16LE")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "9:16" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("tab", { name: "16:9" }));
    expect(props.onAudioFrameChange).toHaveBeenCalledWith({ width: 1920, height: 1080 });
    expect(screen.getByText("Background")).toBeTruthy();
    expect(screen.getByText("Replace audio")).toBeTruthy();
    expect(screen.queryByText("Position")).toBeNull();
  });

  it("a cloud engine without a key disables Transcribe and offers the settings; no English switch", () => {
    const { props } = mediaPanel({ source: "groq", activeModel: "whisper-large-v3-turbo", transcribeKey: " " });
    expect(screen.getByText(/Groq needs an API key\./)).toBeTruthy();
    fireEvent.click(screen.getByText("Add it in Settings"));
    expect(props.onOpenSettings).toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Transcribe" })).toHaveProperty("disabled", true);
    expect(screen.queryByText("Translate straight to English")).toBeNull();
  });

  it("the Transcribe button counts the seconds, then the minutes, and shows the clean-up's percentage", () => {
    vi.useFakeTimers();
    const { rerender } = mediaPanel({ hasWords: true });
    expect(screen.getByRole("button", { name: "Transcribe again" })).toBeTruthy();
    rerender({ isTranscribing: true });
    act(() => void vi.advanceTimersByTime(59_000));
    expect(document.querySelector(".transcribe-card__go")!.textContent).toBe(" Transcribing… 59s");
    act(() => void vi.advanceTimersByTime(1000));
    expect(document.querySelector(".transcribe-card__go")!.textContent).toBe(" Transcribing… 1m 0s");
    rerender({ isTranscribing: true, transcribeCleaning: 41.6 });
    expect(document.querySelector(".transcribe-card__go")!.textContent).toBe(" Cleaning the sound… 42%");
  });

  it("start card: a staged file with its folder, and the create button's label and hints", () => {
    const { props, rerender } = mediaPanel({ variant: "start", videoInfo: null, stagedMedia: null });
    expect(screen.getByText("Choose a file above to continue.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Create project and transcribe" })).toHaveProperty("disabled", true);
    rerender({ stagedMedia: "/home/me/clips/beach.mp4", source: "openai", transcribeKey: "" });
    expect(screen.getByText("beach.mp4")).toBeTruthy();
    expect(screen.getByText("/home/me/clips")).toBeTruthy();
    expect(screen.getByText("The project is created; add the API key in Settings to transcribe.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Create project and transcribe" }));
    expect(props.onCreate).toHaveBeenCalled();
    fireEvent.click(screen.getByTitle("Remove this file"));
    expect(props.onClearStaged).toHaveBeenCalled();
    rerender({ stagedMedia: "beach.mp4", autoTranscribe: false });
    expect(screen.getByText("Ready to add")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Create project" })).toBeTruthy();
  });
});
