// The centre of the editor: the video at the output frame's size with the
// captions drawn over it, cut stretches skipped and bleeps sounded while it
// plays, the cleaned sound following it, and the bar of view controls.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { convertFileSrc } from "../../bridge/files";
import { Icon } from "../../controls/Icon";
import { Spinner } from "../../controls/Spinner";
import { PreviewRenderer } from "../../engine/preview";
import { pageStorage, readItem, writeItem } from "../../lib/storage";
import { rangeAt, type TimeRange } from "../../model/cuts";
import { MEDIA_TYPE_LABELS, type MediaInfo, type ReframeChoice } from "../../model/media";
import { bleepAt } from "../../model/textCleanup";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import type { MediaSlot } from "../mediaPort";
import { SafeZoneOverlay } from "./SafeZoneOverlay";
import { fitsSafeZone, menuZones, safeCaptionPosition, safeZoneById } from "./safeZones";
import { fitScale, mediaIdentity, panAfter, panStart, zoomStep, type PanStart } from "./stageMath";
import "./PreviewStage.css";

export const SAFE_ZONE_KEY = "morvela_safe_zone";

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
}

const NO_RANGES: readonly TimeRange[] = [];

interface BleepTone {
  context: AudioContext;
  gain: GainNode;
}

interface PanDrag extends PanStart {
  pointer: number;
  from: number;
  startPan: number;
}

function readZoneId(): string {
  return readItem(pageStorage(), SAFE_ZONE_KEY) ?? "all";
}

