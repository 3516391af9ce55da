import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FILLER_PRIMER } from "../../model/vocabulary";
import { ProjectLibrary } from "../../model/projectLibrary";
import { editorCaptions } from "../editorState";
import { MEDIA_MOVED_WARNING, droppedEntriesWarning } from "./open";
import { DROP_NO_MEDIA } from "./media";
import { NO_KEY_AUTO_WARNING } from "./transcribe";
import { KEPT_OPEN } from "./save";
import type { ConfirmAnswer, ConfirmOptions } from "../../shell/ConfirmProvider";
import { decideClose } from "../../shell/windowClose";
import {
  deferred,
  fakeBackend,
  newProject,
  openEditor,
  probe,
  settle,
  storedProject,
  words,
  type FakeBackend,
} from "../../../test/editorFakes";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const writes = (b: FakeBackend) => b.callsOf("write_project");

/** A stored project with media, opened. */
async function loaded(settings = {}) {
  const b = fakeBackend(settings);
  b.answers.set("get_video_info", probe("/media/clip.mp4"));
  const e = openEditor(storedProject(), b);
  await settle();
  return { b, e };
}

describe("opening", () => {
  it("keeps the encoder the backend reports and falls back to the CPU default on failure", async () => {
    const b = fakeBackend();
    b.answers.set("detect_gpu", { available: true, encoder: "h264_vaapi", name: "VAAPI" });
    const e = openEditor(newProject(), b);
    await settle();
    expect(e.store.state.gpu.name).toBe("VAAPI");

    const failing = fakeBackend();
    failing.answers.set("detect_gpu", () => Promise.reject("no"));
    const f = openEditor(newProject(), failing);
    await settle();
    expect(f.store.state.gpu).toEqual({ available: false, encoder: "libx264", name: "CPU" });
  });

  it.each([
    ["no words always opens on Media", [], "audio", "media"],
    ["a remembered tab is restored", ["a"], "audio", "audio"],
    ["an unknown value gives Captions", ["a"], "timeline", "text"],
    ["nothing stored gives Captions", ["a"], null, "text"],
  ])("rail: %s", (_name, texts, stored, expected) => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    const project = storedProject({ words: words(...(texts as string[])) });
    if (stored) b.storage.set(`morvela_rail_${project.meta.id}`, stored as string);
    const e = openEditor(project, b);
    expect(e.store.state.railTab).toBe(expected);
    e.setRailTab("translate");
    expect(b.storage.get(`morvela_rail_${project.meta.id}`)).toBe("translate");
  });

  it("a stored project with unreadable word entries opens with the rest and says how many were left out", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    const { meta, data } = storedProject({ words: words("hello", "world") });
    const stored = { ...data, words: [null, ...data.words, 7, { text: "lost" }], translatedSentences: [null] };
    b.answers.set("read_project", stored);
    const library = new ProjectLibrary(b.services.call);
    const opened = await library.loadProject(meta.id);
    const e = openEditor({ ...opened, meta }, b);
    await settle();
    expect(b.toasts).toEqual([
      {
        type: "warning",
        message: "This project's file is damaged: 4 unreadable entries were left out of its transcript.",
      },
    ]);
    expect(editorCaptions(e.store.state.doc).map((c) => c.text)).toEqual(["hello world"]);
    expect(e.store.state.railTab).toBe("text");
    // Nothing is written until something changes.
    expect(writes(b)).toHaveLength(0);

    // A project that reads whole opens without a word.
    const whole = fakeBackend();
    whole.answers.set("get_video_info", probe("/media/clip.mp4"));
    whole.answers.set("read_project", data);
    openEditor({ ...(await new ProjectLibrary(whole.services.call).loadProject(meta.id)), meta }, whole);
    await settle();
    expect(whole.toasts).toEqual([]);
    expect(droppedEntriesWarning(1)).toBe(
      "This project's file is damaged: 1 unreadable entry was left out of its transcript.",
    );
  });

  it("seeks to the stored playhead, and writes nothing for a matching probe, a moved playhead or 3 s idle", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    const e = openEditor(storedProject({ currentTime: 2.5 }), b);
    expect(e.store.state.seekTime).toBe(2.5);
    expect(e.store.state.saveState).toBe("saved");
    await settle();
    e.timeUpdate(3.1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(writes(b)).toHaveLength(0);
  });

  it("a changed probe replaces the description (keeping the reframe) and is saved", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/clip.mp4", { width: 640, height: 480 }));
    const project = storedProject();
    const e = openEditor(project, b);
    e.reframe({ aspect: "9:16", pan: 0.5 });
    await settle();
    expect(e.store.state.doc.videoInfo).toMatchObject({
      source_width: 640,
      source_height: 480,
      reframe: { aspect: "9:16" },
    });
    await vi.advanceTimersByTimeAsync(1500);
    expect(writes(b)).toHaveLength(1);
  });

  it("a failed probe warns, keeps the stored description, and a reply after closing is dropped", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", () => Promise.reject("No such file"));
    const project = storedProject();
    const e = openEditor(project, b);
    await settle();
    expect(b.toasts).toEqual([{ type: "warning", message: MEDIA_MOVED_WARNING }]);
    expect(e.store.state.doc.videoInfo).toBe(project.data.videoInfo);

    const late = deferred<unknown>();
    const c = fakeBackend();
    c.answers.set("get_video_info", () => late.promise);
    const closed = openEditor(storedProject(), c);
    closed.close();
    late.resolve(probe("/media/clip.mp4", { width: 999 }));
    await settle();
    expect(closed.store.state.doc.videoInfo?.width).toBe(320);
  });
});

