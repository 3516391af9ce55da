import { describe, expect, it } from "vitest";
import type { Word } from "../../model/word";
import { captionsOf } from "../editorState";
import {
  TimelineController,
  type PressTarget,
  type TimelineInputs,
  type TimelinePointer,
  type TimelinePress,
  type TimelineScroller,
} from "./timelineController";

const word = (text: string, start: number, end: number): Word => ({ text, start, end, confidence: 1 });

/** A scroll area 1000 px wide at x = 100 on the page; a scroll of ours lands where it is told unless `smooth` holds it. */
class FakeScroller implements TimelineScroller {
  scrollLeft = 0;
  clientWidth = 1000;
  scrollWidth = 100000;
  readonly scrolls: { left: number; behavior: string }[] = [];
  getBoundingClientRect = () => ({ left: 100 });
  scrollTo = (o: { left: number; behavior: "auto" | "smooth" }) => void this.scrolls.push(o);
}

/** The window's pointer listeners, fired by the tests. */
class FakeWindow {
  readonly listeners = new Map<string, Set<(e: TimelinePointer) => void>>();
  listen = (type: string, listener: (e: TimelinePointer) => void) => {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
    return () => void this.listeners.get(type)!.delete(listener);
  };
  fire(type: string, clientX = 0, pointerId = 1) {
    for (const l of [...(this.listeners.get(type) ?? [])]) l({ clientX, pointerId });
  }
  count = () => [...this.listeners.values()].reduce((n, s) => n + s.size, 0);
}

class FakeTarget implements PressTarget {
  captured: number[] = [];
  lost = new Set<() => void>();
  setPointerCapture = (id: number) => void this.captured.push(id);
  addEventListener = (_type: "lostpointercapture", l: () => void) => void this.lost.add(l);
  removeEventListener = (_type: "lostpointercapture", l: () => void) => void this.lost.delete(l);
}

const press = (
  clientX: number,
  over: Partial<TimelinePress> = {},
): TimelinePress & { prevented: boolean; stopped: boolean } => {
  const e = {
    clientX,
    pointerId: 1,
    button: 0,
    pointerType: "mouse",
    prevented: false,
    stopped: false,
    preventDefault: () => void (e.prevented = true),
    stopPropagation: () => void (e.stopped = true),
    ...over,
  };
  return e;
};

function setup(over: Partial<TimelineInputs> = {}) {
  const win = new FakeWindow();
  const scroller = new FakeScroller();
  const timeline = new TimelineController({ listen: win.listen });
  const log: string[] = [];
  const changes: Word[][] = [];
  let inputs: TimelineInputs = {
    info: { path: "/v.mp4" },
    duration: 100,
    currentTime: 0,
    isPlaying: false,
    words: [word("hello", 2, 2.5), word("world", 2.5, 3), word("again", 4, 5)],
    wordsPerCaption: 2,
    onSeek: (t) => void log.push(`seek ${t}`),
    onBeginEdit: (label) => void log.push(`step ${label}`),
    onWordsChange: (w) => void changes.push(w),
    onSelectCaption: (i) => void log.push(`select ${i}`),
    ...over,
  };
  timeline.setScroller(scroller);
  timeline.update(inputs);
  const set = (patch: Partial<TimelineInputs>) => timeline.update((inputs = { ...inputs, ...patch }));
  const captions = () => captionsOf(inputs.words, inputs.wordsPerCaption);
  return { timeline, win, scroller, log, changes, set, captions };
}

describe("timeline zoom", () => {
  it("fits once per media path, then belongs to the wheel with Ctrl and the slider", () => {
    const t = setup({ duration: 20 });
    t.timeline.fit();
    expect(t.timeline.state).toMatchObject({ pps: 48.8, fittedFor: "/v.mp4" });
    t.timeline.zoomTo(99.6);
    t.timeline.fit(); // the same path again: the user's zoom stays
    expect(t.timeline.state.pps).toBe(100);
    const wheel = (ctrlKey: boolean, deltaY: number) => {
      const e = { ctrlKey, deltaY, prevented: false, preventDefault: () => void (e.prevented = true) };
      t.timeline.wheel(e);
      return e.prevented;
    };
    expect(wheel(false, 1)).toBe(false); // scrolls as usual
    expect(t.timeline.state.pps).toBe(100);
    expect(wheel(true, 1)).toBe(true);
    expect(t.timeline.state.pps).toBeCloseTo(88, 9);
    t.set({ info: { path: "/other.mp4" }, duration: 600 });
    t.timeline.fit();
    expect(t.timeline.state).toMatchObject({ pps: 8, fittedFor: "/other.mp4" });
    const none = setup({ duration: 0 });
    none.timeline.fit();
    expect(none.timeline.state).toMatchObject({ pps: 60, fittedFor: null });
  });
});

