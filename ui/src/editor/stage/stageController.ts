// The preview stage's logic, without React: playback (the host's play and
// pause, seek requests), the caption overlay of the current media, the frame
// loop (cut stretches skipped, bleeps sounded, captions drawn), the cleaned
// sound that follows the video, and the pan of a reframed picture. The view
// hands it its elements and latest inputs and starts and stops each part from
// its effects; the tests drive it with fake elements, frames and audio.
import type { BackdropSource } from "../../engine/painter";
import type { BackdropView } from "../../engine/types";
import { rangeAt, type TimeRange } from "../../model/cuts";
import type { MediaInfo, ReframeChoice } from "../../model/media";
import { bleepAt } from "../../model/textCleanup";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import type { MediaPort } from "../mediaPort";
import { panAfter, panStart, type PanStart } from "./stageMath";

/** What the stage asks of its video element (a fake in the tests). */
export interface StageVideo {
  currentTime: number;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly duration: number;
  readonly readyState: number;
  muted: boolean;
  volume: number;
  playbackRate: number;
  play(): Promise<void> | void;
  pause(): void;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

/** The hidden element that plays the cleaned sound. */
export type StageSound = Pick<StageVideo, "currentTime" | "muted" | "volume" | "playbackRate" | "play" | "pause">;

/** The engine's caption overlay as the stage uses it (`PreviewRenderer`). */
export interface CaptionOverlay {
  init(): Promise<HTMLCanvasElement>;
  readonly isDestroyed: boolean;
  setWords(words: readonly Word[]): void;
  setStyle(style: CaptionStyle): void;
  setBackdrop(source: BackdropSource | null, view: BackdropView | null): void;
  update(t: number): void;
  enableDrag(callback: (x: number, y: number, group: number) => void): void;
  disableDrag(): void;
  setIdleCursor(cursor: string): void;
  destroy(): void;
}

/** The bleep's 1000 Hz tone, made on the first bleep and kept until the stage closes. */
export interface BleepTone {
  /** Moves the tone's level towards `level` (0 is silent), waking a suspended context first. */
  to(level: number): void;
  close(): void;
}

/** The page's facilities the controller uses: frames, the tone and the overlay. */
export interface StagePlatform {
  requestFrame(callback: () => void): number;
  cancelFrame(id: number): void;
  /** Null where no audio context can be made: the bleep then only mutes. */
  createTone(): BleepTone | null;
  /** Throws where there is no canvas: the picture and controls still work. */
  createOverlay(width: number, height: number): CaptionOverlay;
}

/** The inputs the loop and the handlers read as they are now, not as they were when they started. */
export interface StageInputs {
  info: MediaInfo | null;
  cuts: readonly TimeRange[];
  bleeps: readonly TimeRange[];
  /** Screen pixels per frame pixel: the fit times the zoom. */
  scale: number;
  onReframe?: (choice: ReframeChoice) => void;
}

export interface PanPointer {
  pointerId: number;
  clientX: number;
  clientY: number;
}

interface PanDrag extends PanStart {
  pointer: number;
  from: number;
  startPan: number;
}

/** Drift allowed between the cleaned sound and the video while playing, and on play, pause and seeks. */
const PLAY_DRIFT = 0.08;
const SEEK_DRIFT = 0.03;
/** The tone's level against the video's volume. */
const TONE_LEVEL = 0.25;
/** What can change the picture or the time while the frame loop waits. */
const WAKING_EVENTS = ["play", "playing", "pause", "seeking", "seeked", "timeupdate", "loadeddata", "ended", "emptied"];

export class StageController implements MediaPort {
  private video: StageVideo | null = null;
  private sound: StageSound | null = null;
  private inputs: StageInputs = { info: null, cuts: [], bleeps: [], scale: 1 };
  private pendingSeek: number | null = null;
  /** The source changed under the same media while playing: play again once the new one is loaded. */
  private resumePlay = false;