describe("media", () => {
  it("create: loads the staged file, renames the untitled project, writes once 1.5 s later, then the thumbnail", async () => {
    const b = fakeBackend({ autoTranscribe: false });
    b.answers.set("get_video_info", probe("/media/my_trip-day.mp4", { duration: 40 }));
    const e = openEditor(newProject(), b, "/media/my_trip-day.mp4");
    expect(e.store.state.stagedMedia).toBe("/media/my_trip-day.mp4");
    await e.create();
    expect(e.store.state.stagedMedia).toBeNull();
    expect(e.store.state.projectName).toBe("my trip day");
    expect(b.toasts.at(-1)).toEqual({ type: "success", message: "Loaded my_trip-day.mp4" });
    await vi.advanceTimersByTimeAsync(1499);
    expect(writes(b)).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    const [w] = writes(b);
    expect(w.data).toMatchObject({ words: [], currentTime: 0, videoInfo: { path: "/media/my_trip-day.mp4" } });
    expect((w.meta as { name: string }).name).toBe("my trip day");
    expect(b.callsOf("capture_project_thumbnail")).toEqual([
      { id: "p-test", videoPath: "/media/my_trip-day.mp4", timeSeconds: 3 },
    ]);
    expect(writes(b)).toHaveLength(1);
  });

  it("a named project keeps its name; a failed probe changes nothing", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", () => Promise.reject("Invalid data found"));
    const project = storedProject({ words: [] });
    const e = openEditor(project, b);
    await settle();
    b.toasts.length = 0;
    const before = e.store.state.doc;
    await e.loadMedia("/media/other.mp4");
    expect(b.toasts).toEqual([{ type: "error", message: "Could not load video: Invalid data found" }]);
    expect(e.store.state.doc).toBe(before);
    expect(e.store.state.isLoadingVideo).toBe(false);
    b.answers.set("get_video_info", probe("/media/other.mp4"));
    await e.loadMedia("/media/other.mp4");
    expect(e.store.state.projectName).toBe("My clip");
  });

  it("drops: a non-media file warns, an empty project stages, a transcribed one asks first", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/new.mov"));
    const empty = openEditor(newProject(), b);
    await empty.dropFiles(["/tmp/notes.txt"]);
    expect(b.toasts.at(-1)).toEqual({ type: "warning", message: DROP_NO_MEDIA });
    await empty.dropFiles(["/tmp/notes.txt", "/media/new.mov"]);
    expect(empty.store.state.stagedMedia).toBe("/media/new.mov");
    // Probed when staged; nothing is loaded until "Create project".
    expect(b.callsOf("get_video_info")).toEqual([{ path: "/media/new.mov" }]);
    expect(empty.store.state.doc.videoInfo).toBeNull();

    const project = storedProject({ words: words("a", "b", "c") });
    b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
    const e = openEditor(project, b);
    await settle();
    b.confirmAnswer.value = false;
    await e.dropFiles(["C:\\clips\\new.mov"]);
    expect(b.confirms).toEqual(['Replace the media with "new.mov"?']);
    expect(e.store.state.doc.words).toHaveLength(3);
    b.confirmAnswer.value = true;
    await e.dropFiles(["/media/new.mov"]);
    expect(e.store.state.doc).toMatchObject({ videoPath: "/media/new.mov", words: [], pristineWords: null, cuts: [] });
  });

  it.each([
    ["empty", "Could not load video: FFprobe failed. The file is empty."],
    ["not_media", "Could not load video: FFprobe failed. The file is not a video or audio file that can be read."],
    ["damaged", "Could not load video: FFprobe failed. The file is damaged."],
    [null, "Could not load video: FFprobe failed"],
  ])(
    "a file that cannot be read (%s) says so when staged, whichever way it came, and is not kept",
    async (problem, message) => {
      const b = fakeBackend();
      const probed = deferred<never>();
      b.answers.set("get_video_info", () => probed.promise);
      b.answers.set("media_problem", problem);
      // Dropped on Home: handed to the new project's start card.
      const e = openEditor(newProject(), b, "/media/clip.mp4");
      expect(e.store.state).toMatchObject({ stagedMedia: "/media/clip.mp4", isLoadingVideo: true });
      probed.reject("FFprobe failed");
      await settle();
      expect(b.callsOf("media_problem")).toEqual([{ path: "/media/clip.mp4" }]);
      expect(b.toasts).toEqual([{ type: "error", message }]);
      expect(e.store.state).toMatchObject({ stagedMedia: null, isLoadingVideo: false });

      // Dropped on the start card, then chosen with its "Change" button.
      b.answers.set("get_video_info", () => Promise.reject("FFprobe failed"));
      await e.dropFiles(["/media/other.mp4"]);
      e.stageMedia("/media/third.mp4");
      await settle();
      expect(b.toasts.map((t) => t.message)).toEqual([message, message, message]);
      expect(e.store.state.stagedMedia).toBeNull();
      expect(writes(b)).toHaveLength(0);
    },
  );

  describe("a file cut short", () => {
    const CUT = "The video could only be read up to 0:03.2 of 0:12.0. The file may be damaged.";

    it("is told when staged, beside the probe: Create project does not wait for it, and the file goes on", async () => {
      const b = fakeBackend({ autoTranscribe: false });
      const checked = deferred<string | null>();
      b.answers.set("get_video_info", probe("/media/cut.mp4", { duration: 12 }));
      b.answers.set("check_media_end", () => checked.promise);
      const e = openEditor(newProject(), b, "/media/cut.mp4");
      await settle();
      expect(b.callsOf("check_media_end")).toEqual([{ path: "/media/cut.mp4" }]);
      expect(e.store.state).toMatchObject({ stagedMedia: "/media/cut.mp4", isLoadingVideo: false });
      await e.create();
      expect(e.store.state.doc.videoPath).toBe("/media/cut.mp4");
      checked.resolve(CUT);
      await settle();
      expect(b.toasts).toEqual([
        { type: "success", message: "Loaded cut.mp4" },
        { type: "warning", message: CUT },
      ]);
      expect(e.store.state.doc.videoInfo).not.toBeNull();
    });

    it.each([
      ["a whole file", null, () => {}],
      ["a check that fails", "fail", () => {}],
      ["a file removed meanwhile", CUT, (e: ReturnType<typeof openEditor>) => e.clearStaged()],
      ["a file staged over meanwhile", CUT, (e: ReturnType<typeof openEditor>) => e.stageMedia("/media/other.mp4")],
    ])("says nothing for %s", async (_name, answer, meanwhile) => {
      const b = fakeBackend();
      const checked = deferred<string | null>();
      b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
      b.answers.set("check_media_end", (args: Record<string, unknown>) =>
        args.path === "/media/cut.mp4" ? checked.promise : null,
      );
      const e = openEditor(newProject(), b, "/media/cut.mp4");
      await settle();
      meanwhile(e);
      await settle();
      if (answer === "fail") checked.reject("FFprobe failed");
      else checked.resolve(answer);
      await settle();
      expect(b.toasts).toEqual([]);
    });
  });

  it("a staged file removed while its probe runs stays removed, without a message", async () => {
    const b = fakeBackend();
    const probed = deferred<never>();
    b.answers.set("get_video_info", () => probed.promise);
    b.answers.set("media_problem", "damaged");
    const e = openEditor(newProject(), b, "/media/clip.mp4");
    e.clearStaged();
    probed.reject("FFprobe failed");
    await settle();
    expect(b.toasts).toEqual([]);
    expect(e.store.state).toMatchObject({ stagedMedia: null, isLoadingVideo: false });
  });

  it.each([
    ["Replace", (e: ReturnType<typeof openEditor>) => e.replaceMedia("/media/new.mp4")],
    ["browsing", (e: ReturnType<typeof openEditor>) => e.browse()],
  ])("%s of present, transcribed media asks; declining changes nothing", async (_name, run) => {
    const b = fakeBackend();
    b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
    b.dialogAnswer.value = "/media/new.mp4";
    const e = openEditor(storedProject(), b);
    await settle();
    b.confirmAnswer.value = false;
    const before = e.store.state.doc;
    await run(e);
    expect(b.confirms).toHaveLength(1);
    expect(e.store.state.doc).toBe(before);
    b.confirmAnswer.value = true;
    await run(e);
    expect(e.store.state.doc.videoPath).toBe("/media/new.mp4");
    expect(e.store.state.doc.words).toEqual([]);
  });

  it("replacing the media of a translated, romanised project clears every list made from the old words", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
    const project = storedProject({
      words: words("hola", "amigos"),
      translatedWords: words("hello", "friends"),
      translatedSentences: words("hello friends"),
      romanizedWords: words("ola", "amigos"),
      romanizedTranslatedWords: words("helo", "frends"),
      scriptMode: "translated-roman",
      translationTargetLang: "en",
    });
    const e = openEditor(project, b);
    await settle();
    await e.replaceMedia("/media/new.mp4");
    expect(e.store.state.doc).toMatchObject({
      videoPath: "/media/new.mp4",
      words: [],
      translatedWords: [],
      translatedSentences: [],
      romanizedWords: [],
      romanizedTranslatedWords: [],
      scriptMode: "native",
    });
  });

  it("while the stored media is missing, any load relinks: words, first transcript and cuts stay, nothing is asked", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", () => Promise.reject("No such file"));
    const project = storedProject({
      words: words("keep", "these"),
      pristineWords: words("keep", "these"),
      cuts: [{ start: 1, end: 2 }],
    });
    const e = openEditor(project, b);
    await settle();
    expect(e.store.state.mediaMissing).toBe(true);
    b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
    await e.replaceMedia("/moved/clip.mp4");
    expect(b.confirms).toHaveLength(0);
    const doc = e.store.state.doc;
    expect(doc.videoPath).toBe("/moved/clip.mp4");
    expect(doc.words.map((w) => w.text)).toEqual(["keep", "these"]);
    expect(doc.pristineWords).toHaveLength(2);
    expect(doc.cuts).toEqual([{ start: 1, end: 2 }]);
    await vi.advanceTimersByTimeAsync(1500);
    expect((writes(b)[0].data as { words: unknown[] }).words).toHaveLength(2);
    // Relinked: the next replacement is an ordinary one again.
    b.confirmAnswer.value = false;
    await e.replaceMedia("/media/other.mp4");
    expect(b.confirms).toHaveLength(1);
  });

  it("browsing with a failing dialog only logs", async () => {
    const b = fakeBackend();
    const log = vi.fn();
    b.services.log = log;
    b.services.openDialog = () => Promise.reject("portal gone");
    const e = openEditor(newProject(), b);
    await e.browse();
    expect(log).toHaveBeenCalledWith("File dialog failed:", "portal gone");
    expect(b.toasts).toHaveLength(0);
  });
});

