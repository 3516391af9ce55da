import { describe, expect, it } from "vitest";
import { deferred, probe, words } from "../../../test/editorFakes";
import { defaultCaptionStyle } from "../../style/captionStyle";
import type { MediaInfo } from "../../model/media";
import { StageController, type BleepTone, type CaptionOverlay, type StageInputs } from "./stageController";

/** A media element as the stage sees it: play and pause fire their events, the tests move the time. */
class FakeMedia extends EventTarget {
  currentTime = 0;
  paused = true;
  ended = false;
  duration = 10;
  readyState = 4;
  muted = false;
  volume = 1;
  playbackRate = 1;
  play() {
    this.paused = false;
    this.dispatchEvent(new Event("play"));
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
    this.dispatchEvent(new Event("pause"));
  }
  fire(type: string) {
    this.dispatchEvent(new Event(type));
  }
}

class FakeOverlay implements CaptionOverlay {
  readonly calls: string[] = [];
  readonly times: number[] = [];
  readonly ready = deferred<HTMLCanvasElement>();
  isDestroyed = false;
  drop: ((x: number, y: number, group: number) => void) | null = null;
  init = () => this.ready.promise;
  setWords = (w: readonly unknown[]) => void this.calls.push(`words ${w.length}`);
  setStyle = (s: { font_size: number }) => void this.calls.push(`style ${s.font_size}`);
  setBackdrop = (source: unknown, view: { x: number } | null) =>
    void this.calls.push(`backdrop ${source ? "video" : "none"} ${view ? view.x : "-"}`);
  update = (t: number) => void this.times.push(t);
  enableDrag = (cb: (x: number, y: number, group: number) => void) => {
    this.drop = cb;
    this.calls.push("drag on");
  };
  disableDrag = () => {
    this.drop = null;
    this.calls.push("drag off");
  };
  setIdleCursor = (c: string) => void this.calls.push(`cursor ${c || "(none)"}`);
  destroy = () => void (this.isDestroyed = true);
}

function setup(inputs: Partial<StageInputs> = {}, { audio = true } = {}) {
  const frames = new Map<number, () => void>();
  let nextFrame = 1;
  const tones: { levels: number[]; closed: boolean }[] = [];
  const overlays: FakeOverlay[] = [];
  const stage = new StageController({
    requestFrame: (cb) => {
      frames.set(nextFrame, cb);
      return nextFrame++;
    },
    cancelFrame: (id) => void frames.delete(id),
    createTone: () => {
      if (!audio) return null;
      const record = { levels: [] as number[], closed: false };
      tones.push(record);
      const tone: BleepTone = {
        to: (level) => void record.levels.push(level),
        close: () => void (record.closed = true),
      };
      return tone;
    },
    createOverlay: () => {
      const o = new FakeOverlay();
      overlays.push(o);
      return o;
    },
  });
  const video = new FakeMedia();
  const sound = new FakeMedia();
  stage.setVideo(video);
  stage.update({ info: probe("/clip.mp4"), cuts: [], bleeps: [], scale: 1, ...inputs });
  /** Runs the frames now waiting (each asks for its next). */
  const frame = (n = 1) => {
    for (let i = 0; i < n; i++) {
      const now = [...frames.values()];
      frames.clear();
      now.forEach((cb) => cb());
    }
  };
  return { stage, video, sound, frame, frames, tones, overlays };
}

const canvas = {} as HTMLCanvasElement;

/** Cropped to 9:16 from the middle of a 320 × 240 source: 185 pixels of slack across. */
const reframed: MediaInfo = {
  ...probe("/clip.mp4"),
  width: 135,
  height: 240,
  source_width: 320,
  source_height: 240,
  crop: { x: 92.5, y: 0, w: 135, h: 240 },
  reframe: { aspect: "9:16", pan: 0.5 },
};

