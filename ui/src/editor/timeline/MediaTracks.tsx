// The timeline's picture tracks: the filmstrip of the video and the waveform
// of its sound (with the cleaned sound laid over it). Each path is asked for
// once and the answer stretched over the content width, whatever the zoom.
import { memo, useCallback, useMemo } from "react";
import type { CommandCall } from "../../lib/commands";
import { decibelPeaks, FILMSTRIP_TILES, normalizePeaks, WAVEFORM_BUCKETS, waveformPath } from "./peaks";
import { usePathAnswer } from "./usePathAnswer";
import "./MediaTracks.css";

export interface FilmstripProps {
  videoPath: string | null;
  width: number;
  call: CommandCall;
}

export const Filmstrip = memo(function Filmstrip({ videoPath, width, call }: FilmstripProps) {
  const load = useCallback((path: string) => call("get_video_filmstrip", { path, count: FILMSTRIP_TILES }), [call]);
  const answer = usePathAnswer<string | null>(videoPath, load, null);
  if (!videoPath || answer?.failed)
    return <div className="track-media track-media--idle" style={{ width }} data-state="idle" />;
  if (!answer) return <div className="track-media track-media--loading" style={{ width }} data-state="loading" />;
  return (
    <div className="track-media" style={{ width }} data-state="shown">
      <img
        className="filmstrip__image"
        src={`data:image/jpeg;base64,${answer.value}`}
        alt=""
        draggable={false}
        style={{ width, height: "100%" }}
      />
    </div>
  );
});

export interface WaveformProps {
  videoPath: string | null;
  cleanedPath: string | null;
  width: number;
  call: CommandCall;
  /** Where the visible part of the track starts, so the legend stays in view. */
  scrollLeft?: number;
}

const NO_PEAKS: number[] = [];

export const Waveform = memo(function Waveform({ videoPath, cleanedPath, width, call, scrollLeft = 0 }: WaveformProps) {
  const load = useCallback(
    (path: string) => call("get_audio_waveform", { path, buckets: WAVEFORM_BUCKETS, raw: true }),
    [call],
  );
  const original = usePathAnswer<number[]>(videoPath, load, NO_PEAKS);
  const cleaned = usePathAnswer<number[]>(videoPath ? cleanedPath : null, load, NO_PEAKS);
  const both = !!cleaned && cleaned.value.length > 0;
  const paths = useMemo(() => {
    if (!original) return null;
    if (both)
      return {
        original: waveformPath(decibelPeaks(original.value)),
        cleaned: waveformPath(decibelPeaks(cleaned!.value)),
      };
    return { original: waveformPath(normalizePeaks(original.value)), cleaned: "" };
  }, [original, cleaned, both]);

  if (!videoPath) return <div className="track-media track-media--idle" style={{ width }} data-state="idle" />;
  if (!original || !paths)
    return <div className="track-media track-media--loading" style={{ width }} data-state="loading" />;
  if (original.value.length === 0) {
    return (
      <div className="track-media waveform" style={{ width }} data-state="silent">
        <span className="waveform__note" style={{ left: scrollLeft + 10 }}>
          No audio track
        </span>
      </div>
    );
  }
  return (
    <div className="track-media waveform" style={{ width }} data-state={both ? "cleaned" : "drawn"}>
      <svg
        className="waveform__svg"
        viewBox="0 0 1200 100"
        preserveAspectRatio="none"
        width={width}
        height="100%"
        aria-hidden="true"
      >
        <path className={both ? "waveform__path waveform__path--faint" : "waveform__path"} d={paths.original} />
        {both && <path className="waveform__path waveform__path--cleaned" d={paths.cleaned} />}
      </svg>
      {both && (
        <span className="waveform__legend" style={{ left: scrollLeft + 8 }}>
          <i className="waveform__swatch waveform__swatch--faint" />
          Original
          <i className="waveform__swatch" />
          Cleaned
        </span>
      )}
    </div>
  );
});
