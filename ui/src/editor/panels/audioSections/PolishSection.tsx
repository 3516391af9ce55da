// Audio → Polish: the hum filter, the voice boost and the loudness, after
// the noise model; shown only for media with sound.
import { FieldRow, Toggle } from "../../../controls/FormControls";
import { SegmentedControl } from "../../../controls/SegmentedControl";
import { HUM_OPTIONS } from "../../../model/sound";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

export function PolishSection({ sound, audio, onCleanupChange }: AudioSectionProps) {
  if (!sound) return null;
  const hum = HUM_OPTIONS.find((o) => o.value === audio.hum);
  return (
    <AudioCard title="Polish" meta="Hum, voice tone and loudness, after the noise model">
      <FieldRow
        label="Remove hum"
        hint={audio.hum === "off" ? "A steady buzz from mains power, cables or lights" : hum?.hint}
      >
        <SegmentedControl
          value={audio.hum}
          options={HUM_OPTIONS}
          stretch
          onChange={(value) => onCleanupChange({ hum: value })}
        />
      </FieldRow>
      <FieldRow inline label="Voice boost" hint="Low cut, presence, gentle compression and de-essing">
        <Toggle
          checked={audio.boost}
          label="Make the voice clearer and more even"
          onChange={(boost) => onCleanupChange({ boost })}
        />
      </FieldRow>
      <FieldRow
        inline
        label="Loudness"
        hint="−14 LUFS, peaks under −1 dB: the level YouTube, TikTok and Spotify play at"
      >
        <Toggle
          checked={audio.loudness}
          label="Normalise the loudness to -14 LUFS"
          onChange={(loudness) => onCleanupChange({ loudness })}
        />
      </FieldRow>
    </AudioCard>
  );
}
