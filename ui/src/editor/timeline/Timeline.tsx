// The strip under the preview: a ruler, the filmstrip, one clip per caption
// and the waveform on one time scale, with the cuts and the playhead over them.
// The user scrubs, seeks, moves and trims captions and retypes them in place;
// every change goes back to the editor.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { createPortal } from "react-dom";
import type { CommandCall } from "../../lib/commands";
import { Icon } from "../../controls/Icon";
import { clamp } from "../../lib/clamp";
import { useLatest } from "../../lib/useLatest";
import { captionEditText, insertLineBreakMarker, type Caption } from "../../model/captions";
import { captionsOf } from "../editorState";
import { totalLength, type TimeRange } from "../../model/cuts";
import { replaceCaptionText } from "../../model/editing";
import type { MediaInfo } from "../../model/media";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import { WordMenu } from "../panels/WordMenu";
import { Filmstrip, Waveform } from "./MediaTracks";
import { clockText, draggedWords, fittedPps, MAX_PPS, menuPlace, MIN_PPS, replaceWordsAt, rulerLabel, rulerTicks, wheelZoom, type DragMode } from "./timelineMath";
import "./Timeline.css";

export interface TimelineProps {
  videoInfo: MediaInfo | null;
  words: Word[];
  style: Pick<CaptionStyle, "words_per_caption" | "rtl">;
  currentTime: number;
  isPlaying: boolean;
  onSeek: (t: number) => void;
  onTogglePlay: () => void;
  onBeginEdit: (label: string) => void;
  onWordsChange: (words: Word[]) => void;
  selectedCaption: number | null;
  onSelectCaption: (index: number | null) => void;
  cuts?: readonly TimeRange[];
  cleanedAudio?: string | null;
  bleeps?: readonly TimeRange[];
  targetCaption: number | null;
  canMerge: boolean;
  onSplit: () => void;
  onMerge: () => void;
  onDelete: () => void;
  onHeroWord: (caption: number, word: number | null, add?: boolean) => void;
  onRowBreak: (caption: number, word: number) => void;
  onMergeCaption: (caption: number) => void;
  onDeleteCaption: (caption: number) => void;
  captionsVisible: boolean;
  onCaptionsVisibleChange: (on: boolean) => void;
  /** The command call the media tracks ask with. */
  call: CommandCall;
}

const NO_RANGES: readonly TimeRange[] = [];
const GUTTER = 54;

/** A word menu's `word` is the word's index in the whole list, as the edit commands take it. */
type Menu = { kind: "caption"; x: number; y: number; caption: number } | { kind: "word"; x: number; y: number; caption: number; word: number };

interface Drag {
  mode: DragMode;
  index: number;
  startIndex: number;
  originX: number;
  base: Word[];
  /** Whether the undo step is open: a press that never moves (a click, a double-click) opens none. */
  begun: boolean;
}

/**
 * The stretch of the track drawn around the view: whole view widths, one on
 * each side, so that scrolling redraws the clips only when it crosses one.
 * Everything while the view's width is unknown.
 */
const NOTHING_DRAWN = { from: 0, to: -1 };
const NO_TICKS: ReturnType<typeof rulerTicks> = { major: 1, minor: null, majors: [], minors: [] };

function drawnSpan(scrollLeft: number, viewWidth: number): { from: number; to: number } {
  if (viewWidth <= 0) return { from: -Infinity, to: Infinity };
  const from = (Math.floor(scrollLeft / viewWidth) - 1) * viewWidth;
  return { from, to: from + 3 * viewWidth };
}