describe("timeline follow", () => {
  it("centres a playhead near an edge, smoothly while paused and at once while playing", () => {
    const t = setup({ currentTime: 5 });
    t.timeline.followPlayhead(); // 300 px: in view
    expect(t.scroller.scrolls).toEqual([]);
    t.set({ currentTime: 16 }); // 960 px: within 80 px of the right edge
    t.timeline.followPlayhead();
    t.set({ currentTime: 30, isPlaying: true });
    t.timeline.followPlayhead();
    expect(t.scroller.scrolls).toEqual([
      { left: 460, behavior: "smooth" },
      { left: 1300, behavior: "auto" },
    ]);
  });

  it("stops when the user scrolls the playhead out of view, not on our own scroll's way there, and resumes only by a scroll that finds it", () => {
    const t = setup({ currentTime: 16 });
    t.timeline.followPlayhead();
    t.scroller.scrollLeft = 200; // our smooth scroll on its way to 460: the playhead is still in view, but it says nothing
    t.timeline.scrolled();
    t.scroller.scrollLeft = 100;
    t.timeline.scrolled();
    expect(t.timeline.state).toMatchObject({ follow: true, scrollLeft: 100 });
    t.timeline.userScrolls(); // the user's wheel: the scroll is no longer ours
    t.scroller.scrollLeft = 2000;
    t.timeline.scrolled();
    expect(t.timeline.state).toMatchObject({ follow: false, scrollLeft: 2000 });
    t.set({ currentTime: 50 }); // playing into view scrolls nothing, so it does not resume
    t.timeline.followPlayhead();
    expect(t.scroller.scrolls).toHaveLength(1);
    t.scroller.scrollLeft = 2500;
    t.timeline.scrolled(); // 3000 px now lies in 2500 to 3500
    expect(t.timeline.state.follow).toBe(true);
  });
});

describe("timeline scrub", () => {
  it("seeks to the pointer on the ruler and on every move in the window until let go, within the media", () => {
    const t = setup();
    t.scroller.scrollLeft = 60;
    const e = press(160);
    t.timeline.scrub(e); // (160 - 100 + 60) / 60 = 2 s
    expect(e.prevented).toBe(true);
    t.win.fire("pointermove", 40); // before the start
    t.win.fire("pointermove", 9000); // past the end
    t.win.fire("pointerup");
    t.win.fire("pointermove", 400);
    expect(t.log).toEqual(["seek 2", "seek 0", "seek 100"]);
    expect(t.win.count()).toBe(0);
    t.timeline.scrub(press(160, { button: 2 }));
    setup({ duration: 0 }).timeline.scrub(press(160));
    expect(t.log).toHaveLength(3);
  });
});

describe("timeline drags", () => {
  it("select on the press, open one step with the first move, and build every step from the words at the press", () => {
    const t = setup();
    const target = new FakeTarget();
    t.timeline.press(press(500), 0, t.captions()[0], "move", target);
    expect(target.captured).toEqual([1]);
    expect(t.timeline.draggedIndex).toBe(0);
    t.win.fire("pointermove", 500); // no move yet: no step
    t.win.fire("pointermove", 560, 2); // another pointer
    expect(t.log).toEqual(["select 0"]);
    t.win.fire("pointermove", 530);
    t.set({ words: t.changes[0] });
    t.win.fire("pointermove", 560);
    expect(t.log).toEqual(["select 0", "step Move caption"]);
    expect(t.changes.map((w) => w.map((x) => x.start))).toEqual([
      [2.5, 3, 4],
      [3, 3.5, 4],
    ]);
    t.win.fire("pointerup");
    expect([t.timeline.draggedIndex, t.win.count(), target.lost.size]).toEqual([null, 0, 0]);
  });

  it("trim the ends, end when the capture is lost, and leave a touch or a right press alone", () => {
    const t = setup();
    const target = new FakeTarget();
    t.timeline.press(press(500), 0, t.captions()[0], "trim-end", target);
    t.win.fire("pointermove", 560);
    expect(t.changes[0].map((w) => [w.start, w.end])).toEqual([
      [2, 2.5],
      [2.5, 4],
      [4, 5],
    ]);
    [...target.lost][0]();
    expect([t.timeline.draggedIndex, t.win.count()]).toEqual([null, 0]);
    for (const e of [press(500, { pointerType: "touch" }), press(500, { button: 2 })]) {
      t.timeline.press(e, 1, t.captions()[1], "move", target);
      expect(e.stopped).toBe(false);
    }
    t.timeline.press(press(500), 7, undefined, "move", target); // a caption gone
    expect([t.timeline.draggedIndex, t.log]).toEqual([null, ["select 0", "step Move caption"]]);
  });
});

describe("timeline text", () => {
  it("saves a changed text in one step and leaves an unchanged or emptied one alone", () => {
    const t = setup();
    const first = t.captions()[0];
    for (const text of ["hello world ", "   "]) t.timeline.saveText(first, text);
    t.timeline.saveText(undefined, "gone");
    expect([t.log, t.changes]).toEqual([[], []]);
    t.timeline.saveText(first, " hi there ");
    expect(t.log).toEqual(["step Edit caption text"]);
    expect(t.changes[0].map((w) => w.text)).toEqual(["hi", "there", "again"]);
  });
});