  private overlay: CaptionOverlay | null = null;
  private words: readonly Word[] = [];
  private style: CaptionStyle | null = null;
  private backdrop: { audioOnly: boolean; view: BackdropView | null } = { audioOnly: false, view: null };
  private drop: ((group: number, x: number, y: number) => void) | null = null;
  private idleCursor = "default";

  private cleanedActive = false;
  private bleepOn = false;
  private tone: BleepTone | null = null;
  private toneFailed = false;
  private pan: PanDrag | null = null;
  /** The running frame loop's wake-up, and the stop of its watch on the video. */
  private wakeLoop: (() => void) | null = null;
  private stopWatchingVideo: (() => void) | null = null;

  constructor(private readonly platform: StagePlatform) {}

  // ------------------------------------------------------------ elements and inputs

  setVideo(video: StageVideo | null): void {
    if (video === this.video) return;
    this.video = video;
    this.watchVideo();
    this.wakeLoop?.();
  }

  setSound(sound: StageSound | null): void {
    this.sound = sound;
  }

  update(inputs: StageInputs): void {
    this.inputs = inputs;
  }

  // ------------------------------------------------------------ playback

  toggle(): void {
    const video = this.video;
    if (!video) return;
    if (video.paused) this.play();
    else video.pause();
  }

  private play(): void {
    // A refused play (no user gesture yet, a source that failed) leaves it paused.
    void Promise.resolve(this.video?.play()).catch(() => {});
  }

  pause(): void {
    this.video?.pause();
  }

  time(): number | null {
    return this.video ? this.video.currentTime : null;
  }

  /**
   * Takes a seek request: applied at once, or when the metadata arrives if it
   * has not yet. False while there is no video element (the request waits).
   */
  seek(t: number): boolean {
    const video = this.video;
    if (!video) return false;
    if (video.readyState < 1) this.pendingSeek = t;
    else video.currentTime = t;
    return true;
  }

  metadataLoaded(): void {
    const video = this.video;
    if (!video) return;
    if (this.pendingSeek !== null) video.currentTime = this.pendingSeek;
    this.pendingSeek = null;
    if (this.resumePlay) this.play();
    this.resumePlay = false;
  }

  /**
   * The video's source is about to change for the same media (the file served
   * in its place is ready): its time, or a seek still waiting, and whether it
   * plays carry over to the new source once that has its metadata.
   */
  holdPlace(): void {
    const video = this.video;
    if (!video) return;
    if (this.pendingSeek === null && video.readyState >= 1) this.pendingSeek = video.currentTime;
    this.resumePlay = !video.paused && !video.ended;
  }

  // ------------------------------------------------------------ the caption overlay

  /**
   * Makes the overlay for a frame of `width` × `height`; once it is ready,
   * `mount` places its canvas (false when there is nowhere to place it) and
   * the overlay is handed everything it draws. Gives the teardown, which
   * destroys the overlay, ready or not.
   */
  attachOverlay(width: number, height: number, mount: (canvas: HTMLCanvasElement) => boolean): () => void {
    let overlay: CaptionOverlay;
    try {
      overlay = this.platform.createOverlay(width, height);
    } catch {
      return () => {};
    }
    let cancelled = false;
    overlay.init().then(
      (canvas) => {
        if (cancelled || overlay.isDestroyed || !mount(canvas)) {
          overlay.destroy();
          return;
        }
        this.overlay = overlay;
        this.hand(overlay);
        this.wakeLoop?.();
      },
      () => {},
    );
    return () => {
      cancelled = true;
      overlay.destroy();
      if (this.overlay === overlay) this.overlay = null;
    };
  }

  setWords(words: readonly Word[]): void {
    this.words = words;
    this.overlay?.setWords(words);
  }

  setStyle(style: CaptionStyle): void {
    this.style = style;
    this.overlay?.setStyle(style);
  }