describe("saving", () => {
  it("a burst of changes writes once, 1.5 s after the last; the playhead rides along", async () => {
    const { b, e } = await loaded();
    for (let i = 0; i < 5; i++) {
      e.setLanguage(i % 2 ? "en" : "fr");
      await vi.advanceTimersByTimeAsync(1000);
    }
    e.timeUpdate(1.25);
    expect(writes(b)).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(500);
    await settle();
    expect(writes(b)).toHaveLength(1);
    expect(writes(b)[0].data).toMatchObject({ language: "fr", currentTime: 1.25 });
    expect(e.store.state.saveState).toBe("saved");
  });

  it("a rename writes after 1.5 s", async () => {
    const { b, e } = await loaded();
    e.rename("Holiday");
    await vi.advanceTimersByTimeAsync(1500);
    await settle();
    expect(writes(b)).toHaveLength(1);
    expect((writes(b)[0].meta as { name: string }).name).toBe("Holiday");
  });

  it("with autosave off an edit says idle and Ctrl+S writes at once", async () => {
    const { b, e } = await loaded({ autosave: false });
    e.setKeepFillers(true);
    expect(e.store.state.saveState).toBe("idle");
    await vi.advanceTimersByTimeAsync(5000);
    expect(writes(b)).toHaveLength(0);
    await e.saveNow();
    expect(writes(b)).toHaveLength(1);
    expect(e.store.state.saveState).toBe("saved");
  });

  it("a failed save says so, and the next change tries again", async () => {
    const { b, e } = await loaded();
    b.answers.set("write_project", () => Promise.reject("disk full"));
    e.setLanguage("de");
    await vi.advanceTimersByTimeAsync(1500);
    await settle();
    expect(e.store.state.saveState).toBe("error");
    expect(b.toasts.at(-1)).toEqual({ type: "error", message: "Could not save the project: disk full" });
    b.answers.set("write_project", null);
    e.setLanguage("it");
    await vi.advanceTimersByTimeAsync(1500);
    await settle();
    expect(writes(b)).toHaveLength(2);
    expect(e.store.state.saveState).toBe("saved");
  });

  it("closing with a change still waiting writes it at once", async () => {
    const { b, e } = await loaded();
    e.setLanguage("pt");
    e.close();
    await settle();
    expect(writes(b)).toHaveLength(1);
    expect(writes(b)[0].data).toMatchObject({ language: "pt" });
    await vi.advanceTimersByTimeAsync(3000);
    expect(writes(b)).toHaveLength(1);
  });

  it("the save line says Saved only once the last change is on disk", async () => {
    const { b, e } = await loaded();
    const state = () => e.store.state.saveState;
    expect(state()).toBe("saved");
    e.setLanguage("fr");
    expect(state()).toBe("saving");
    const first = deferred<unknown>();
    b.answers.set("write_project", () => first.promise);
    await vi.advanceTimersByTimeAsync(1500);
    expect(writes(b)).toHaveLength(1);
    expect(state()).toBe("saving");
    // A change while the first write is under way: its landing says nothing yet.
    e.setLanguage("de");
    first.resolve(null);
    await settle();
    expect(state()).toBe("saving");
    b.answers.set("write_project", null);
    await vi.advanceTimersByTimeAsync(1500);
    await settle();
    expect(writes(b).map((w) => (w.data as { language: string }).language)).toEqual(["fr", "de"]);
    expect(state()).toBe("saved");
  });

  it("writes land in the order they were asked for, one after another", async () => {
    const { b, e } = await loaded();
    const first = deferred<unknown>();
    let n = 0;
    b.answers.set("write_project", () => (n++ === 0 ? first.promise : null));
    e.setLanguage("fr");
    void e.saveNow();
    e.setLanguage("de");
    const second = e.saveNow();
    await settle();
    expect(writes(b)).toHaveLength(1);
    first.resolve(null);
    await second;
    expect(writes(b).map((w) => (w.data as { language: string }).language)).toEqual(["fr", "de"]);
    expect(e.store.state.saveState).toBe("saved");
  });

  it("a project without media is never written, not even by Ctrl+S or hiding", async () => {
    const b = fakeBackend();
    const e = openEditor(newProject(), b);
    e.setLanguage("fr");
    e.rename("Named");
    await e.saveNow();
    e.setActive(false);
    await vi.advanceTimersByTimeAsync(3000);
    expect(writes(b)).toHaveLength(0);
    expect(e.store.state.saveState).toBe("idle");
  });

  it("hiding pauses and saves; leaving while transcribing is refused with the status", async () => {
    const { b, e } = await loaded();
    const pause = vi.fn();
    e.store.media.register({ toggle: () => {}, pause });
    e.setActive(false);
    await settle();
    expect(pause).toHaveBeenCalled();
    expect(writes(b)).toHaveLength(1);

    const answer = deferred<unknown>();
    b.answers.set("transcribe_whisper", () => answer.promise);
    void e.transcribe();
    const exit = vi.fn();
    e.leave(exit);
    expect(exit).not.toHaveBeenCalled();
    expect(b.toasts.at(-1)).toEqual({ type: "info", message: "Transcribing… You can leave once it finishes." });
    answer.resolve(words("x"));
    await settle();
    e.leave(exit);
    expect(exit).toHaveBeenCalled();
  });
});

