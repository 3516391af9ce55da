// The strip under the preview: a ruler, the filmstrip, one clip per caption
// and the waveform on one time scale, with the cuts and the playhead over them.
// The user scrubs, seeks, moves and trims captions and retypes them in place;
// every change goes back to the editor. The zoom, the follow, the scrub and
// the drags are the timeline controller's (timelineController.ts); this view
// draws its state and hands it the events.
import { Fragment, memo, useCallback, useMemo, useRef, type PointerEvent as ReactPointerEvent } from "react";
import type { CommandCall } from "../../lib/commands";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { useLatest } from "../../lib/useLatest";
import { captionsOf, wordsPerCaptionOf } from "../editorState";
import { totalLength, type TimeRange } from "../../model/cuts";
import type { MediaInfo } from "../../model/media";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import { keyCap, type ShortcutId } from "../../shell/shortcuts";
import { ClipTrack } from "./ClipTrack";
import { Filmstrip, Waveform } from "./MediaTracks";
import {
  clockText,
  drawnSpan,
  footerTarget,
  MAX_PPS,
  MIN_PPS,
  NOTHING_DRAWN,
  rulerLabel,
  rulerTicks,
  type RulerTicks,
  trackLeft,
  type TrackScale,
} from "./timelineMath";
import { useTimelineController } from "./useTimelineController";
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
  /** The selected caption, else the caption under the playhead: what the footer names and Merge acts on. */
  targetCaption: number | null;
  canMerge: boolean;
  /** The caption under the playhead, whose clip is marked. */
  captionAtPlayhead: number | null;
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
const NO_TICKS: RulerTicks = { major: 1, minor: null, majors: [], minors: [] };

/** The footer's hint line: the keys of each action, then its words. */
const HINTS: readonly { keys: readonly ShortcutId[]; words: string }[] = [
  { keys: ["play"], words: " play · " },
  { keys: ["frame-back", "frame-forward"], words: " frame · " },
  { keys: ["caption-previous", "caption-next"], words: " caption · " },
  { keys: ["hero"], words: " hero · " },
  { keys: ["line-break"], words: " line break · " },
];

