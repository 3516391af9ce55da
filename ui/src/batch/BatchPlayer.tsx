// The preview step's player: the preview stage over one file with its
// captions, played and paused by a click on the picture, by the editor's play
// keys or by the button under it, and sought along the bar beside that
// button. Nothing here changes the file, its words or the batch's style.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ComponentProps,
  type MouseEvent,
  type PointerEvent,
} from "react";
import { IconButton } from "../controls/IconButton";
import { MediaSlot } from "../editor/mediaPort";
import { PreviewStage } from "../editor/stage/PreviewStage";
import { overlayOpen } from "../controls/overlayList";
import { isTypingTarget, matchesBinding } from "../lib/actions";
import { EDITOR_KEYS, keyCap } from "../shell/shortcuts";

import "./BatchPlayer.css";
import { durationClock } from "../lib/clock";

type StageProps = ComponentProps<typeof PreviewStage>;

export type BatchPlayerProps = Pick<
  StageProps,
  | "videoInfo"
  | "words"
  | "style"
  | "showCaptions"
  | "onShowCaptionsChange"
  | "cuts"
  | "enhancedAudio"
  | "bleeps"
  | "preview"
> & {
  /** The page and its preview step are the ones shown: the play keys play, and a hidden player pauses. */
  active: boolean;
};

const nothing = () => {};
/** Further than this between press and release, a click on the picture was a drag (a caption, the crop). */
const CLICK_SLOP = 4;

export function BatchPlayer({ active, ...stage }: BatchPlayerProps) {
  // The stage registers its play and pause here while it is mounted.
  const [media] = useState(() => new MediaSlot());
  const pressedAt = useRef<{ x: number; y: number } | null>(null);
  const [time, setTime] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [seekTime, setSeekTime] = useState<number | null>(null);
  const duration = stage.videoInfo && stage.videoInfo.duration > 0 ? stage.videoInfo.duration : 0;

  const onSeekComplete = useCallback(() => setSeekTime(null), []);
  const seek = (t: number) => {
    setTime(t);
    setSeekTime(t);
  };

  useEffect(() => {
    if (!active) {
      media.pause();
      return;
    }
    // The editor's play keys, off while an overlay holds the keys.
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || isTypingTarget(e.target) || overlayOpen()) return;
      if (!EDITOR_KEYS.play.some((b) => matchesBinding(b, e))) return;
      e.preventDefault();
      media.toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active, media]);

  // A click on the picture, not on the bar of view controls under it.
  const onPointerDown = (e: PointerEvent) => {
    pressedAt.current = { x: e.clientX, y: e.clientY };
  };
  const onClick = (e: MouseEvent) => {
    const from = pressedAt.current;
    pressedAt.current = null;
    if (!(e.target instanceof Element) || !e.target.closest(".stage__area")) return;
    if (from && Math.hypot(e.clientX - from.x, e.clientY - from.y) > CLICK_SLOP) return;
    media.toggle();
  };

  return (
    <div className="bplayer">
      <div className="bplayer__stage" onPointerDown={onPointerDown} onClick={onClick}>
        <PreviewStage
          {...stage}
          seekTime={seekTime}
          onSeekComplete={onSeekComplete}
          onTimeUpdate={setTime}
          onStyleChange={nothing}
          onCaptionDrag={nothing}
          media={media}
          onPlayingChange={setPlaying}
          active={active}
        />
      </div>
      <div className="bplayer__transport">
        <IconButton
          icon={playing ? "pause" : "play"}
          size={15}
          className="bplayer__play"
          aria-label={playing ? "Pause" : "Play"}
          title={`${playing ? "Pause" : "Play"} (${keyCap("play")})`}
          onClick={() => media.toggle()}
        />
        <input
          type="range"
          className="range bplayer__scrub"
          aria-label="Position"
          min={0}
          max={duration}
          step="any"
          value={Math.min(time, duration)}
          disabled={duration <= 0}
          onChange={(e) => seek(Number(e.currentTarget.value))}
        />
        <span className="bplayer__clock" data-clock>
          {durationClock(time)} / {durationClock(duration)}
        </span>
      </div>
    </div>
  );
}