describe("closing the window", () => {
  /** A dialog that gives `answer` and remembers what it was asked. */
  const chooser = (answer: ConfirmAnswer) => {
    const asked: ConfirmOptions[] = [];
    const choose = async (options: ConfirmOptions) => {
      asked.push(options);
      return answer;
    };
    return { asked, choose };
  };

  it("autosave on: a change waiting for its timer is written at once, and closing waits for it", async () => {
    const { b, e } = await loaded();
    e.rename("Late edit");
    await vi.advanceTimersByTimeAsync(300);
    const { asked, choose } = chooser("cancel");
    expect(await e.beforeWindowCloses(choose)).toBe(true);
    expect(asked).toHaveLength(0);
    expect(writes(b).map((w) => (w.meta as { name: string }).name)).toEqual(["Late edit"]);
    expect(e.store.state.saveState).toBe("saved");
    await vi.advanceTimersByTimeAsync(3000);
    expect(writes(b)).toHaveLength(1);
  });

  it("autosave on: a write under way lands first, and is not made twice", async () => {
    const { b, e } = await loaded();
    const landing = deferred<unknown>();
    b.answers.set("write_project", () => landing.promise);
    e.setLanguage("fr");
    await vi.advanceTimersByTimeAsync(1500);
    let answered: boolean | null = null;
    void e.beforeWindowCloses(chooser("cancel").choose).then((v) => (answered = v));
    await settle();
    expect(answered).toBeNull();
    landing.resolve(null);
    await settle();
    expect(answered).toBe(true);
    expect(writes(b)).toHaveLength(1);
  });

  it("autosave on: a failed write keeps the window and says so", async () => {
    const { b, e } = await loaded();
    b.answers.set("write_project", () => Promise.reject("disk full"));
    e.setLanguage("fr");
    expect(await e.beforeWindowCloses(chooser("cancel").choose)).toBe(false);
    expect(b.toasts.at(-1)).toEqual({ type: "error", message: `Could not save the project: disk full\n${KEPT_OPEN}` });
    expect(e.store.state.saveState).toBe("error");
  });

  it.each([
    ["Save", "confirm", true, 1],
    ["Don't save", "other", true, 0],
    ["Cancel", "cancel", false, 0],
  ] as const)(
    "autosave off: unsaved changes are asked about, and %s does what it says",
    async (_label, answer, closes, written) => {
      const { b, e } = await loaded({ autosave: false });
      e.rename("Renamed");
      const { asked, choose } = chooser(answer);
      expect(await e.beforeWindowCloses(choose)).toBe(closes);
      expect(asked.map((o) => [o.title, o.confirmLabel, o.otherLabel, o.cancelLabel])).toEqual([
        ["Save changes to Renamed before closing?", "Save", "Don't save", "Cancel"],
      ]);
      expect(writes(b)).toHaveLength(written);
      expect(e.store.state.projectName).toBe("Renamed");
      expect(e.store.state.saveState).toBe(written ? "saved" : "idle");
    },
  );

  const lands = (): unknown => null;
  const fails = (): unknown => Promise.reject("disk full");
  it.each([
    ["lands", false, lands, [], true],
    ["fails", true, fails, ["Save changes to Left behind before closing?"], false],
  ] as const)(
    "a close request just after leaving waits for the write made on leaving; when that write %s",
    async (_how, autosaveOff, outcome, questions, closes) => {
      const { b, e } = await loaded({ autosave: !autosaveOff });
      const landing = deferred<void>();
      b.answers.set("write_project", () => landing.promise.then(outcome));
      e.rename("Left behind");
      // The view goes away as the route changes: leave, then close.
      e.leave(() => {});
      e.close();
      const { asked, choose } = chooser("cancel");
      let decided = false;
      const decision = decideClose(b.closeGuards.list(), choose).finally(() => (decided = true));
      await settle();
      expect(decided).toBe(false);
      landing.resolve();
      expect(await decision).toBe(closes);
      expect(asked.map((o) => o.title)).toEqual(questions);
      expect(writes(b)).toHaveLength(1);
      // Once it has ended, nothing of the project holds the window any more.
      expect(b.closeGuards.list()).toEqual([]);
    },
  );

  it("the open project holds the window until it is closed; closed with nothing to write, it lets go at once", async () => {
    const { b, e } = await loaded();
    expect(b.closeGuards.list()).toHaveLength(1);
    e.close();
    await settle();
    expect(b.closeGuards.list()).toEqual([]);
    expect(writes(b)).toHaveLength(0);
  });

  it("asks nothing and writes nothing when everything is on disk, or there is no media", async () => {
    const { b, e } = await loaded({ autosave: false });
    const { asked, choose } = chooser("cancel");
    expect(await e.beforeWindowCloses(choose)).toBe(true);
    const empty = openEditor(newProject(), b);
    empty.rename("No media");
    expect(await empty.beforeWindowCloses(choose)).toBe(true);
    expect(asked).toHaveLength(0);
    expect(writes(b)).toHaveLength(0);
  });
});

