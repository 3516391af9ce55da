// Audio → Cleaned sound: the clean-up run's progress or failure, and once its
// track is ready, the switch between the original and the cleaned sound.
// Shown while the media has sound and some clean-up is on.
import { FieldRow } from "../../../controls/FormControls";
import { SegmentedControl } from "../../../controls/SegmentedControl";
import { cleanupNeeded } from "../../../model/sound";
import { STAGE_LABELS } from "../audioText";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

const HEARING_OPTIONS = [
  { value: "original" as const, label: "Original" },
  { value: "enhanced" as const, label: "Enhanced" },
];

export function CleanedSection(props: AudioSectionProps) {
  const { sound, audio, enhanceProgress: progress } = props;
  if (!sound || !cleanupNeeded(audio)) return null;
  return (
    <AudioCard title="Cleaned sound" meta="What the preview plays and the export uses">
      {progress && (
        <div className="meter" role="status">
          <span>
            {STAGE_LABELS[progress.stage] ?? progress.stage} {Math.round(progress.percent)}%
          </span>
          <div className="meter__track">
            <div className="meter__fill" style={{ width: `${Math.max(2, Math.min(100, progress.percent))}%` }} />
          </div>
        </div>
      )}
      {props.enhanceError && !progress && (
        <p className="note note--warning">
          <span>{props.enhanceError}</span>{" "}
          <button type="button" className="link-btn" onClick={props.onRetryEnhance}>
            Try again
          </button>
        </p>
      )}
      {props.cleanedReady && (
        <>
          <FieldRow label="Listen to" hint="Flip while playing to compare. Shortcut: E">
            <SegmentedControl
              value={props.hearing}
              stretch
              options={HEARING_OPTIONS}
              onChange={props.onHearingChange}
            />
          </FieldRow>
          <p className="note">Ready. The timeline shows both waveforms; the export uses the enhanced sound.</p>
        </>
      )}
    </AudioCard>
  );
}
