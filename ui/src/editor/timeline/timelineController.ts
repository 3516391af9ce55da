// The timeline's logic, without React: the zoom (fitted once per media path,
// then the Ctrl+wheel and the slider), following the playhead, the scrub on
// the ruler, the caption drags and trims, and saving a caption's retyped
// text. The view hands it its scroll area and its latest inputs, starts each
// part from its events and effects, and draws from its state; the tests drive
// it with a fake scroll area and window.
import { clamp } from "../../lib/clamp";
import { Store } from "../../lib/store";
import { captionEditText, type Caption } from "../../model/captions";
import { replaceCaptionText } from "../../model/editing";
import type { Word } from "../../model/word";
import { draggedWords, fittedPps, replaceWordsAt, wheelZoom, type DragMode } from "./timelineMath";

/** What the controller asks of the scroll area (a fake in the tests). */
export interface TimelineScroller {
  scrollLeft: number;
  readonly clientWidth: number;
  readonly scrollWidth: number;
  getBoundingClientRect(): { left: number };
  scrollTo?(options: { left: number; behavior: "auto" | "smooth" }): void;
}

/** A pointer event as the scrub and the drags read it. */
export interface TimelinePointer {
  clientX: number;
  pointerId: number;
}

/** The element a drag's pointer is captured on. */
export interface PressTarget {
  setPointerCapture(pointerId: number): void;
  addEventListener(type: "lostpointercapture", listener: () => void): void;
  removeEventListener(type: "lostpointercapture", listener: () => void): void;
}

/** A press on a clip, its grip or the ruler. */
export interface TimelinePress extends TimelinePointer {
  button: number;
  pointerType?: string;
  preventDefault(): void;
  stopPropagation(): void;
}

/** The page's facilities the controller uses: the window's pointer moves and releases. */
export interface TimelinePlatform {
  /** Listens on the window for `type`; gives the stop. */
  listen(type: "pointermove" | "pointerup" | "pointercancel", listener: (e: TimelinePointer) => void): () => void;
}

/** The inputs the handlers read as they are now, not as they were when they started. */
export interface TimelineInputs {
  /** The media shown: its path is fitted once; none draws no playhead and follows nothing. */
  info: { path: string } | null;
  duration: number;
  currentTime: number;
  isPlaying: boolean;
  words: Word[];
  wordsPerCaption: number;
  onSeek: (t: number) => void;
  onBeginEdit: (label: string) => void;
  onWordsChange: (words: Word[]) => void;
  onSelectCaption: (index: number | null) => void;
}

export interface TimelineState {
  /** Pixels per second. */
  pps: number;
  expanded: boolean;
  /** Whether the view follows the playhead (switched by scrolling only). */
  follow: boolean;
  scrollLeft: number;
  /** The scroll area's width, 0 until measured. */
  viewWidth: number;
  /** The media path the zoom was fitted for: until the fit, the first render draws no ticks or clips. */
  fittedFor: string | null;
}

interface Drag {
  mode: DragMode;
  index: number;
  startIndex: number;
  originX: number;
  base: Word[];
  /** Whether the undo step is open: a press that never moves (a click, a double-click) opens none. */
  begun: boolean;
}

const NO_INPUTS: TimelineInputs = {
  info: null,
  duration: 0,
  currentTime: 0,
  isPlaying: false,
  words: [],
  wordsPerCaption: 1,
  onSeek: () => {},
  onBeginEdit: () => {},
  onWordsChange: () => {},
  onSelectCaption: () => {},
};

/** The playhead is followed once it comes within these pixels of the view's left and right edges. */
const FOLLOW_LEFT = 40;
const FOLLOW_RIGHT = 80;

export class TimelineController extends Store<TimelineState> {
  private scroller: TimelineScroller | null = null;
  private inputs: TimelineInputs = NO_INPUTS;
  /** Where a scroll of ours is going, until it arrives or the user scrolls. */
  private autoScroll: number | null = null;
  private drag: Drag | null = null;

  constructor(private readonly platform: TimelinePlatform) {
    super({ pps: 60, expanded: false, follow: true, scrollLeft: 0, viewWidth: 0, fittedFor: null });
  }

  // ------------------------------------------------------------ elements and inputs

  setScroller(scroller: TimelineScroller | null): void {
    this.scroller = scroller;
  }

  update(inputs: TimelineInputs): void {
    this.inputs = inputs;
  }

  // ------------------------------------------------------------ zoom

  /** Fits the whole media in the scroll area, once per media path. */
  fit(): void {
    const { info, duration } = this.inputs;
    if (!info || duration <= 0 || this.state.fittedFor === info.path) return;
    this.setState({ pps: fittedPps(this.scroller?.clientWidth, duration), fittedFor: info.path });
  }

  /** Takes the scroll area's width again. */
  measure(): void {
    if (this.scroller) this.setState({ viewWidth: this.scroller.clientWidth });
  }

  /** The wheel with Ctrl held zooms, instead of the page's own zoom; without Ctrl it scrolls as usual. */
  wheel(e: { ctrlKey: boolean; deltaY: number; preventDefault(): void }): void {
    if (!e.ctrlKey) return;
    e.preventDefault();
    this.setState({ pps: wheelZoom(this.state.pps, e.deltaY) });
  }

  /** The slider's value, in whole pixels per second. */
  zoomTo(pps: number): void {
    this.setState({ pps: Math.round(pps) });
  }

  toggleExpanded(): void {
    this.setState({ expanded: !this.state.expanded });
  }

