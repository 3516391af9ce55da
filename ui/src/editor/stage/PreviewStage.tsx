// The centre of the editor: the video at the output frame's size with the
// captions drawn over it, and the bar of view controls. What happens while it
// plays (cuts skipped, bleeps, the cleaned sound, the captions' frame loop)
// and the pan of a reframed picture are the stage controller's; this view
// draws the picture and hands the controller its elements and inputs.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { convertFileSrc } from "../../bridge/files";
import { Spinner } from "../../controls/Spinner";
import { MEDIA_TYPE_LABELS, type MediaInfo, type ReframeChoice } from "../../model/media";
import type { TimeRange } from "../../model/cuts";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import type { MediaSlot } from "../mediaPort";
import { SafeZoneOverlay } from "./SafeZoneOverlay";
import { StageBar, useSafeZones } from "./StageBar";
import { useServedPath, type PreviewPort } from "./previewSource";
import { panStart } from "./stageMath";
import { useFitScale, useStageController } from "./useStageController";
import "./PreviewStage.css";

export { SAFE_ZONE_KEY } from "./StageBar";

export interface PreviewStageProps {
  videoInfo: MediaInfo | null;
  words: readonly Word[];
  style: CaptionStyle;
  showCaptions: boolean;
  onShowCaptionsChange: (on: boolean) => void;
  seekTime: number | null;
  onSeekComplete: () => void;
  onTimeUpdate: (t: number) => void;
  onStyleChange: (patch: Partial<CaptionStyle>) => void;
  onCaptionDrag: (group: number, x: number, y: number) => void;
  onVideoRef?: (video: HTMLVideoElement | null) => void;
  /** Where the stage registers its play and pause port while it is mounted (the editor's). */
  media?: MediaSlot;
  onPlayingChange?: (playing: boolean) => void;
  isLoading?: boolean;
  onBrowse?: () => void;
  fileOver?: boolean;
  onReframe?: (choice: ReframeChoice) => void;
  cuts?: readonly TimeRange[];
  enhancedAudio?: string | null;
  bleeps?: readonly TimeRange[];
  active?: boolean;
  /** Where the file the video element plays is asked for; without it the element plays the media path. */
  preview?: PreviewPort;
}

const NO_RANGES: readonly TimeRange[] = [];

