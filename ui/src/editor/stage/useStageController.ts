// The preview stage's effects, one named hook per concern; each starts and
// stops one part of the stage controller as its inputs change. The logic
// itself is the controller's (stageController.ts).
import { useEffect, useLayoutEffect, useState, type RefObject } from "react";
import { useLatest } from "../../lib/useLatest";
import type { MediaInfo } from "../../model/media";
import type { Word } from "../../model/word";
import type { CaptionStyle } from "../../style/captionStyle";
import type { MediaSlot } from "../mediaPort";
import { StageController, type StageInputs } from "./stageController";
import { pageStagePlatform } from "./stagePlatform";
import { fitScale, mediaIdentity, panStart } from "./stageMath";

export interface StageElements {
  inner: RefObject<HTMLDivElement | null>;
  video: RefObject<HTMLVideoElement | null>;
  sound: RefObject<HTMLAudioElement | null>;
}

export interface StageControllerInputs extends StageInputs {
  words: readonly Word[];
  style: CaptionStyle;
  showCaptions: boolean;
  active: boolean;
  seekTime: number | null;
  onSeekComplete: () => void;
  onCaptionDrag: (group: number, x: number, y: number) => void;
  onVideoRef?: (video: HTMLVideoElement | null) => void;
  media?: MediaSlot;
  enhancedAudio: string | null;
}

/** The stage's controller, kept for the stage's life, with each of its parts run by its own hook. */
export function useStageController(inputs: StageControllerInputs, elements: StageElements): StageController {
  const [controller] = useState(() => new StageController(pageStagePlatform));
  const { info, cuts, bleeps, scale, onReframe } = inputs;
  // After every commit, before any effect: the elements and inputs as they are now.
  useLayoutEffect(() => {
    controller.setVideo(elements.video.current);
    controller.setSound(elements.sound.current);
    controller.update({ info, cuts, bleeps, scale, onReframe });
  });
  useEffect(() => () => controller.close(), [controller]);

  const identity = mediaIdentity(info);
  useMediaPort(controller, inputs.media);
  useVideoHandout(elements.video, info, inputs.onVideoRef);
  useSeekRequests(controller, inputs.seekTime, inputs.onSeekComplete);
  useCaptionOverlay(controller, info, identity, elements.inner);
  useOverlayInputs(controller, inputs);
  useFrameLoop(controller, identity, inputs.showCaptions, Boolean(info) && inputs.active);
  useCleanedSound(controller, inputs.enhancedAudio, identity);
  return controller;
}

/** Watches the picture area and gives the scale that fits the frame in it (1 until measured). */
export function useFitScale(area: RefObject<HTMLDivElement | null>, info: MediaInfo | null): number {
  const [fit, setFit] = useState(1);
  const width = info?.width;
  const height = info?.height;
  useLayoutEffect(() => {
    const el = area.current;
    if (!el || !width || !height) return;
    const measure = () => setFit(fitScale(el.clientWidth, el.clientHeight, width, height));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [area, info, width, height]);
  return fit;
}

/** The host plays and pauses through the stage while the stage is mounted. */
function useMediaPort(controller: StageController, media: MediaSlot | undefined): void {
  useEffect(() => media?.register(controller), [controller, media]);
}

/** The video element goes to the host each time the media record changes, and null when the stage closes. */
function useVideoHandout(
  video: RefObject<HTMLVideoElement | null>,
  info: MediaInfo | null,
  onVideoRef?: (video: HTMLVideoElement | null) => void,
): void {
  const latest = useLatest(onVideoRef);
  useEffect(() => {
    latest.current?.(video.current);
  }, [info, latest, video]);
  useEffect(() => () => latest.current?.(null), [latest]);
}

/** A seek request is taken once there is a video element, and reported complete at once. */
function useSeekRequests(controller: StageController, seekTime: number | null, onSeekComplete: () => void): void {
  const latest = useLatest(onSeekComplete);
  useEffect(() => {
    if (seekTime === null || seekTime === undefined) return;
    if (controller.seek(seekTime)) latest.current();
  }, [controller, seekTime, latest]);
}

/** One caption overlay per media identity, its canvas placed in the picture's inner box. */
function useCaptionOverlay(
  controller: StageController,
  info: MediaInfo | null,
  identity: string,
  inner: RefObject<HTMLDivElement | null>,
): void {
  const width = info?.width ?? 0;
  const height = info?.height ?? 0;
  useEffect(() => {
    if (!identity) return;
    return controller.attachOverlay(width, height, (canvas) => {
      const box = inner.current;
      if (!box) return false;
      canvas.classList.add("stage__overlay");
      for (const old of box.querySelectorAll("canvas.stage__overlay")) old.remove();
      box.appendChild(canvas);
      return true;
    });
    // The overlay depends on the media identity only (the frame size is part of it).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [controller, identity]);
}

/** What the overlay draws, handed on each change (and to each new overlay by the controller). */
function useOverlayInputs(controller: StageController, inputs: StageControllerInputs): void {
  const { info, words, style, onCaptionDrag } = inputs;
  const crop = info?.crop;
  const sourceW = info?.source_width;
  const sourceH = info?.source_height;
  const audioOnly = !!info?.audio_only;
  useEffect(() => {
    controller.setBackdrop(audioOnly, crop && sourceW && sourceH ? { ...crop, sourceW, sourceH } : null);
  }, [controller, audioOnly, crop, sourceW, sourceH]);
  useEffect(() => controller.setWords(words), [controller, words]);
  useEffect(() => controller.setStyle(style), [controller, style]);
  useEffect(() => {
    controller.setCaptionDrop(onCaptionDrag);
    return () => controller.setCaptionDrop(null);
  }, [controller, onCaptionDrag]);
  const pannable = panStart(info) !== null;
  useEffect(() => controller.setIdleCursor(pannable ? "" : "default"), [controller, pannable]);
}

/** The frame loop runs while there is media and the stage is shown; it restarts with the media and the captions switch. */
function useFrameLoop(controller: StageController, identity: string, showCaptions: boolean, running: boolean): void {
  useEffect(
    () => (running ? controller.runLoop(showCaptions) : undefined),
    [controller, identity, showCaptions, running],
  );
}

/** The cleaned sound follows the video from the moment a file is set until it is cleared or the media changes. */
function useCleanedSound(controller: StageController, file: string | null, identity: string): void {
  useEffect(() => controller.followCleanedSound(file), [controller, file, identity]);
}