export function Timeline(props: TimelineProps) {
  const { videoInfo: info, words, style, currentTime, isPlaying } = props;
  const cuts = props.cuts ?? NO_RANGES;
  const bleeps = props.bleeps ?? NO_RANGES;
  const duration = info?.duration && info.duration > 0 ? info.duration : 0;
  const scrollRef = useRef<HTMLDivElement>(null);
  const { controller, state } = useTimelineController(
    {
      info,
      duration,
      currentTime,
      isPlaying,
      words,
      wordsPerCaption: wordsPerCaptionOf(style),
      onSeek: props.onSeek,
      onBeginEdit: props.onBeginEdit,
      onWordsChange: props.onWordsChange,
      onSelectCaption: props.onSelectCaption,
    },
    scrollRef,
  );
  const menus = useLatest(props);
  const { pps, expanded, scrollLeft, viewWidth } = state;

  const captions = captionsOf(words, wordsPerCaptionOf(style));
  const width = Math.max(duration * pps, 1);
  const footer = footerTarget(captions.length, props.selectedCaption, props.targetCaption);
  // Before the fit the zoom is the default one, which on a long media file would lay out thousands of ticks and clips for nothing.
  const fitting = !!info && duration > 0 && state.fittedFor !== info.path;
  const drawn = fitting ? NOTHING_DRAWN : drawnSpan(scrollLeft, viewWidth);
  const ticks = useMemo(
    () => (fitting ? NO_TICKS : rulerTicks(pps, duration, drawn.from / pps, drawn.to / pps)),
    [fitting, pps, duration, drawn.from, drawn.to],
  );
  // By share of the length while the content is the length at `pps` wide, so a zoom redraws no clip or
  // tick; in pixels otherwise (no media, or one too short for a pixel).
  const byPixels = duration * pps >= 1 ? 0 : pps;
  const scale = useMemo<TrackScale>(() => (byPixels ? { pps: byPixels } : { duration }), [byPixels, duration]);
  const scrub = useCallback((e: ReactPointerEvent) => controller.scrub(e), [controller]);
  const userScrolls = () => controller.userScrolls();

  return (
    <div className={expanded ? "timeline timeline--expanded" : "timeline"}>
      <div className="timeline__header">
        <span className="timeline__clock" data-clock>
          {clockText(currentTime)} / {clockText(duration)}
        </span>
        <span className="timeline__count">{captions.length ? `${captions.length} captions` : "No captions"}</span>
        <div className="timeline__transport">
          <IconButton
            icon="skip-back"
            size={15}
            className="tl-btn"
            title="Back 5 seconds"
            aria-label="Back 5 seconds"
            disabled={!info}
            onClick={() => props.onSeek(Math.max(0, currentTime - 5))}
          />
          <IconButton
            icon={isPlaying ? "pause" : "play"}
            size={15}
            className="tl-btn tl-btn--play"
            title={`${isPlaying ? "Pause" : "Play"} (${keyCap("play")})`}
            aria-label={isPlaying ? "Pause" : "Play"}
            disabled={!info}
            onClick={props.onTogglePlay}
          />
          <IconButton
            icon="skip-fwd"
            size={15}
            className="tl-btn"
            title="Forward 5 seconds"
            aria-label="Forward 5 seconds"
            disabled={!info}
            onClick={() => props.onSeek(Math.min(duration, currentTime + 5))}
          />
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
            onChange={(e) => controller.zoomTo(Number(e.target.value))}
          />
          <Icon name="zoom-in" size={14} />
        </div>
        <IconButton
          icon={expanded ? "chevron-down" : "chevron-up"}
          size={15}
          className="tl-btn"
          title={expanded ? "Collapse timeline" : "Expand timeline"}
          aria-label={expanded ? "Collapse timeline" : "Expand timeline"}
          onClick={() => controller.toggleExpanded()}
        />
      </div>
      <div className="timeline__body">
        <div className="timeline__gutter" style={{ width: GUTTER }}>
          <div className="timeline__gutter-ruler" />
          <div className="timeline__gutter-cell">
            <Icon name="film" size={13} />
            V1
          </div>
          <div className="timeline__gutter-cell">
            <IconButton
              icon={props.captionsVisible ? "eye" : "eye-off"}
              size={13}
              className={props.captionsVisible ? "tl-eye" : "tl-eye tl-eye--off"}
              title={props.captionsVisible ? "Hide captions in preview" : "Show captions in preview"}
              aria-label={props.captionsVisible ? "Hide captions in preview" : "Show captions in preview"}
              onClick={() => props.onCaptionsVisibleChange(!props.captionsVisible)}
            />
            T1
          </div>
          <div className="timeline__gutter-cell">
            <Icon name="music" size={13} />
            A1
          </div>
        </div>
        <div
          className="timeline__scroll"
          ref={scrollRef}
          onScroll={() => controller.scrolled()}
          onWheel={userScrolls}
          onPointerDown={userScrolls}
        >
          <div className="timeline__content" style={{ width }}>
            <TimeRuler scale={scale} ticks={ticks} onPointerDown={scrub} />
            <div className="timeline__track timeline__track--video">
              <Filmstrip videoPath={info?.path ?? null} width={width} call={props.call} />
            </div>
            <ClipTrack
              captions={captions}
              style={style}
              pps={pps}
              scale={scale}
              activeIndex={props.captionAtPlayhead ?? -1}
              selected={props.selectedCaption}
              drawnFrom={drawn.from}
              drawnTo={drawn.to}
              controller={controller}
              menus={menus}
            />
            <div className="timeline__track timeline__track--audio">
              <Waveform
                videoPath={info?.path ?? null}
                cleanedPath={props.cleanedAudio ?? null}
                width={width}
                call={props.call}
                scrollLeft={scrollLeft}
              />
              {bleeps.map((b) => (
                <div
                  key={`${b.start}-${b.end}`}
                  className="timeline__bleep"
                  title="Bleeped"
                  style={{ left: b.start * pps, width: Math.max(2, (b.end - b.start) * pps) }}
                />
              ))}
            </div>
            {cuts.map((c) => (
              <div
                key={`${c.start}-${c.end}`}
                className="timeline__cut"
                title={`Cut ${(c.end - c.start).toFixed(2)} s`}
                style={{ left: c.start * pps, width: Math.max(1, (c.end - c.start) * pps) }}
              />
            ))}
            {info && <div className="timeline__playhead" style={{ transform: `translateX(${currentTime * pps}px)` }} />}
          </div>
        </div>
      </div>
      <div className="timeline__footer">
        <span className={footer.canDelete ? "timeline__target timeline__target--on" : "timeline__target"}>
          {footer.label}
        </span>
        <button
          type="button"
          className="tl-tool"
          title="Split the caption in two at the playhead"
          disabled={!footer.hasTarget}
          onClick={props.onSplit}
        >
          Split <kbd>{keyCap("split")}</kbd>
        </button>
        <button
          type="button"
          className="tl-tool"
          title="Join this caption with the next one"
          disabled={!props.canMerge}
          onClick={props.onMerge}
        >
          Merge <kbd>{keyCap("merge")}</kbd>
        </button>
        <button
          type="button"
          className="tl-tool"
          title={footer.canDelete ? "Delete this caption" : "Select a caption to delete it"}
          disabled={!footer.canDelete}
          onClick={props.onDelete}
        >
          Delete <kbd>{keyCap("delete")}</kbd>
        </button>
        {cuts.length > 0 && (
          <span className="timeline__cuts" title="Cut stretches are skipped while playing and left out of the export">
            <Icon name="scissors" size={13} />
            {`${cuts.length} cuts · −${totalLength(cuts).toFixed(1)} s`}
          </span>
        )}
        <span className="timeline__hints">
          {HINTS.map((h) => (
            <Fragment key={h.words}>
              {h.keys.map((id) => (
                <kbd key={id}>{keyCap(id)}</kbd>
              ))}
              {h.words}
            </Fragment>
          ))}
          {/* The zoom is the timeline's own gesture, not a registered action. */}
          <kbd>{keyCap("ctrl")}</kbd>+scroll zoom
        </span>
      </div>
    </div>
  );
}

const TimeRuler = memo(function TimeRuler({
  scale,
  ticks,
  onPointerDown,
}: {
  scale: TrackScale;
  ticks: RulerTicks;
  onPointerDown: (e: ReactPointerEvent) => void;
}) {
  return (
    <div className="timeline__ruler" onPointerDown={onPointerDown}>
      {ticks.majors.map((t) => (
        <span key={`M${t}`} className="ruler__major" style={{ left: trackLeft(t, scale) }}>
          <span className="ruler__label">{rulerLabel(t)}</span>
        </span>
      ))}
      {ticks.minors.map((t) => (
        <span key={`m${t}`} className="ruler__minor" style={{ left: trackLeft(t, scale) }} />
      ))}
    </div>
  );
});