describe("transcription", () => {
  it("local engine: exactly five keys, never the key, the terms or the filler flag", async () => {
    const b = fakeBackend({ vocabulary: "Morvela\nAda", whisperModel: "tiny" }, { transcribeKey: "" });
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    b.answers.set("transcribe_whisper", words("hello", "there"));
    const e = openEditor(storedProject({ words: [], language: "en" }), b);
    await e.transcribe();
    expect(b.callsOf("transcribe_whisper")).toEqual([
      {
        videoPath: "/media/clip.mp4",
        model: "tiny",
        language: "en",
        translate: false,
        prompt: "Glossary: Morvela, Ada.",
      },
    ]);
  });

  it("cloud engine: all eight keys, with a null prompt when nothing is asked for", async () => {
    const b = fakeBackend({ source: "groq" }, { transcribeKey: "gsk_secret" });
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    b.answers.set("transcribe_cloud", words("hi"));
    const e = openEditor(storedProject({ words: [] }), b);
    await e.transcribe();
    e.setKeepFillers(true);
    await e.transcribe();
    const [plain, fillers] = b.callsOf("transcribe_cloud");
    expect(plain).toEqual({
      videoPath: "/media/clip.mp4",
      provider: "groq",
      apiKey: "gsk_secret",
      language: "auto",
      model: "whisper-large-v3-turbo",
      prompt: null,
      keyterms: [],
      fillerWords: false,
    });
    expect(fillers).toMatchObject({ prompt: FILLER_PRIMER, fillerWords: true });
  });

  it("success resets the translation lists, returns to the native script and opens Captions", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    b.answers.set("transcribe_whisper", words("new", "words", "here"));
    const e = openEditor(
      storedProject({
        translatedWords: words("traduit"),
        romanizedWords: words("r"),
        scriptMode: "translated",
        translationTargetLang: "fr",
      }),
      b,
    );
    e.selectCaption(0);
    const usageChanged = vi.fn();
    e.store.services.usageChanged = usageChanged;
    await e.transcribe();
    expect(usageChanged).toHaveBeenCalledTimes(1);
    const { doc, railTab, selectedCaption, isTranscribing } = e.store.state;
    expect(doc).toMatchObject({
      translatedWords: [],
      romanizedWords: [],
      scriptMode: "native",
      translationTargetLang: "",
    });
    expect(doc.words.map((w) => w.text)).toEqual(["new", "words", "here"]);
    expect(doc.pristineWords).toEqual(doc.words);
    expect(doc.pristineWords?.[0]).not.toBe(doc.words[0]);
    expect({ railTab, selectedCaption, isTranscribing }).toEqual({
      railTab: "text",
      selectedCaption: null,
      isTranscribing: false,
    });
    expect(b.toasts.at(-1)).toEqual({
      type: "success",
      message: "3 words ready. Pick a look in Templates on the right.",
    });
  });

  it("failure keeps the words, the translation and the script mode", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", probe("/media/clip.mp4"));
    b.answers.set("transcribe_whisper", () => Promise.reject("Model tiny not found. Please download it first."));
    const project = storedProject({ translatedWords: words("t"), scriptMode: "translated" });
    const e = openEditor(project, b);
    await settle();
    const before = e.store.state.doc;
    await e.transcribe();
    expect(e.store.state.doc).toBe(before);
    expect(e.store.state.isTranscribing).toBe(false);
    expect(b.toasts.at(-1)).toEqual({
      type: "error",
      message: "Transcription failed: Model tiny not found. Please download it first.",
    });
  });

  it("an answer for media replaced meanwhile is dropped, and so is one after closing", async () => {
    const b = fakeBackend();
    b.answers.set("get_video_info", (args: Record<string, unknown>) => probe(String(args.path)));
    const answer = deferred<unknown>();
    b.answers.set("transcribe_whisper", () => answer.promise);
    const e = openEditor(storedProject(), b);
    await settle();
    const run = e.transcribe();
    await e.replaceMedia("/media/other.mp4");
    answer.resolve(words("old", "file"));
    await run;
    expect(e.store.state.doc.words).toEqual([]);
    expect(e.store.state.isTranscribing).toBe(false);

    const later = deferred<unknown>();
    b.answers.set("transcribe_whisper", () => later.promise);
    const closed = openEditor(storedProject(), b);
    const run2 = closed.transcribe();
    closed.close();
    later.resolve(words("x"));
    await run2;
    expect(closed.store.state.doc.words).toHaveLength(2);
  });

  describe("clean-up first", () => {
    const cleanProject = (over = {}) => storedProject({ cleanTranscribe: true, words: [], ...over });

    it("runs in slot transcribe with progress, then transcribes the cleaned file; no listener is left", async () => {
      const b = fakeBackend();
      b.answers.set("get_video_info", probe("/media/clip.mp4"));
      const cleaned = deferred<string>();
      b.answers.set("enhance_audio", () => cleaned.promise);
      b.answers.set("transcribe_whisper", words("a"));
      const e = openEditor(cleanProject(), b);
      const run = e.transcribe();
      await settle();
      expect(e.store.state.transcribeCleaning).toBe(0);
      b.emit("enhance-progress", { slot: "preview", stage: "process", percent: 80 });
      b.emit("enhance-progress", { slot: "transcribe", stage: "process", percent: 42 });
      expect(e.store.state.transcribeCleaning).toBe(42);
      cleaned.resolve("/cache/clean.wav");
      await run;
      expect(b.callsOf("enhance_audio")).toEqual([
        { path: "/media/clip.mp4", cleanup: expect.objectContaining({ enhance: true }), slot: "transcribe" },
      ]);
      expect(b.callsOf("transcribe_whisper")[0].videoPath).toBe("/cache/clean.wav");
      expect(e.store.state.transcribeCleaning).toBeNull();
      expect(b.listeners.get("enhance-progress")?.size).toBe(0);
    });

    it("reuses a finished preview clean-up with the same options, not one without enhancement", async () => {
      const b = fakeBackend();
      b.answers.set("get_video_info", probe("/media/clip.mp4"));
      b.answers.set("enhance_audio", "/cache/separate.wav");
      b.answers.set("transcribe_whisper", words("a"));
      const e = openEditor(
        cleanProject({
          audio: { enhance: true, strength: "medium", hum: "off", boost: false, loudness: false, bleep: false },
        }),
        b,
      );
      e.store.set({ previewClean: { path: "/media/clip.mp4", key: "medium|off|-|-", file: "/cache/preview.wav" } });
      await e.transcribe();
      expect(b.callsOf("enhance_audio")).toHaveLength(0);
      expect(b.callsOf("transcribe_whisper")[0].videoPath).toBe("/cache/preview.wav");

      e.store.set({ previewClean: { path: "/media/clip.mp4", key: "-|off|b|-", file: "/cache/boost.wav" } });
      await e.transcribe();
      expect(b.callsOf("enhance_audio")).toHaveLength(1);
      expect(b.callsOf("transcribe_whisper")[1].videoPath).toBe("/cache/separate.wav");
    });

    it("a failed clean-up warns and transcribes the original; media without sound skips it", async () => {
      const b = fakeBackend();
      b.answers.set("get_video_info", probe("/media/clip.mp4"));
      b.answers.set("enhance_audio", () => Promise.reject("model missing"));
      b.answers.set("transcribe_whisper", words("a"));
      const e = openEditor(cleanProject(), b);
      await e.transcribe();
      expect(b.toasts[0]).toEqual({
        type: "warning",
        message: "The sound could not be cleaned, so the original is transcribed: model missing",
      });
      expect(b.callsOf("transcribe_whisper")[0].videoPath).toBe("/media/clip.mp4");
      expect(b.listeners.get("enhance-progress")?.size).toBe(0);

      const silent = fakeBackend();
      silent.answers.set("get_video_info", probe("/media/silent.mp4", { has_audio: false }));
      silent.answers.set("transcribe_whisper", words("a"));
      const s = openEditor(
        cleanProject({ videoPath: "/media/silent.mp4", videoInfo: probe("/media/silent.mp4", { has_audio: false }) }),
        silent,
      );
      await s.transcribe();
      expect(silent.callsOf("enhance_audio")).toHaveLength(0);
    });
  });

  describe("automatic start after Create project", () => {
    it.each([
      ["starts with the local engine", {}, "", probe("/m/a.mp4"), "transcribe_whisper", null],
      [
        "refuses a cloud engine without a key",
        { source: "deepgram" },
        "  ",
        probe("/m/a.mp4"),
        null,
        NO_KEY_AUTO_WARNING,
      ],
      ["does nothing for media without sound", {}, "", probe("/m/a.mp4", { has_audio: false }), null, null],
    ])("%s", async (_name, settings, key, info, expectedCall, warning) => {
      const b = fakeBackend({ autoTranscribe: true, ...settings }, { transcribeKey: key });
      b.answers.set("get_video_info", info);
      b.answers.set("transcribe_whisper", words("a"));
      const e = openEditor(newProject(), b, "/m/a.mp4");
      await e.create();
      await settle();
      const ran = b.calls.filter((c) => c.cmd.startsWith("transcribe_")).map((c) => c.cmd);
      expect(ran).toEqual(expectedCall ? [expectedCall] : []);
      expect(b.toasts.filter((t) => t.type === "warning").map((t) => t.message)).toEqual(warning ? [warning] : []);
      expect(e.store.state.autoTranscribePending).toBe(false);
    });
  });
});
