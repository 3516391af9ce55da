// Audio → Enhance voice: the noise model's switch and its strength.
import { FieldRow, Toggle } from "../../../controls/FormControls";
import { SegmentedControl } from "../../../controls/SegmentedControl";
import { STRENGTH_OPTIONS } from "../../../model/sound";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

export function EnhanceSection({ sound, audio, onCleanupChange }: AudioSectionProps) {
  const strength = STRENGTH_OPTIONS.find((o) => o.value === audio.strength);
  return (
    <AudioCard
      title="Enhance voice"
      meta="Remove background noise from speech"
      head={
        sound && (
          <Toggle
            checked={audio.enhance}
            label="Remove background noise from the voice"
            onChange={(enhance) => onCleanupChange({ enhance })}
          />
        )
      }
    >
      {!sound ? (
        <p className="note">This video has no sound to enhance.</p>
      ) : audio.enhance ? (
        <FieldRow label="Strength" hint={strength?.hint}>
          <SegmentedControl
            value={audio.strength}
            options={STRENGTH_OPTIONS}
            stretch
            onChange={(value) => onCleanupChange({ strength: value })}
          />
        </FieldRow>
      ) : (
        <p className="note">Cleans hiss, fans, traffic and room noise. It runs on this computer.</p>
      )}
    </AudioCard>
  );
}