export function PreviewStage(props: PreviewStageProps) {
  const { videoInfo: info, words, style, showCaptions } = props;
  const area = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  const video = useRef<HTMLVideoElement>(null);
  const sound = useRef<HTMLAudioElement>(null);
  const [zoom, setZoom] = useState(100);
  const [grid, setGrid] = useState(false);
  const zones = useSafeZones();
  const scale = (useFitScale(area, info) * zoom) / 100;
  const enhancedAudio = props.enhancedAudio ?? null;
  const controller = useStageController(
    {
      info,
      words,
      style,
      showCaptions,
      active: props.active ?? true,
      cuts: props.cuts ?? NO_RANGES,
      bleeps: props.bleeps ?? NO_RANGES,
      scale,
      seekTime: props.seekTime,
      onSeekComplete: props.onSeekComplete,
      onCaptionDrag: props.onCaptionDrag,
      onReframe: props.onReframe,
      onVideoRef: props.onVideoRef,
      media: props.media,
      enhancedAudio,
    },
    { inner, video, sound },
  );
  const [panning, setPanning] = useState(false);
  const served = useServedPath(controller, info?.path, props.preview);

  let body;
  if (!info) {
    body = props.isLoading ? <StageLoading /> : <StageStart onBrowse={props.onBrowse} />;
  } else {
    const boxW = info.width * scale;
    const boxH = info.height * scale;
    const { crop, source_width: sourceW, source_height: sourceH } = info;
    const audioOnly = !!info.audio_only;
    const cropped = !!(crop && sourceW && sourceH);
    const pannable = panStart(info) !== null;
    const videoStyle = cropped
      ? { left: -crop!.x, top: -crop!.y, width: sourceW, height: sourceH, objectFit: "fill" as const, maxWidth: "none" }
      : undefined;
    const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
      if (!controller.panDown(e)) return;
      setPanning(true);
      try {
        e.currentTarget.setPointerCapture(e.pointerId);
      } catch {
        // a pointer that cannot be captured still pans while over the picture
      }
    };
    const onPointerEnd = (e: ReactPointerEvent<HTMLDivElement>) => {
      if (!controller.panEnd(e.pointerId)) return;
      setPanning(false);
      try {
        if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
      } catch {
        // already released
      }
    };
    body = (
      <div className="stage__box" style={{ width: boxW, height: boxH }} data-frame={`${info.width}x${info.height}`}>
        <div
          ref={inner}
          className={[
            "stage__inner",
            cropped ? "stage__inner--cropped" : "",
            pannable ? (panning ? "stage__inner--panning" : "stage__inner--pannable") : "",
          ].join(" ")}
          style={{
            width: info.width,
            height: info.height,
            transform: `scale(${scale})`,
            ["--stage-scale" as string]: scale,
            background: audioOnly ? (info.background ?? "#111114") : undefined,
          }}
          title={pannable ? "Drag the picture to move the crop" : undefined}
          onPointerDown={onPointerDown}
          onPointerMove={(e) => controller.panMove(e)}
          onPointerUp={onPointerEnd}
          onPointerCancel={onPointerEnd}
        >
          <video
            key={info.path}
            ref={video}
            className={[
              "stage__video",
              audioOnly ? "stage__video--hidden" : "",
              cropped ? "stage__video--cropped" : "",
            ].join(" ")}
            style={videoStyle}
            src={convertFileSrc(served ?? info.path)}
            crossOrigin="anonymous"
            preload="auto"
            playsInline
            onLoadedMetadata={() => controller.metadataLoaded()}
            onTimeUpdate={(e) => props.onTimeUpdate(e.currentTarget.currentTime)}
            onPlay={() => props.onPlayingChange?.(true)}
            onPause={() => props.onPlayingChange?.(false)}
          />
          {enhancedAudio && (
            <audio
              ref={sound}
              className="stage__sound"
              src={convertFileSrc(enhancedAudio)}
              preload="auto"
              crossOrigin="anonymous"
            />
          )}
          {grid && <ThirdsGrid />}
        </div>
        {/* Over the scaled box, at screen size, so that its lines and tags stay sharp at any zoom. */}
        {zones.shown && <SafeZoneOverlay zone={zones.zone} compact={boxW < 260} />}
      </div>
    );
  }

  return (
    <div className="stage">
      <div ref={area} className={props.fileOver ? "stage__area stage__area--over" : "stage__area"}>
        {body}
      </div>
      <StageBar
        info={info}
        hasWords={words.length > 0}
        style={style}
        showCaptions={showCaptions}
        onShowCaptionsChange={props.onShowCaptionsChange}
        onStyleChange={props.onStyleChange}
        grid={grid}
        onGridChange={setGrid}
        zones={zones}
        zoom={zoom}
        onZoomChange={setZoom}
      />
    </div>
  );
}

function StageLoading() {
  return (
    <div className="stage__loading">
      <Spinner />
      <span>Reading video…</span>
    </div>
  );
}

function StageStart({ onBrowse }: { onBrowse?: () => void }) {
  return (
    <div className="stage__start">
      <h2 className="stage__start-title">New project</h2>
      <p className="stage__start-text">Pick a video or audio file to caption, or drop one anywhere on this canvas.</p>
      <button type="button" className="btn btn--accent" onClick={onBrowse}>
        Choose a file
      </button>
      <div className="stage__formats">
        {MEDIA_TYPE_LABELS.map((label) => (
          <span key={label} className="stage__format">
            {label}
          </span>
        ))}
      </div>
      <p className="stage__start-hint">Then transcribe it from the Media tab to generate captions.</p>
    </div>
  );
}

function ThirdsGrid() {
  return (
    <div className="stage__grid" aria-hidden="true">
      <i style={{ left: "33.333%" }} />
      <i style={{ left: "66.666%" }} />
      <i className="stage__grid-row" style={{ top: "33.333%" }} />
      <i className="stage__grid-row" style={{ top: "66.666%" }} />
    </div>
  );
}