  /** The picture behind the captions (for a glass box): the video unless the media is sound only. */
  setBackdrop(audioOnly: boolean, view: BackdropView | null): void {
    this.backdrop = { audioOnly, view };
    if (this.overlay) this.handBackdrop(this.overlay);
  }

  /** Where a dragged caption is dropped, as (group, x, y) in percent of the frame; null turns dragging off. */
  setCaptionDrop(drop: ((group: number, x: number, y: number) => void) | null): void {
    if (drop === this.drop) return;
    const overlay = this.overlay;
    if (overlay && this.drop && !overlay.isDestroyed) overlay.disableDrag();
    this.drop = drop;
    if (overlay) this.handDrop(overlay);
  }

  setIdleCursor(cursor: string): void {
    this.idleCursor = cursor;
    this.overlay?.setIdleCursor(cursor);
  }

  /** A new overlay gets all that the last one had, so an edit made meanwhile shows. */
  private hand(overlay: CaptionOverlay): void {
    this.handBackdrop(overlay);
    overlay.setWords(this.words);
    if (this.style) overlay.setStyle(this.style);
    this.handDrop(overlay);
    overlay.setIdleCursor(this.idleCursor);
  }

  private handBackdrop(overlay: CaptionOverlay): void {
    const { audioOnly, view } = this.backdrop;
    overlay.setBackdrop(audioOnly ? null : (this.video as unknown as BackdropSource | null), view);
  }

  private handDrop(overlay: CaptionOverlay): void {
    const drop = this.drop;
    if (drop) overlay.enableDrag((x, y, group) => drop(group, x, y));
  }

  // ------------------------------------------------------------ the frame loop

  /**
   * One animation-frame loop: skips cuts while playing, keeps the cleaned
   * sound in step, switches the bleep tone and draws the captions at the
   * video's time (or clears them when hidden). While the video holds still it
   * asks for no frames (each one asked for keeps the page drawing): it draws
   * once and waits for the video to play, seek or load, or for a new overlay.
   * Gives its stop, which also silences a sounding tone.
   */
  runLoop(showCaptions: boolean): () => void {
    let frame = 0;
    let asked = false;
    let running = true;
    const step = () => {
      asked = false;
      try {
        this.frame(showCaptions);
      } catch {
        // one bad frame never stops the loop
      }
      if (this.videoMoves()) wake();
    };
    const wake = () => {
      if (!running || asked) return;
      asked = true;
      frame = this.platform.requestFrame(step);
    };
    this.wakeLoop = wake;
    this.watchVideo();
    wake();
    return () => {
      running = false;
      if (this.wakeLoop === wake) this.wakeLoop = null;
      this.unwatchVideo();
      if (asked) this.platform.cancelFrame(frame);
      asked = false;
      if (this.bleepOn) this.switchTone(false);
    };
  }

  /** Playing (and so showing new times on its own), rather than holding still. */
  private videoMoves(): boolean {
    const video = this.video;
    return !!video && !video.paused && !video.ended;
  }

  private watchVideo(): void {
    this.unwatchVideo();
    const video = this.video;
    const wake = this.wakeLoop;
    if (!video || !wake) return;
    const listener = () => wake();
    for (const type of WAKING_EVENTS) video.addEventListener(type, listener);
    this.stopWatchingVideo = () => {
      for (const type of WAKING_EVENTS) video.removeEventListener(type, listener);
    };
  }

  private unwatchVideo(): void {
    this.stopWatchingVideo?.();
    this.stopWatchingVideo = null;
  }

  private frame(showCaptions: boolean): void {
    const video = this.video;
    if (!video) return;
    const playing = !video.paused && !video.ended;
    let t = video.currentTime;
    if (playing) {
      const cut = rangeAt(this.inputs.cuts, t);
      if (cut) {
        const d = video.duration;
        video.currentTime = Number.isFinite(d) && d < cut.end ? d : cut.end;
        t = video.currentTime;
      }
    }
    const sound = this.sound;
    if (this.cleanedActive && playing && sound && Math.abs(sound.currentTime - video.currentTime) > PLAY_DRIFT) {
      sound.currentTime = video.currentTime;
    }
    const bleeping = playing && !!bleepAt(this.inputs.bleeps, t);
    if (bleeping !== this.bleepOn) this.switchTone(bleeping);
    this.overlay?.update(showCaptions ? t : -1);
  }

