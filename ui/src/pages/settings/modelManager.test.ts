import { describe, expect, it, vi } from "vitest";
import { GuideModels } from "../guide/guideModels";
import { ModelManager, modelsDescription, sizeLine, type WhisperModelInfo } from "./modelManager";

const model = (name: string, installed = false, bytes: number | null = null): WhisperModelInfo => ({
  name,
  display_name: name,
  size_mb: 142,
  is_installed: installed,
  file_size_bytes: bytes,
});

/** A stand-in for the backend: the download waits until the test settles it. */
function fakeBackend(list: WhisperModelInfo[]) {
  let settle: { resolve: (v: unknown) => void; reject: (e: unknown) => void } | null = null;
  const calls: string[] = [];
  return {
    calls,
    commands: {
      getInstalledModels: vi.fn(async () => {
        calls.push("list");
        return list.map((m) => ({ ...m }));
      }),
      downloadWhisperModel: vi.fn((name: string) => {
        calls.push(`download ${name}`);
        return new Promise((resolve, reject) => (settle = { resolve, reject }));
      }),
      deleteWhisperModel: vi.fn(async (name: string) => {
        calls.push(`delete ${name}`);
      }),
    },
    finish: (answer: unknown) => settle!.resolve(answer),
    fail: (message: string) => settle!.reject(message),
    list,
  };
}

function notices(confirmAnswer = true) {
  return { success: vi.fn(), error: vi.fn(), confirm: vi.fn(async () => confirmAnswer) };
}

describe("model manager", () => {
  it("describes the list and each size", () => {
    expect(modelsDescription([model("tiny")])).toBe(
      "No local models yet — download one to transcribe without internet.",
    );
    expect(modelsDescription([model("tiny"), model("base", true), ...["a", "b", "c", "d"].map((n) => model(n))])).toBe(
      "1 of 6 Whisper models installed.",
    );
    const fmt = (b: number) => `${b} B`;
    expect([
      sizeLine(model("a", true, 2048), fmt),
      sizeLine(model("a", true, 0), fmt),
      sizeLine(model("a", true), fmt),
    ]).toEqual(["2048 B", "142 MB download", "142 MB download"]);
  });

  it("downloads with a live percentage, re-reads the list only after success, and always ends the download", async () => {
    const backend = fakeBackend([model("base"), model("small")]);
    const n = notices();
    const manager = new ModelManager(backend.commands, n);
    await manager.loadModels();
    let renders = 0;
    manager.subscribe(() => renders++);

    const done = manager.downloadModel("base");
    expect(manager.state).toMatchObject({ downloading: "base", downloadPercent: { base: 0 } });
    await manager.downloadModel("small"); // one at a time
    expect(backend.commands.downloadWhisperModel).toHaveBeenCalledTimes(1);

    renders = 0;
    for (let i = 0; i < 1000; i++) manager.onProgress({ model: "base", progress: Math.floor(i / 100) });
    manager.onProgress({ model: "small", progress: 40 }); // started elsewhere: noted, no bar
    expect(renders).toBe(10);
    expect(manager.state.downloadPercent).toEqual({ base: 9, small: 40 });

    backend.list[0].is_installed = true;
    backend.finish("Model base is already installed"); // counts as success
    await done;
    expect(backend.calls).toEqual(["list", "download base", "list"]);
    expect(n.success).toHaveBeenCalledWith("Model base downloaded");
    expect(manager.state.downloading).toBeNull();
    expect(manager.state.downloadPercent).toEqual({ small: 40 });
    expect(manager.state.models[0].is_installed).toBe(true);

    const failed = manager.downloadModel("small");
    backend.fail("Download failed with status: 404 Not Found");
    await failed;
    expect(n.error).toHaveBeenCalledWith("Download failed with status: 404 Not Found");
    expect(backend.calls.filter((c) => c === "list")).toHaveLength(2);
    expect(manager.state.downloading).toBeNull();
    expect(manager.state.downloadPercent).toEqual({});
  });

  it("deletes only after a yes, and keeps the list when it cannot be read", async () => {
    const backend = fakeBackend([model("base", true)]);
    const no = notices(false);
    await new ModelManager(backend.commands, no).deleteModel("base");
    expect(backend.commands.deleteWhisperModel).not.toHaveBeenCalled();

    const yes = notices(true);
    const manager = new ModelManager(backend.commands, yes);
    await manager.deleteModel("base");
    expect(yes.confirm).toHaveBeenCalledWith(
      expect.objectContaining({
        title: "Delete model",
        message: "Delete the base model? You'll need to download it again to use it.",
      }),
    );
    expect(yes.success).toHaveBeenCalledWith("Model base deleted");

    backend.commands.deleteWhisperModel.mockRejectedValueOnce("Model base is not installed");
    await manager.deleteModel("base");
    expect(yes.error).toHaveBeenCalledWith("Delete failed: Model base is not installed");

    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    backend.commands.getInstalledModels.mockRejectedValueOnce("boom");
    await manager.loadModels();
    expect(manager.state.models.map((m) => m.name)).toEqual(["base"]);
    expect(quiet).toHaveBeenCalledWith("Failed to load models:", "boom");
    quiet.mockRestore();
  });
});

describe("guide models", () => {
  it("downloads and chooses a model, follows only its own progress, and reads the installed set after success", async () => {
    const backend = fakeBackend([model("base"), model("large-v3-turbo")]);
    const n = notices();
    const guide = new GuideModels(backend.commands, n);
    expect(guide.state.installed).toBeNull();
    await guide.readInstalled();
    expect([...guide.state.installed!]).toEqual([]);

    const chosen: string[] = [];
    const done = guide.download("base", "Base", (name) => chosen.push(name));
    expect(chosen).toEqual(["base"]);
    guide.onProgress({ model: "base", progress: 30 });
    guide.onProgress({ model: "small", progress: 90 }); // a download from the settings page
    expect(guide.state.progress).toBe(30);

    backend.list[0].is_installed = true;
    backend.finish("Model base downloaded successfully");
    await done;
    expect(n.success).toHaveBeenCalledWith("Base downloaded — ready to transcribe offline");
    expect([...guide.state.installed!]).toEqual(["base"]);
    expect(guide.state).toMatchObject({ downloading: null, progress: 30 });

    const failed = guide.download("large-v3-turbo", "Large V3 Turbo", () => {});
    expect(guide.state.progress).toBe(0);
    backend.fail("Download error: timed out");
    await failed;
    expect(n.error).toHaveBeenCalledWith("Download error: timed out");
    expect(guide.state.downloading).toBeNull();
    expect(backend.calls.filter((c) => c === "list")).toHaveLength(2);

    backend.commands.getInstalledModels.mockRejectedValueOnce("no folder");
    await guide.readInstalled();
    expect(guide.state.installed!.size).toBe(0);
  });

  it("a guide opened again knows nothing until the installed set is read afresh, unless its download still runs", async () => {
    const backend = fakeBackend([model("base", true)]);
    const guide = new GuideModels(backend.commands, notices());
    await guide.readInstalled();
    guide.opened();
    expect(guide.state.installed).toBeNull();
    await Promise.resolve();
    await Promise.resolve();
    expect([...guide.state.installed!]).toEqual(["base"]);

    void guide.download("tiny", "Tiny", () => {});
    guide.onProgress({ model: "tiny", progress: 40 });
    guide.opened();
    expect(guide.state).toMatchObject({ downloading: "tiny", progress: 40 });
    expect(guide.state.installed).not.toBeNull();
  });
});