describe("stage playback", () => {
  it("plays and pauses as the host's port; a seek before the metadata lands when it comes; none is taken without a video", () => {
    const { stage, video } = setup();
    stage.toggle();
    expect(video.paused).toBe(false);
    stage.toggle();
    expect(video.paused).toBe(true);
    stage.toggle();
    stage.pause();
    expect(video.paused).toBe(true);

    video.readyState = 0;
    expect(stage.seek(2.5)).toBe(true);
    expect(video.currentTime).toBe(0);
    video.readyState = 1;
    stage.metadataLoaded();
    expect(video.currentTime).toBe(2.5);
    stage.metadataLoaded(); // applied once
    video.currentTime = 1;
    stage.metadataLoaded();
    expect(video.currentTime).toBe(1);
    expect(stage.seek(3)).toBe(true);
    expect(video.currentTime).toBe(3);

    stage.setVideo(null);
    expect(stage.seek(1)).toBe(false);
    stage.toggle(); // nothing to play
  });
});

describe("a source served in the media's place", () => {
  /** The element starts over with the new source: no metadata yet, paused at 0. */
  const reload = (video: FakeMedia) => {
    video.readyState = 0;
    video.currentTime = 0;
    video.paused = true;
  };

  it("takes over at the playhead, playing when the old one played and paused when it was", () => {
    for (const playing of [true, false]) {
      const { stage, video } = setup();
      video.currentTime = 4.2;
      if (playing) stage.toggle();
      stage.holdPlace();
      reload(video);
      video.readyState = 1;
      stage.metadataLoaded();
      expect(video.currentTime).toBe(4.2);
      expect(video.paused).toBe(!playing);
    }
  });

  it("keeps a seek asked for while the new source loads, and one still waiting from before", () => {
    const { stage, video } = setup();
    video.currentTime = 4.2;
    stage.holdPlace();
    reload(video);
    stage.seek(7.5);
    video.readyState = 1;
    stage.metadataLoaded();
    expect(video.currentTime).toBe(7.5);

    const late = setup();
    late.video.readyState = 0;
    late.stage.seek(3);
    late.stage.holdPlace();
    late.video.readyState = 1;
    late.stage.metadataLoaded();
    expect(late.video.currentTime).toBe(3);
    expect(late.video.paused).toBe(true);
  });
});

describe("stage frame loop", () => {
  it("jumps out of a cut while playing (to the duration when that comes first); a paused playhead in a cut stays; hidden captions clear", async () => {
    const { stage, video, frame, frames, overlays } = setup({
      cuts: [
        { start: 1, end: 2 },
        { start: 5, end: 20 },
      ],
    });
    const stopOverlay = stage.attachOverlay(320, 240, () => true);
    overlays[0].ready.resolve(canvas);
    await Promise.resolve();
    const stop = stage.runLoop(true);
    video.currentTime = 1.5;
    frame();
    expect(video.currentTime).toBe(1.5); // paused
    await video.play();
    frame();
    expect(video.currentTime).toBe(2);
    video.currentTime = 5;
    frame();
    expect(video.currentTime).toBe(10); // the duration, before the cut's end
    video.currentTime = 3;
    frame();
    expect(overlays[0].times.slice(-4)).toEqual([1.5, 2, 10, 3]);
    stop();
    expect(frames.size).toBe(0);

    const hidden = stage.runLoop(false);
    frame();
    expect(overlays[0].times.at(-1)).toBe(-1);
    hidden();
    stopOverlay();
  });

  it("goes on after a frame that throws, and stops asking for frames once stopped", () => {
    const { stage, video, frame, frames } = setup({ cuts: [{ start: 0, end: 1 }] });
    void video.play();
    let throwing = true;
    Object.defineProperty(video, "currentTime", {
      get: () => {
        if (throwing) throw new Error("decoder gone");
        return 4;
      },
      set: () => {},
    });
    const stop = stage.runLoop(true);
    frame(2);
    expect(frames.size).toBe(1);
    throwing = false;
    frame();
    stop();
    expect(frames.size).toBe(0);
  });
  it("asks for no frames while the video holds still: it draws once, and play, a seek, a new video or a new overlay wake it", async () => {
    const { stage, video, frame, frames, overlays } = setup();
    const stopOverlay = stage.attachOverlay(320, 240, () => true);
    const stop = stage.runLoop(true);
    frame();
    expect(frames.size).toBe(0); // paused, and nothing to draw on yet
    overlays[0].ready.resolve(canvas);
    await Promise.resolve();
    expect(frames.size).toBe(1);
    video.currentTime = 2;
    frame(3);
    expect([overlays[0].times, frames.size]).toEqual([[2], 0]);

    video.currentTime = 4;
    video.fire("seeking");
    video.fire("seeked"); // one frame asked for, not two
    expect(frames.size).toBe(1);
    frame();
    await video.play();
    frame(3);
    expect(frames.size).toBe(1); // playing: every frame
    video.pause();
    frame(2);
    expect([overlays[0].times, frames.size]).toEqual([[2, 4, 4, 4, 4, 4], 0]);

    const other = new (video.constructor as new () => typeof video)();
    other.currentTime = 7;
    stage.setVideo(other);
    frame();
    video.fire("seeked"); // the old video no longer wakes it
    expect([overlays[0].times.at(-1), frames.size]).toEqual([7, 0]);
    stop();
    other.fire("play");
    expect(frames.size).toBe(0);
    stopOverlay();
  });
});