  // ------------------------------------------------------------ the cleaned sound and the tone

  /**
   * While `file` is set and the sound element exists, the video is muted and
   * the sound element follows it (play, pause, seeks, rate, volume). Gives the
   * stop, which pauses the sound and unmutes the video.
   */
  followCleanedSound(file: string | null): () => void {
    if (this.bleepOn) this.switchTone(false);
    const video = this.video;
    const sound = this.sound;
    if (!video) return () => {};
    if (!file || !sound) {
      this.cleanedActive = false;
      video.muted = false;
      return () => {};
    }
    this.cleanedActive = true;
    const sync = () => {
      if (Math.abs(sound.currentTime - video.currentTime) > SEEK_DRIFT) sound.currentTime = video.currentTime;
    };
    const playSound = () => void Promise.resolve(sound.play()).catch(() => {});
    const listeners: [string, () => void][] = [
      ["play", () => (sync(), playSound())],
      ["pause", () => (sound.pause(), sync())],
      ["seeking", sync],
      ["seeked", sync],
      ["ratechange", () => (sound.playbackRate = video.playbackRate)],
      ["volumechange", () => (sound.volume = video.volume)],
    ];
    for (const [type, listener] of listeners) video.addEventListener(type, listener);
    video.muted = true;
    sound.playbackRate = video.playbackRate;
    sync();
    if (!video.paused) playSound();
    return () => {
      this.cleanedActive = false;
      for (const [type, listener] of listeners) video.removeEventListener(type, listener);
      sound.pause();
      video.muted = false;
    };
  }

  /** Mutes the element that carries the sound over a bleep and sounds the tone; the reverse when off. */
  private switchTone(on: boolean): void {
    this.bleepOn = on;
    const video = this.video;
    const sound = this.sound;
    const carrier = this.cleanedActive ? sound : video;
    if (carrier) carrier.muted = on;
    if (!on && sound) sound.muted = false;
    if (on && !this.tone && !this.toneFailed) {
      this.tone = this.platform.createTone();
      this.toneFailed = this.tone === null;
    }
    this.tone?.to(on ? TONE_LEVEL * (video?.volume ?? 1) : 0);
  }

  /** The stage closed: the tone's context goes. */
  close(): void {
    const tone = this.tone;
    this.tone = null;
    tone?.close();
  }

  // ------------------------------------------------------------ the pan of a reframed picture

  /** A press on the picture (not claimed by a caption drag): starts a pan when the picture can be panned. */
  panDown(e: PanPointer & { button: number; defaultPrevented: boolean }): boolean {
    const axis = panStart(this.inputs.info);
    if (!axis || e.button !== 0 || e.defaultPrevented || this.pan) return false;
    const startPan = this.inputs.info?.reframe?.pan ?? 0.5;
    this.pan = { ...axis, pointer: e.pointerId, from: axis.horizontal ? e.clientX : e.clientY, startPan };
    return true;
  }

  panMove(e: PanPointer): void {
    const p = this.pan;
    const reframe = this.inputs.info?.reframe;
    if (!p || e.pointerId !== p.pointer || !reframe) return;
    const moved = (p.horizontal ? e.clientX : e.clientY) - p.from;
    const next = panAfter(p.startPan, moved, this.inputs.scale, p.slack, reframe.pan);
    if (next !== null) this.inputs.onReframe?.({ aspect: reframe.aspect, pan: next });
  }

  /** The pan's pointer went up or was cancelled: true when that ended a pan. */
  panEnd(pointerId: number): boolean {
    if (!this.pan || pointerId !== this.pan.pointer) return false;
    this.pan = null;
    return true;
  }
}