export function Timeline(props: TimelineProps) {
  const { videoInfo: info, words, style, currentTime, isPlaying } = props;
  const cuts = props.cuts ?? NO_RANGES;
  const bleeps = props.bleeps ?? NO_RANGES;
  const duration = info?.duration && info.duration > 0 ? info.duration : 0;
  const [pps, setPps] = useState(60);
  const [expanded, setExpanded] = useState(false);
  const [follow, setFollow] = useState(true);
  const [scrollLeft, setScrollLeft] = useState(0);
  const [viewWidth, setViewWidth] = useState(0);
  const fittedPath = useRef<string | null>(null);
  // The path the zoom was fitted for, as state: until the fit, the first render draws no ticks or clips.
  const [fittedFor, setFittedFor] = useState<string | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const autoScroll = useRef<number | null>(null);
  const latest = useLatest({ props, pps, duration, follow });

  const captions = captionsOf(words, style.words_per_caption);
  const width = Math.max(duration * pps, 1);

  // ---- Fit once per media path ----
  useLayoutEffect(() => {
    if (!info || duration <= 0 || fittedPath.current === info.path) return;
    fittedPath.current = info.path;
    setPps(fittedPps(scrollRef.current?.clientWidth, duration));
    setFittedFor(info.path);
  }, [info, duration]);

  // ---- The visible width, for drawing only the clips near the view ----
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => setViewWidth(el.clientWidth);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // ---- Ctrl+wheel zoom (the page's own zoom suppressed) ----
  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      setPps((p) => wheelZoom(p, e.deltaY));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  // ---- Follow the playhead ----
  useEffect(() => {
    const el = scrollRef.current;
    if (!el || !follow || !info) return;
    const x = currentTime * pps;
    const left = el.scrollLeft;
    const visible = el.clientWidth;
    if (x < left + 40 || x > left + visible - 80) {
      const target = Math.max(0, x - visible / 2);
      autoScroll.current = target;
      if (el.scrollTo) el.scrollTo({ left: target, behavior: isPlaying ? "auto" : "smooth" });
      else el.scrollLeft = target;
    }
  }, [currentTime, pps, follow, isPlaying, info]);

  const onScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    setScrollLeft(el.scrollLeft);
    // A smooth scroll of our own passes positions where the playhead is not yet in view.
    if (autoScroll.current !== null) {
      const max = el.scrollWidth - el.clientWidth;
      if (Math.abs(el.scrollLeft - Math.min(autoScroll.current, max)) > 1) return;
      autoScroll.current = null;
    }
    const x = latest.current.props.currentTime * latest.current.pps;
    setFollow(x >= el.scrollLeft && x <= el.scrollLeft + el.clientWidth);
  };
  // The user's own wheel or drag ends any scroll of ours.
  const userScrolls = () => (autoScroll.current = null);

  // ---- Scrub on the ruler ----
  const timeAt = (clientX: number) => {
    const el = scrollRef.current!;
    const r = el.getBoundingClientRect();
    return clamp((clientX - r.left + el.scrollLeft) / latest.current.pps, 0, latest.current.duration);
  };
  const onRulerDown = (e: ReactPointerEvent) => {
    if (e.button !== 0 || latest.current.duration <= 0) return;
    e.preventDefault();
    props.onSeek(timeAt(e.clientX));
    const move = (m: PointerEvent) => latest.current.props.onSeek(timeAt(m.clientX));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  // ---- Footer ----
  const activeIndex = captions.findIndex((c) => c.start <= currentTime && currentTime <= c.end);
  const target = props.targetCaption;
  const selected = props.selectedCaption;
  const targetLabel =
    selected !== null && selected >= 0 && selected < captions.length
      ? `Caption ${selected + 1}`
      : activeIndex >= 0
        ? `At playhead · ${activeIndex + 1}`
        : "No caption here";
  const hasTarget = target !== null && target >= 0 && target < captions.length;
  const canDelete = selected !== null && selected >= 0 && selected < captions.length;
  // Before the fit the zoom is the default one, which on a long media file would lay out thousands of ticks and clips for nothing.
  const fitting = !!info && duration > 0 && fittedFor !== info.path;
  const drawn = fitting ? NOTHING_DRAWN : drawnSpan(scrollLeft, viewWidth);
  const ticks = useMemo(() => (fitting ? NO_TICKS : rulerTicks(pps, duration, drawn.from / pps, drawn.to / pps)), [fitting, pps, duration, drawn.from, drawn.to]);

  return (
    <div className={expanded ? "timeline timeline--expanded" : "timeline"}>
      <div className="timeline__header">
        <span className="timeline__clock" data-clock>
          {clockText(currentTime)} / {clockText(duration)}
        </span>
        <span className="timeline__count">{captions.length ? `${captions.length} captions` : "No captions"}</span>
        <div className="timeline__transport">
          <button type="button" className="tl-btn" title="Back 5 seconds" aria-label="Back 5 seconds" disabled={!info} onClick={() => props.onSeek(Math.max(0, currentTime - 5))}>
            <Icon name="skip-back" size={15} />
          </button>
          <button
            type="button"
            className="tl-btn tl-btn--play"
            title={isPlaying ? "Pause (Space)" : "Play (Space)"}
            aria-label={isPlaying ? "Pause" : "Play"}
            disabled={!info}
            onClick={props.onTogglePlay}
          >
            <Icon name={isPlaying ? "pause" : "play"} size={15} />
          </button>
          <button type="button" className="tl-btn" title="Forward 5 seconds" aria-label="Forward 5 seconds" disabled={!info} onClick={() => props.onSeek(Math.min(duration, currentTime + 5))}>
            <Icon name="skip-fwd" size={15} />
          </button>
        </div>
        <div className="timeline__zoom">
          <Icon name="zoom-out" size={14} />
          <input
            type="range"
            min={MIN_PPS}
            max={MAX_PPS}
            step={1}
            value={Math.round(pps)}
            title="Timeline zoom"
            aria-label="Timeline zoom"
            disabled={!info}
            onChange={(e) => setPps(Math.round(Number(e.target.value)))}
          />
          <Icon name="zoom-in" size={14} />
        </div>
        <button
          type="button"
          className="tl-btn"
          title={expanded ? "Collapse timeline" : "Expand timeline"}
          aria-label={expanded ? "Collapse timeline" : "Expand timeline"}
          onClick={() => setExpanded((x) => !x)}
        >
          <Icon name={expanded ? "chevron-down" : "chevron-up"} size={15} />
        </button>
      </div>
      <div className="timeline__body">
        <div className="timeline__gutter" style={{ width: GUTTER }}>
          <div className="timeline__gutter-ruler" />
          <div className="timeline__gutter-cell">
            <Icon name="film" size={13} />V1
          </div>
          <div className="timeline__gutter-cell">
            <button
              type="button"
              className={props.captionsVisible ? "tl-eye" : "tl-eye tl-eye--off"}
              title={props.captionsVisible ? "Hide captions in preview" : "Show captions in preview"}
              aria-label={props.captionsVisible ? "Hide captions in preview" : "Show captions in preview"}
              onClick={() => props.onCaptionsVisibleChange(!props.captionsVisible)}
            >
              <Icon name={props.captionsVisible ? "eye" : "eye-off"} size={13} />
            </button>
            T1
          </div>
          <div className="timeline__gutter-cell">
            <Icon name="music" size={13} />A1
          </div>
        </div>
        <div className="timeline__scroll" ref={scrollRef} onScroll={onScroll} onWheel={userScrolls} onPointerDown={userScrolls}>
          <div className="timeline__content" style={{ width }}>
            <TimeRuler pps={pps} ticks={ticks} onPointerDown={onRulerDown} />
            <div className="timeline__track timeline__track--video">
              <Filmstrip videoPath={info?.path ?? null} width={width} call={props.call} />
            </div>
            <ClipTrack
              captions={captions}
              words={words}
              style={style}
              pps={pps}
              activeIndex={activeIndex}
              selected={selected}
              drawnFrom={drawn.from}
              drawnTo={drawn.to}
              latest={latest}
            />
            <div className="timeline__track timeline__track--audio">
              <Waveform videoPath={info?.path ?? null} cleanedPath={props.cleanedAudio ?? null} width={width} call={props.call} scrollLeft={scrollLeft} />
              {bleeps.map((b) => (
                <div key={`${b.start}-${b.end}`} className="timeline__bleep" title="Bleeped" style={{ left: b.start * pps, width: Math.max(2, (b.end - b.start) * pps) }} />
              ))}
            </div>
            {cuts.map((c) => (
              <div key={`${c.start}-${c.end}`} className="timeline__cut" title={`Cut ${(c.end - c.start).toFixed(2)} s`} style={{ left: c.start * pps, width: Math.max(1, (c.end - c.start) * pps) }} />
            ))}
            {info && <div className="timeline__playhead" style={{ transform: `translateX(${currentTime * pps}px)` }} />}
          </div>
        </div>
      </div>
      <div className="timeline__footer">
        <span className={canDelete ? "timeline__target timeline__target--on" : "timeline__target"}>{targetLabel}</span>
        <button type="button" className="tl-tool" title="Split the caption in two at the playhead" disabled={!hasTarget} onClick={props.onSplit}>
          Split <kbd>S</kbd>
        </button>
        <button type="button" className="tl-tool" title="Join this caption with the next one" disabled={!props.canMerge} onClick={props.onMerge}>
          Merge <kbd>M</kbd>
        </button>
        <button type="button" className="tl-tool" title={canDelete ? "Delete this caption" : "Select a caption to delete it"} disabled={!canDelete} onClick={props.onDelete}>
          Delete <kbd>Del</kbd>
        </button>
        {cuts.length > 0 && (
          <span className="timeline__cuts" title="Cut stretches are skipped while playing and left out of the export">
            <Icon name="scissors" size={13} />
            {`${cuts.length} cuts · −${totalLength(cuts).toFixed(1)} s`}
          </span>
        )}
        <span className="timeline__hints">
          <kbd>Space</kbd> play · <kbd>,</kbd>
          <kbd>.</kbd> frame · <kbd>↑</kbd>
          <kbd>↓</kbd> caption · <kbd>H</kbd> hero · <kbd>B</kbd> line break · <kbd>Ctrl</kbd>+scroll zoom
        </span>
      </div>
    </div>
  );
}