describe("stage bleeps", () => {
  it("mute the sound and sound the tone at a quarter of the volume while playing over them, and stop on leaving, pausing or stopping", async () => {
    const { stage, video, frame, tones } = setup({ bleeps: [{ start: 1, end: 2 }] });
    const stop = stage.runLoop(true);
    video.volume = 0.8;
    video.currentTime = 1.2;
    frame();
    expect([video.muted, tones.length]).toEqual([false, 0]); // paused: no tone yet
    await video.play();
    frame();
    expect(video.muted).toBe(true);
    video.currentTime = 2;
    frame();
    expect(video.muted).toBe(false);
    video.currentTime = 1.5;
    frame();
    video.pause();
    frame();
    expect(video.muted).toBe(false);
    void video.play();
    frame();
    stop();
    expect(video.muted).toBe(false);
    expect(tones).toHaveLength(1); // made once
    expect(tones[0].levels).toEqual([0.2, 0, 0.2, 0, 0.2, 0]);
    stage.close();
    expect(tones[0].closed).toBe(true);
  });

  it("mute the cleaned sound rather than the video; without an audio context they only mute", async () => {
    const { stage, video, sound, frame } = setup({ bleeps: [{ start: 1, end: 2 }] }, { audio: false });
    stage.setSound(sound);
    const follow = stage.followCleanedSound("/cleaned.flac");
    const stop = stage.runLoop(true);
    video.currentTime = 1.5;
    await video.play();
    frame();
    expect([video.muted, sound.muted]).toEqual([true, true]); // the video is muted for the cleaned sound anyway
    video.currentTime = 2.5;
    frame();
    expect([video.muted, sound.muted]).toEqual([true, false]);
    stop();
    follow();
    expect(video.muted).toBe(false);
  });
});

describe("stage cleaned sound", () => {
  it("plays instead of the video's and follows play, pause, seeks, rate, volume and drift; the stop hands the sound back", async () => {
    const { stage, video, sound, frame } = setup();
    stage.setSound(sound);
    video.playbackRate = 1.5;
    video.currentTime = 2;
    const stop = stage.followCleanedSound("/cleaned.flac");
    expect([video.muted, sound.playbackRate, sound.currentTime, sound.paused]).toEqual([true, 1.5, 2, true]);
    const loop = stage.runLoop(true);
    await video.play();
    expect(sound.paused).toBe(false);
    sound.currentTime = 2.07; // within the drift allowed while playing
    frame();
    expect(sound.currentTime).toBe(2.07);
    sound.currentTime = 2.2;
    frame();
    expect(sound.currentTime).toBe(2);
    video.currentTime = 3;
    video.fire("seeked");
    expect(sound.currentTime).toBe(3);
    video.volume = 0.3;
    video.fire("volumechange");
    expect(sound.volume).toBe(0.3);
    sound.currentTime = 3.05;
    video.pause();
    expect([sound.paused, sound.currentTime]).toEqual([true, 3]);
    loop();
    stop();
    expect(video.muted).toBe(false);
    void video.play();
    expect(sound.paused).toBe(true); // no longer follows

    const none = setup();
    none.video.muted = true;
    none.stage.followCleanedSound(null);
    expect(none.video.muted).toBe(false);
  });
});

