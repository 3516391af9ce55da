// Audio → Cut pauses: the sliders, then "Find pauses" until speech is found,
// and then the cut of the pauses the sliders find, counted as they move.
import { useMemo } from "react";
import { FieldRow, SliderRow } from "../../../controls/FormControls";
import { Spinner } from "../../../controls/Spinner";
import { plural } from "../../../lib/plural";
import type { PauseSettings } from "../../../model/cuts";
import { durationLabel, pausePreview } from "../audioText";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

const PAUSE_SLIDERS: readonly {
  key: keyof PauseSettings;
  label: string;
  hint: string;
  min: number;
  max: number;
  step: number;
  digits: number;
}[] = [
  {
    key: "minPause",
    label: "Shortest pause",
    hint: "Pauses shorter than this stay",
    min: 0.3,
    max: 2,
    step: 0.1,
    digits: 1,
  },
  {
    key: "padding",
    label: "Keep around speech",
    hint: "So words do not start or end clipped",
    min: 0,
    max: 0.3,
    step: 0.02,
    digits: 2,
  },
];

export function PausesSection(props: AudioSectionProps) {
  const { info, sound, speech, words, cuts, pause } = props;
  const duration = info.duration ?? 0;
  const preview = useMemo(
    () => (speech && duration > 0 ? pausePreview(speech, words, duration, pause, cuts) : null),
    [speech, words, duration, pause, cuts],
  );
  return (
    <AudioCard title="Cut pauses" meta="Jump-cut the silence between sentences">
      {!sound ? (
        <p className="note">This video has no sound to find pauses in.</p>
      ) : (
        <>
          {PAUSE_SLIDERS.map((slider) => (
            <FieldRow key={slider.key} label={slider.label} hint={slider.hint}>
              <SliderRow
                value={pause[slider.key]}
                min={slider.min}
                max={slider.max}
                step={slider.step}
                display={`${pause[slider.key].toFixed(slider.digits)} s`}
                onChange={(value) => props.onPauseChange(slider.key, value)}
              />
            </FieldRow>
          ))}
          {speech === null ? (
            <button
              type="button"
              className="btn btn--soft btn--full"
              disabled={props.isDetecting}
              onClick={props.onDetectSpeech}
            >
              {props.isDetecting ? (
                <>
                  <Spinner size="xs" /> Listening for speech…
                </>
              ) : (
                "Find pauses"
              )}
            </button>
          ) : preview && preview.count > 0 ? (
            <button
              type="button"
              className="btn btn--accent btn--full"
              onClick={() => props.onCutSilences(preview.cuts, preview.count)}
            >
              {`Cut ${plural(preview.count, "pause")} · −${durationLabel(preview.saving)}`}
            </button>
          ) : (
            <p className="note">
              {cuts.length > 0 ? "Every pause this long is already cut." : "No pauses this long. Try a shorter pause."}
            </p>
          )}
          <p className="note">
            Time under a transcribed word is never cut. The sliders update the count straight away.
          </p>
        </>
      )}
    </AudioCard>
  );
}