const TimeRuler = memo(function TimeRuler({ pps, ticks, onPointerDown }: { pps: number; ticks: ReturnType<typeof rulerTicks>; onPointerDown: (e: ReactPointerEvent) => void }) {
  return (
    <div className="timeline__ruler" onPointerDown={onPointerDown}>
      {ticks.majors.map((t) => (
        <span key={`M${t}`} className="ruler__major" style={{ left: t * pps }}>
          <span className="ruler__label">{rulerLabel(t)}</span>
        </span>
      ))}
      {ticks.minors.map((t) => (
        <span key={`m${t}`} className="ruler__minor" style={{ left: t * pps }} />
      ))}
    </div>
  );
});

interface ClipTrackProps {
  captions: Caption[];
  words: Word[];
  style: Pick<CaptionStyle, "words_per_caption" | "rtl">;
  pps: number;
  activeIndex: number;
  selected: number | null;
  /** The stretch of the track, in pixels, whose clips are drawn. */
  drawnFrom: number;
  drawnTo: number;
  latest: { current: { props: TimelineProps; pps: number } };
}

const ClipTrack = memo(function ClipTrack({ captions, style, pps, activeIndex, selected, drawnFrom, drawnTo, latest }: ClipTrackProps) {
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const drag = useRef<Drag | null>(null);
  const cancelled = useRef(false);
  const fieldRef = useRef<HTMLInputElement>(null);
  const captionsRef = useLatest(captions);

  useEffect(() => {
    if (editing) fieldRef.current?.focus();
    // Focus once when the field opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editing?.index]);

  const p = () => latest.current.props;

  const startEdit = (index: number) => {
    const c = captionsRef.current[index];
    if (!c) return;
    p().onSelectCaption(index);
    cancelled.current = false;
    setEditing({ index, text: captionEditText(c) });
  };

  const save = () => {
    const e = editing;
    if (!e) return;
    setEditing(null);
    if (cancelled.current) return;
    const c = captionsRef.current[e.index];
    const text = e.text.trim();
    if (!c || !text || text === captionEditText(c).trim()) return;
    const words = p().words;
    const next = replaceCaptionText(words, c, text, p().style.words_per_caption);
    if (next === words) return;
    p().onBeginEdit("Edit caption text");
    p().onWordsChange(next);
  };

  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    if (e.key === "Enter" && e.altKey) {
      e.preventDefault();
      const el = e.currentTarget;
      const len = el.value.length;
      const start = el.selectionStart ?? len;
      const end = el.selectionEnd ?? len;
      const out = insertLineBreakMarker(el.value, start, end);
      setEditing((cur) => (cur ? { ...cur, text: out.text } : cur));
      requestAnimationFrame(() => fieldRef.current?.setSelectionRange(out.caret, out.caret));
    } else if (e.key === "Enter") {
      e.preventDefault();
      save();
    } else if (e.key === "Escape") {
      e.preventDefault();
      cancelled.current = true;
      setEditing(null);
    }
  };

  // ---- Drags: from the copy taken at the press, moves read on the window ----
  const onPress = (e: ReactPointerEvent<HTMLElement>, index: number, mode: DragMode) => {
    if (e.button !== 0 || editing || e.pointerType === "touch") return;
    const c = captionsRef.current[index];
    if (!c) return;
    e.stopPropagation();
    p().onSelectCaption(index);
    drag.current = { mode, index, startIndex: c.startIndex, originX: e.clientX, base: c.words.map((w) => ({ ...w })), begun: false };
    const el = e.currentTarget;
    const pointer = e.pointerId;
    try {
      el.setPointerCapture(pointer);
    } catch {
      // moves are read on the window either way
    }
    const move = (m: PointerEvent) => {
      const d = drag.current;
      if (!d || m.pointerId !== pointer) return;
      const delta = (m.clientX - d.originX) / latest.current.pps;
      if (!d.begun) {
        if (delta === 0) return;
        d.begun = true;
        p().onBeginEdit("Move caption");
      }
      const next = draggedWords(d.mode, d.base, delta);
      p().onWordsChange(replaceWordsAt(p().words, d.startIndex, next));
    };
    const end = () => {
      drag.current = null;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
      el.removeEventListener("lostpointercapture", end);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    el.addEventListener("lostpointercapture", end);
  };

  const openMenu = (e: ReactMouseEvent, m: Menu) => {
    e.preventDefault();
    e.stopPropagation();
    p().onSelectCaption(m.caption);
    setMenu(m);
  };

  // What the clips call, stable across renders: a clip redraws only when what it shows changes.
  const act = useLatest<ClipActions>({
    press: onPress,
    menu: openMenu,
    edit: startEdit,
    pick: (index, at) => {
      p().onSelectCaption(index);
      p().onSeek(at ?? captionsRef.current[index]?.start ?? 0);
    },
    typed: (index, text) => setEditing({ index, text }),
    fieldKey: onFieldKey,
    save,
  });

  const menuCaption = menu ? captions[menu.caption] : undefined;
  useEffect(() => {
    if (menu && !menuCaption) setMenu(null);
  }, [menu, menuCaption]);

  return (
    <div
      className="timeline__track timeline__track--clips"
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) p().onSelectCaption(null);
      }}
    >
      {captions.length === 0 && <span className="clips__empty">No captions on this track yet</span>}
      {captions.map((c, i) => {
        const isEditing = editing?.index === i;
        // Far from the view a clip is not drawn, unless it is being edited, dragged or is selected.
        const near = c.end * pps >= drawnFrom && c.start * pps <= drawnTo;
        if (!near && !isEditing && i !== selected && drag.current?.index !== i) return null;
        return (
          <Clip
            key={c.startIndex}
            caption={c}
            index={i}
            pps={pps}
            selected={i === selected}
            active={i === activeIndex}
            editText={isEditing ? editing.text : null}
            rtl={!!style.rtl}
            act={act}
            fieldRef={fieldRef}
          />
        );
      })}
      {menu && menuCaption && menu.kind === "word" && (
        <WordMenu
          x={menu.x}
          y={menu.y}
          hero={!!menuCaption.words[menu.word - menuCaption.startIndex]?.hero}
          captionHasHero={menuCaption.words.some((w) => w.hero)}
          rowBreak={!!menuCaption.words[menu.word - menuCaption.startIndex]?.row_break}
          first={menu.word === menuCaption.startIndex}
          onMakeHero={() => p().onHeroWord(menu.caption, menu.word)}
          onAddHero={() => p().onHeroWord(menu.caption, menu.word, true)}
          onClearHero={() => p().onHeroWord(menu.caption, null)}
          onToggleRowBreak={() => p().onRowBreak(menu.caption, menu.word)}
          onEdit={() => startEdit(menu.caption)}
          editLabel="Edit caption text"
          onClose={() => setMenu(null)}
        />
      )}
      {menu && menuCaption && menu.kind === "caption" && (
        <CaptionMenu
          x={menu.x}
          y={menu.y}
          caption={menuCaption}
          index={menu.caption}
          isLast={menu.caption === captions.length - 1}
          rtl={!!style.rtl}
          onEdit={() => startEdit(menu.caption)}
          onMerge={() => p().onMergeCaption(menu.caption)}
          onDelete={() => p().onDeleteCaption(menu.caption)}
          onChip={(k) => {
            const w = menuCaption.words[k];
            const hasHero = menuCaption.words.some((x) => x.hero);
            if (w?.hero) p().onHeroWord(menu.caption, null);
            else p().onHeroWord(menu.caption, menuCaption.startIndex + k, hasHero);
          }}
          onChipMenu={(k, x, y) => setMenu({ kind: "word", x, y, caption: menu.caption, word: menuCaption.startIndex + k })}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
});

interface ClipActions {
  press: (e: ReactPointerEvent<HTMLElement>, index: number, mode: DragMode) => void;
  menu: (e: ReactMouseEvent, m: Menu) => void;
  edit: (index: number) => void;
  /** Selects the caption and seeks to `at`, or to its start. */
  pick: (index: number, at?: number) => void;
  typed: (index: number, text: string) => void;
  fieldKey: (e: KeyboardEvent<HTMLInputElement>) => void;
  save: () => void;
}

interface ClipProps {
  caption: Caption;
  index: number;
  pps: number;
  selected: boolean;
  active: boolean;
  /** The field's text while this clip is retyped. */
  editText: string | null;
  rtl: boolean;
  act: { current: ClipActions };
  fieldRef: RefObject<HTMLInputElement | null>;
}

/**
 * One caption's clip. The grouping keeps a caption's record while its words
 * stay, so a drag, a trim or the playhead's move redraws only the clips whose
 * caption, place or state changed, not every clip in view.
 */
const Clip = memo(function Clip({ caption: c, index: i, pps, selected, active, editText, rtl, act, fieldRef }: ClipProps) {
  const isEditing = editText !== null;
  const classes = ["clip"];
  if (selected) classes.push("clip--selected");
  if (active) classes.push("clip--active");
  if (isEditing) classes.push("clip--editing");
  return (
    <div
      className={classes.join(" ")}
      data-caption={i}
      style={{ left: c.start * pps, width: Math.max(6, (c.end - c.start) * pps) }}
      title={isEditing ? undefined : `${c.text}\n\nDouble-click to edit · right-click a word for hero and line breaks`}
      onPointerDown={(e) => act.current.press(e, i, "move")}
      onClick={() => {
        if (isEditing) return;
        act.current.pick(i);
      }}
      onDoubleClick={() => !isEditing && act.current.edit(i)}
      onContextMenu={(e) => !isEditing && act.current.menu(e, { kind: "caption", x: e.clientX, y: e.clientY, caption: i })}
    >
      {isEditing ? (
        <input
          ref={fieldRef}
          className="clip__field"
          dir={rtl ? "rtl" : "ltr"}
          value={editText}
          title="Enter saves · Alt+Enter breaks the line · Esc cancels"
          onChange={(e) => act.current.typed(i, e.target.value)}
          onKeyDown={(e) => act.current.fieldKey(e)}
          onBlur={() => act.current.save()}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => e.stopPropagation()}
          onDoubleClick={(e) => e.stopPropagation()}
        />
      ) : (
        <>
          <span className="clip__grip clip__grip--start" onPointerDown={(e) => act.current.press(e, i, "trim-start")} />
          <span className="clip__text" dir={rtl ? "rtl" : "ltr"}>
            {c.words.map((w, k) => (
              <span key={k}>
                {k > 0 && (w.row_break ? <span className="clip__break" aria-label="line break"> ↵ </span> : " ")}
                <span
                  className={w.hero ? "clip__word clip__word--hero" : "clip__word"}
                  data-word={c.startIndex + k}
                  onClick={(e) => {
                    e.stopPropagation();
                    act.current.pick(i, w.start);
                  }}
                  onContextMenu={(e) => act.current.menu(e, { kind: "word", x: e.clientX, y: e.clientY, caption: i, word: c.startIndex + k })}
                >
                  {w.text}
                </span>
              </span>
            ))}
          </span>
          <span className="clip__grip clip__grip--end" onPointerDown={(e) => act.current.press(e, i, "trim-end")} />
        </>
      )}
    </div>
  );
});

interface CaptionMenuProps {
  x: number;
  y: number;
  caption: Caption;
  index: number;
  isLast: boolean;
  rtl: boolean;
  onEdit: () => void;
  onMerge: () => void;
  onDelete: () => void;
  /** `word` is the chip's place in the caption. */
  onChip: (word: number) => void;
  onChipMenu: (word: number, x: number, y: number) => void;
  onClose: () => void;
}

function CaptionMenu(props: CaptionMenuProps) {
  const { caption, onClose } = props;
  const firstRef = useRef<HTMLButtonElement>(null);
  useEffect(() => firstRef.current?.focus(), []);
  const place = menuPlace(props.x, props.y, 260, 250, window.innerWidth, window.innerHeight);
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const hasHero = caption.words.some((w) => w.hero);
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  return createPortal(
    <div className="caption-menu-layer" onPointerDown={stop} onMouseDown={stop} onClick={stop} onDoubleClick={stop} onKeyDown={stop}>
      <div
        className="caption-menu__scrim"
        onClick={onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          onClose();
        }}
      />
      <div
        className="caption-menu"
        role="menu"
        style={place}
        onContextMenu={(e) => e.preventDefault()}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            onClose();
          }
        }}
      >
        <button ref={firstRef} type="button" role="menuitem" className="word-menu__item" onClick={run(props.onEdit)}>
          Edit caption text
        </button>
        <button type="button" role="menuitem" className="word-menu__item" disabled={props.isLast} onClick={run(props.onMerge)}>
          Merge with next<kbd>M</kbd>
        </button>
        <div className="word-menu__sep" role="separator" />
        <div className="caption-menu__heading">Hero · click words to star them</div>
        <div className="caption-menu__chips" dir={props.rtl ? "rtl" : "ltr"}>
          {caption.words.map((w, k) => (
            <button
              key={k}
              type="button"
              className={w.hero ? "caption-menu__chip caption-menu__chip--hero" : "caption-menu__chip"}
              title={w.hero ? "Click to clear the hero" : hasHero ? "Click to add to the hero · right-click for more" : "Click to make the hero · right-click for more"}
              onClick={() => props.onChip(k)}
              onContextMenu={(e) => {
                e.preventDefault();
                props.onChipMenu(k, e.clientX, e.clientY);
              }}
            >
              {k > 0 && w.row_break && <Icon name="line-break" size={11} />}
              {w.hero && <Icon name="star" size={11} filled />}
              {w.text}
            </button>
          ))}
        </div>
        <div className="word-menu__sep" role="separator" />
        <button type="button" role="menuitem" className="word-menu__item word-menu__item--danger" onClick={run(props.onDelete)}>
          Delete caption<kbd>Del</kbd>
        </button>
      </div>
    </div>,
    document.body,
  );
}