describe("stage caption overlay", () => {
  const style = { ...defaultCaptionStyle(), font_size: 40 };

  it("a ready overlay gets what was set meanwhile, then every change; a drop reports (group, x, y)", async () => {
    const { stage, overlays } = setup({ info: reframed });
    const drops: number[][] = [];
    stage.setWords(words("one", "two"));
    stage.setStyle(style);
    stage.setBackdrop(false, { x: 92.5, y: 0, sourceW: 320, sourceH: 240 });
    stage.setCaptionDrop((group, x, y) => drops.push([group, x, y]));
    stage.setIdleCursor("");
    const mounted: HTMLCanvasElement[] = [];
    const teardown = stage.attachOverlay(135, 240, (c) => (mounted.push(c), true));
    const overlay = overlays[0];
    expect(overlay.calls).toEqual([]);
    overlay.ready.resolve(canvas);
    await Promise.resolve();
    expect(mounted).toEqual([canvas]);
    expect(overlay.calls).toEqual(["backdrop video 92.5", "words 2", "style 40", "drag on", "cursor (none)"]);
    stage.setWords(words("one"));
    stage.setBackdrop(true, null);
    stage.setCaptionDrop(null);
    expect(overlay.calls.slice(5)).toEqual(["words 1", "backdrop none -", "drag off"]);
    overlay.drop = null;
    stage.setCaptionDrop((group, x, y) => drops.push([group, x, y]));
    overlay.drop!(40, 60, 2);
    expect(drops).toEqual([[2, 40, 60]]);
    teardown();
    expect(overlay.isDestroyed).toBe(true);
    stage.setWords(words("a", "b", "c"));
    expect(overlay.calls.at(-1)).toBe("drag on"); // a destroyed overlay is handed nothing more
  });

  it("one torn down before it is ready is destroyed, never mounted; so is one with nowhere to go; a failed init draws nothing", async () => {
    const { stage, overlays } = setup();
    const mounted: HTMLCanvasElement[] = [];
    stage.attachOverlay(320, 240, (c) => (mounted.push(c), true))();
    overlays[0].ready.resolve(canvas);
    stage.attachOverlay(320, 240, () => false);
    overlays[1].ready.resolve(canvas);
    stage.attachOverlay(320, 240, (c) => (mounted.push(c), true));
    overlays[2].ready.reject(new Error("no canvas"));
    await Promise.resolve();
    await Promise.resolve();
    expect(mounted).toEqual([]);
    expect(overlays.map((o) => o.isDestroyed)).toEqual([true, true, false]);
    stage.setWords(words("x"));
    expect(overlays.flatMap((o) => o.calls)).toEqual([]);
  });
});

describe("stage pan", () => {
  const press = { pointerId: 1, button: 0, defaultPrevented: false, clientX: 100, clientY: 100 };

  it("drags the crop with the picture, held to 0..1, sending nothing for a change of 0.0005 or less; a press on a caption does not pan", () => {
    const sent: number[] = [];
    const { stage } = setup({ info: reframed, scale: 2, onReframe: (c) => sent.push(c.pan) });
    expect(stage.panDown({ ...press, defaultPrevented: true })).toBe(false);
    expect(stage.panDown({ ...press, button: 2 })).toBe(false);
    expect(stage.panDown(press)).toBe(true);
    expect(stage.panDown({ ...press, pointerId: 2 })).toBe(false); // one pan at a time
    stage.panMove({ pointerId: 1, clientX: 100.1, clientY: 100 });
    stage.panMove({ pointerId: 2, clientX: 0, clientY: 100 });
    expect(sent).toEqual([]);
    stage.panMove({ pointerId: 1, clientX: 137, clientY: 100 }); // 37 screen px = 18.5 source px of 185
    expect(sent[0]).toBeCloseTo(0.4, 9);
    stage.panMove({ pointerId: 1, clientX: -1000, clientY: 100 });
    expect(sent[1]).toBe(1);
    expect(stage.panEnd(2)).toBe(false);
    expect(stage.panEnd(1)).toBe(true);
    stage.panMove({ pointerId: 1, clientX: 300, clientY: 100 });
    expect(sent).toHaveLength(2);

    const still = setup({ info: probe("/clip.mp4") });
    expect(still.stage.panDown(press)).toBe(false);
  });
});