  // ------------------------------------------------------------ following the playhead

  /**
   * After a change of the time, the zoom, the follow or the play state: while
   * following, a playhead near or past an edge of the view is scrolled to the
   * middle, at once while playing and smoothly while paused.
   */
  followPlayhead(): void {
    const el = this.scroller;
    const { info, currentTime, isPlaying } = this.inputs;
    if (!el || !this.state.follow || !info) return;
    const x = currentTime * this.state.pps;
    const left = el.scrollLeft;
    const visible = el.clientWidth;
    if (x < left + FOLLOW_LEFT || x > left + visible - FOLLOW_RIGHT) {
      const target = Math.max(0, x - visible / 2);
      this.autoScroll = target;
      if (el.scrollTo) el.scrollTo({ left: target, behavior: isPlaying ? "auto" : "smooth" });
      else el.scrollLeft = target;
    }
  }

  /** Every scroll, the user's or ours, sets the follow to whether the playhead is in view. */
  scrolled(): void {
    const el = this.scroller;
    if (!el) return;
    const scrollLeft = el.scrollLeft;
    // A smooth scroll of our own passes positions where the playhead is not yet in view.
    if (this.autoScroll !== null) {
      const max = el.scrollWidth - el.clientWidth;
      if (Math.abs(scrollLeft - Math.min(this.autoScroll, max)) > 1) {
        this.setState({ scrollLeft });
        return;
      }
      this.autoScroll = null;
    }
    const x = this.inputs.currentTime * this.state.pps;
    this.setState({ scrollLeft, follow: x >= scrollLeft && x <= scrollLeft + el.clientWidth });
  }

  /** The user's own wheel or press ends any scroll of ours. */
  userScrolls(): void {
    this.autoScroll = null;
  }

  // ------------------------------------------------------------ the scrub on the ruler

  /** The time under the pointer, within the media. */
  private timeAt(clientX: number): number {
    const el = this.scroller;
    if (!el) return 0;
    return clamp((clientX - el.getBoundingClientRect().left + el.scrollLeft) / this.state.pps, 0, this.inputs.duration);
  }

  /** A press on the ruler seeks to the pointer and keeps seeking on every move in the window until the button is let go. */
  scrub(e: TimelinePress): void {
    if (e.button !== 0 || this.inputs.duration <= 0) return;
    e.preventDefault();
    this.inputs.onSeek(this.timeAt(e.clientX));
    const stops = [
      this.platform.listen("pointermove", (m) => this.inputs.onSeek(this.timeAt(m.clientX))),
      this.platform.listen("pointerup", () => stops.forEach((stop) => stop())),
    ];
  }

  // ------------------------------------------------------------ drags and trims

  /** The caption being dragged, which stays drawn when it leaves the drawn stretch. */
  get draggedIndex(): number | null {
    return this.drag?.index ?? null;
  }

  /**
   * A press on a clip ("move") or one of its grips: selects the caption and
   * drags it from a copy of its words taken now, the moves read on the window.
   * The undo step opens with the first move.
   */
  press(e: TimelinePress, index: number, caption: Caption | undefined, mode: DragMode, target: PressTarget): void {
    if (e.button !== 0 || e.pointerType === "touch" || !caption) return;
    e.stopPropagation();
    this.inputs.onSelectCaption(index);
    this.drag = {
      mode,
      index,
      startIndex: caption.startIndex,
      originX: e.clientX,
      base: caption.words.map((w) => ({ ...w })),
      begun: false,
    };
    const pointer = e.pointerId;
    try {
      target.setPointerCapture(pointer);
    } catch {
      // moves are read on the window either way
    }
    const stops: (() => void)[] = [];
    const end = () => {
      this.drag = null;
      for (const stop of stops) stop();
      target.removeEventListener("lostpointercapture", end);
    };
    stops.push(
      this.platform.listen("pointermove", (m) => m.pointerId === pointer && this.dragTo(m.clientX)),
      this.platform.listen("pointerup", end),
      this.platform.listen("pointercancel", end),
    );
    target.addEventListener("lostpointercapture", end);
  }

  private dragTo(clientX: number): void {
    const d = this.drag;
    if (!d) return;
    const delta = (clientX - d.originX) / this.state.pps;
    if (!d.begun) {
      if (delta === 0) return;
      d.begun = true;
      this.inputs.onBeginEdit("Move caption");
    }
    const next = draggedWords(d.mode, d.base, delta);
    this.inputs.onWordsChange(replaceWordsAt(this.inputs.words, d.startIndex, next));
  }

  // ------------------------------------------------------------ clicks and the text field

  /** Selects a caption (none deselects). */
  select(index: number | null): void {
    this.inputs.onSelectCaption(index);
  }

  /** A click on a clip or one of its words: selects the caption and seeks to `at`. */
  pick(index: number, at: number): void {
    this.inputs.onSelectCaption(index);
    this.inputs.onSeek(at);
  }

  /**
   * A caption's retyped text: trimmed, an empty or unchanged one changes
   * nothing; otherwise one "Edit caption text" step when the words change.
   */
  saveText(caption: Caption | undefined, typed: string): void {
    const text = typed.trim();
    if (!caption || !text || text === captionEditText(caption).trim()) return;
    const { words, wordsPerCaption } = this.inputs;
    const next = replaceCaptionText(words, caption, text, wordsPerCaption);
    if (next === words) return;
    this.inputs.onBeginEdit("Edit caption text");
    this.inputs.onWordsChange(next);
  }
}