/** The latest value of a prop, for handlers and the frame loop that outlive a render. */
function useLatest<T>(value: T) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export function PreviewStage(props: PreviewStageProps) {
  const { videoInfo: info, words, style, showCaptions, seekTime, fileOver = false, isLoading = false } = props;
  const active = props.active ?? true;
  const cuts = props.cuts ?? NO_RANGES;
  const bleeps = props.bleeps ?? NO_RANGES;
  const enhancedAudio = props.enhancedAudio ?? null;

  const [fit, setFit] = useState(1);
  const [zoom, setZoom] = useState(100);
  const [grid, setGrid] = useState(false);
  const [zoneShown, setZoneShown] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [zoneId, setZoneId] = useState(readZoneId);
  const [generation, setGeneration] = useState(0);
  const [panning, setPanning] = useState(false);
  const scale = (fit * zoom) / 100;

  const areaRef = useRef<HTMLDivElement>(null);
  const innerRef = useRef<HTMLDivElement>(null);
  const videoRef = useRef<HTMLVideoElement>(null);
  const soundRef = useRef<HTMLAudioElement>(null);
  const overlayRef = useRef<PreviewRenderer | null>(null);
  const pendingSeek = useRef<number | null>(null);
  const bleepOn = useRef(false);
  const tone = useRef<BleepTone | null>(null);
  const toneFailed = useRef(false);
  const cleanedActive = useRef(false);
  const pan = useRef<PanDrag | null>(null);

  const latest = useLatest({ props, cuts, bleeps, scale, info });
  const identity = mediaIdentity(info);
  const hasMedia = !!info;

  // ---- Fit: watch the picture area ----
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area || !info) return;
    const measure = () => setFit(fitScale(area.clientWidth, area.clientHeight, info.width, info.height));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, [info, info?.width, info?.height]);

  // ---- The video element goes to the host each time the media changes ----
  useEffect(() => {
    latest.current.props.onVideoRef?.(videoRef.current);
  }, [info, latest]);
  useEffect(() => () => latest.current.props.onVideoRef?.(null), [latest]);

  // ---- Play and pause for the host, while mounted ----
  const media = props.media;
  useEffect(() => {
    if (!media) return;
    return media.register({
      toggle: () => {
        const video = videoRef.current;
        if (!video) return;
        if (video.paused) void video.play()?.catch(() => {});
        else video.pause();
      },
      pause: () => videoRef.current?.pause(),
    });
  }, [media]);

  // ---- Seek requests ----
  useEffect(() => {
    if (seekTime === null || seekTime === undefined) return;
    const video = videoRef.current;
    if (!video) return;
    if (video.readyState < 1) pendingSeek.current = seekTime;
    else video.currentTime = seekTime;
    latest.current.props.onSeekComplete();
  }, [seekTime, latest]);

  // ---- The tone ----
  const switchTone = useCallback((on: boolean) => {
    bleepOn.current = on;
    const video = videoRef.current;
    const sound = soundRef.current;
    const carrier = cleanedActive.current ? sound : video;
    if (carrier) carrier.muted = on;
    if (!on && sound) sound.muted = false;
    if (on && !tone.current && !toneFailed.current) {
      try {
        const Context = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
        const context = new Context();
        const oscillator = context.createOscillator();
        oscillator.frequency.value = 1000;
        const gain = context.createGain();
        gain.gain.value = 0;
        oscillator.connect(gain);
        gain.connect(context.destination);
        oscillator.start();
        tone.current = { context, gain };
      } catch {
        // No audio context: the bleep only mutes.
        toneFailed.current = true;
      }
    }
    const t = tone.current;
    if (!t) return;
    try {
      if (on && t.context.state === "suspended") void t.context.resume().catch(() => {});
      t.gain.gain.setTargetAtTime(on ? 0.25 * (video?.volume ?? 1) : 0, t.context.currentTime, 0.002);
    } catch {
      // a closed context leaves the bleep muting only
    }
  }, []);

  useEffect(
    () => () => {
      const t = tone.current;
      tone.current = null;
      if (t) void t.context.close().catch(() => {});
    },
    [],
  );

  // ---- One caption overlay per media identity ----
  useEffect(() => {
    if (!info) return;
    let cancelled = false;
    let renderer: PreviewRenderer;
    try {
      renderer = new PreviewRenderer({ width: info.width, height: info.height });
    } catch {
      return; // no canvas: the picture and controls still work
    }
    renderer.init().then(
      (canvas) => {
        const inner = innerRef.current;
        if (cancelled || renderer.isDestroyed || !inner) {
          renderer.destroy();
          return;
        }
        canvas.classList.add("stage__overlay");
        for (const old of inner.querySelectorAll("canvas.stage__overlay")) old.remove();
        inner.appendChild(canvas);
        overlayRef.current = renderer;
        setGeneration((g) => g + 1);
      },
      () => {},
    );
    return () => {
      cancelled = true;
      renderer.destroy();
      if (overlayRef.current === renderer) overlayRef.current = null;
    };
    // The overlay depends on the media identity only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [identity]);

  // ---- What the overlay draws ----
  const crop = info?.crop;
  const sourceW = info?.source_width;
  const sourceH = info?.source_height;
  const audioOnly = !!info?.audio_only;
  useEffect(() => {
    const overlay = overlayRef.current;
    if (!overlay) return;
    const view = crop && sourceW && sourceH ? { ...crop, sourceW, sourceH } : null;
    overlay.setBackdrop(audioOnly ? null : videoRef.current, view);
  }, [generation, audioOnly, crop, sourceW, sourceH]);
  useEffect(() => {
    overlayRef.current?.setWords(words);
  }, [generation, words]);
  useEffect(() => {
    overlayRef.current?.setStyle(style);
  }, [generation, style]);

  // ---- Caption drag ----
  const onCaptionDrag = props.onCaptionDrag;
  useEffect(() => {
    const overlay = overlayRef.current;
    if (!overlay) return;
    overlay.enableDrag((x, y, group) => onCaptionDrag(group, x, y));
    return () => {
      if (!overlay.isDestroyed) overlay.disableDrag();
    };
  }, [generation, onCaptionDrag]);

  const pannable = useMemo(() => panStart(info), [info]);
  useEffect(() => {
    overlayRef.current?.setIdleCursor(pannable ? "" : "default");
  }, [generation, pannable]);

  // ---- The frame loop ----
  useEffect(() => {
    if (!hasMedia || !active) return;
    let frame = 0;
    const tick = () => {
      try {
        const video = videoRef.current;
        if (video) {
          const playing = !video.paused && !video.ended;
          let t = video.currentTime;
          if (playing) {
            const cut = rangeAt(latest.current.cuts, t);
            if (cut) {
              const d = video.duration;
              video.currentTime = Number.isFinite(d) && d < cut.end ? d : cut.end;
              t = video.currentTime;
            }
          }
          const sound = soundRef.current;
          if (cleanedActive.current && playing && sound && Math.abs(sound.currentTime - video.currentTime) > 0.08) {
            sound.currentTime = video.currentTime;
          }
          const should = playing && !!bleepAt(latest.current.bleeps, t);
          if (should !== bleepOn.current) switchTone(should);
          overlayRef.current?.update(showCaptions ? t : -1);
        }
      } catch {
        // one bad frame never stops the loop
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      if (bleepOn.current) switchTone(false);
    };
  }, [identity, hasMedia, showCaptions, active, switchTone, latest]);

  // ---- Cleaned sound follows the video ----
  useEffect(() => {
    if (bleepOn.current) switchTone(false);
    const video = videoRef.current;
    const sound = soundRef.current;
    if (!video) return;
    if (!enhancedAudio || !sound) {
      cleanedActive.current = false;
      video.muted = false;
      return;
    }
    cleanedActive.current = true;
    const sync = () => {
      if (Math.abs(sound.currentTime - video.currentTime) > 0.03) sound.currentTime = video.currentTime;
    };
    const play = () => {
      sync();
      void sound.play()?.catch(() => {});
    };
    const pause = () => {
      sound.pause();
      sync();
    };
    const rate = () => (sound.playbackRate = video.playbackRate);
    const volume = () => (sound.volume = video.volume);
    video.addEventListener("play", play);
    video.addEventListener("pause", pause);
    video.addEventListener("seeking", sync);
    video.addEventListener("seeked", sync);
    video.addEventListener("ratechange", rate);
    video.addEventListener("volumechange", volume);
    video.muted = true;
    rate();
    sync();
    if (!video.paused) void sound.play()?.catch(() => {});
    return () => {
      cleanedActive.current = false;
      video.removeEventListener("play", play);
      video.removeEventListener("pause", pause);
      video.removeEventListener("seeking", sync);
      video.removeEventListener("seeked", sync);
      video.removeEventListener("ratechange", rate);
      video.removeEventListener("volumechange", volume);
      sound.pause();
      video.muted = false;
    };
  }, [enhancedAudio, identity, switchTone]);

  // ---- Reframe pan ----
  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!pannable || e.button !== 0 || e.defaultPrevented || pan.current) return;
    const startPan = latest.current.info?.reframe?.pan ?? 0.5;
    pan.current = { ...pannable, pointer: e.pointerId, from: pannable.horizontal ? e.clientX : e.clientY, startPan };
    setPanning(true);
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // a pointer that cannot be captured still pans while over the picture
    }
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const p = pan.current;
    const reframe = latest.current.info?.reframe;
    if (!p || e.pointerId !== p.pointer || !reframe) return;
    const moved = (p.horizontal ? e.clientX : e.clientY) - p.from;
    const next = panAfter(p.startPan, moved, latest.current.scale, p.slack, reframe.pan);
    if (next !== null) latest.current.props.onReframe?.({ aspect: reframe.aspect, pan: next });
  };
  const onPointerEnd = (e: ReactPointerEvent<HTMLDivElement>) => {
    const p = pan.current;
    if (!p || e.pointerId !== p.pointer) return;
    pan.current = null;
    setPanning(false);
    try {
      if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    } catch {
      // already released
    }
  };

  // ---- Safe zones ----
  const zone = safeZoneById(zoneId);
  const zones = info ? menuZones(info.width, info.height) : menuZones(1, 1);
  const fits = !info || words.length === 0 || fitsSafeZone(zone, style, info.height, info.width);
  const moveIntoSafeArea = () => {
    if (!info) return;
    props.onStyleChange(safeCaptionPosition(zone, style, info.height));
  };
  const chooseZone = (id: string) => {
    setZoneId(id);
    writeItem(pageStorage(), SAFE_ZONE_KEY, id);
    setZoneShown(true);
    setMenuOpen(false);
  };

  // ---- Picture ----
  let body;
  if (!info) {
    body = isLoading ? (
      <div className="stage__loading">
        <Spinner />
        <span>Reading video…</span>
      </div>
    ) : (
      <div className="stage__start">
        <h2 className="stage__start-title">New project</h2>
        <p className="stage__start-text">Pick a video or audio file to caption, or drop one anywhere on this canvas.</p>
        <button type="button" className="btn btn--accent" onClick={props.onBrowse}>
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
  } else {
    const boxW = info.width * scale;
    const boxH = info.height * scale;
    const cropped = !!(crop && sourceW && sourceH);
    const videoStyle = cropped
      ? { left: -crop!.x, top: -crop!.y, width: sourceW, height: sourceH, objectFit: "fill" as const, maxWidth: "none" }
      : undefined;
    body = (
      <div className="stage__box" style={{ width: boxW, height: boxH }} data-frame={`${info.width}x${info.height}`}>
        <div
          ref={innerRef}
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
            background: audioOnly ? info.background ?? "#111114" : undefined,
          }}
          title={pannable ? "Drag the picture to move the crop" : undefined}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerEnd}
          onPointerCancel={onPointerEnd}
        >
          <video
            key={info.path}
            ref={videoRef}
            className={["stage__video", audioOnly ? "stage__video--hidden" : "", cropped ? "stage__video--cropped" : ""].join(" ")}
            style={videoStyle}
            src={convertFileSrc(info.path)}
            crossOrigin="anonymous"
            preload="auto"
            playsInline
            onLoadedMetadata={(e) => {
              if (pendingSeek.current !== null) {
                e.currentTarget.currentTime = pendingSeek.current;
                pendingSeek.current = null;
              }
            }}
            onTimeUpdate={(e) => latest.current.props.onTimeUpdate(e.currentTarget.currentTime)}
            onPlay={() => latest.current.props.onPlayingChange?.(true)}
            onPause={() => latest.current.props.onPlayingChange?.(false)}
          />
          {enhancedAudio && <audio ref={soundRef} className="stage__sound" src={convertFileSrc(enhancedAudio)} preload="auto" crossOrigin="anonymous" />}
          {grid && (
            <div className="stage__grid" aria-hidden="true">
              <i style={{ left: "33.333%" }} />
              <i style={{ left: "66.666%" }} />
              <i className="stage__grid-row" style={{ top: "33.333%" }} />
              <i className="stage__grid-row" style={{ top: "66.666%" }} />
            </div>
          )}
        </div>
        {/* Over the scaled box, at screen size, so that its lines and tags stay sharp at any zoom. */}
        {zoneShown && <SafeZoneOverlay zone={zone} compact={boxW < 260} />}
      </div>
    );
  }

  return (
    <div className="stage">
      <div ref={areaRef} className={fileOver ? "stage__area stage__area--over" : "stage__area"}>
        {body}
      </div>
      <div className="stage__bar">
        <div className="stage__pills">
          <button type="button" className={pill(!showCaptions)} title="Hide captions and show the raw footage" onClick={() => props.onShowCaptionsChange(false)}>
            Original
          </button>
          <button type="button" className={pill(showCaptions)} title="Show captions over the footage" onClick={() => props.onShowCaptionsChange(true)}>
            Captions
          </button>
        </div>
        <button type="button" className={pill(grid)} title="Rule-of-thirds grid" onClick={() => setGrid((g) => !g)}>
          Grid
        </button>
        <div className="stage__split">
          <button
            type="button"
            className={pill(zoneShown, "stage__split-main")}
            title="Show where TikTok, Reels, Shorts and Facebook cover your video"
            onClick={() => setZoneShown((z) => !z)}
          >
            {zone.label}
          </button>
          <button type="button" className={pill(zoneShown, "stage__split-caret")} title="Choose platform" aria-label="Choose platform" onClick={() => setMenuOpen((o) => !o)}>
            <Icon name="chevron-down" size={14} />
          </button>
          {menuOpen && (
            <>
              <div className="stage__scrim" onClick={() => setMenuOpen(false)} />
              <div className="stage__menu" role="menu">
                <div className="stage__menu-title">Caption safe area</div>
                {zones.map((z) => (
                  <button key={z.id} type="button" role="menuitemradio" aria-checked={z.id === zone.id} className="stage__menu-row" onClick={() => chooseZone(z.id)}>
                    <span className="stage__menu-text">
                      <span className="stage__menu-label">{z.label}</span>
                      <span className="stage__menu-note">{z.note}</span>
                    </span>
                    {z.id === zone.id && <Icon name="check" size={14} />}
                  </button>
                ))}
                <button
                  type="button"
                  className="btn btn--accent stage__menu-move"
                  disabled={!info}
                  onClick={() => {
                    moveIntoSafeArea();
                    setMenuOpen(false);
                  }}
                >
                  Move captions into safe area
                </button>
                <p className="stage__menu-hint">Platform overlays shift between app releases — treat this as a guide, not a guarantee.</p>
              </div>
            </>
          )}
        </div>
        {zoneShown && info && !fits && (
          <button type="button" className="stage__warning" onClick={moveIntoSafeArea}>
            <Icon name="alert" size={14} />
            {`Captions overlap ${zone.label} UI — fix`}
          </button>
        )}
        <div className="stage__zoom">
          <button type="button" className="stage__icon-btn" title="Zoom out" aria-label="Zoom out" disabled={!info} onClick={() => setZoom((z) => zoomStep(z, -1))}>
            <Icon name="zoom-out" size={15} />
          </button>
          <button type="button" className="stage__zoom-value" title="Reset to fit" disabled={!info} onClick={() => setZoom(100)}>
            {`${zoom}%`}
          </button>
          <button type="button" className="stage__icon-btn" title="Zoom in" aria-label="Zoom in" disabled={!info} onClick={() => setZoom((z) => zoomStep(z, 1))}>
            <Icon name="zoom-in" size={15} />
          </button>
        </div>
      </div>
    </div>
  );
}

function pill(on: boolean, extra = ""): string {
  return ["stage__pill", on ? "stage__pill--on" : "", extra].filter(Boolean).join(" ");
}
