// The sound and frame step: the shape of the video, the sound cleanup and
// the jump cuts.
import { ColorPicker } from "../../controls/ColorPicker";
import { FieldRow, SliderRow } from "../../controls/FormControls";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { plural } from "../../lib/plural";
import { AUDIO_FRAMES, REFRAME_ASPECTS } from "../../model/media";
import { HUM_OPTIONS, STRENGTH_OPTIONS, type AudioSettings } from "../../model/sound";
import { isUsable } from "../batchStore";
import { StepCard, StepHeading, ToggleRow, type StepProps } from "./StepParts";

export function SoundFrameStep({ store, files, settings }: StepProps) {
  const set = store.updateSettings;
  const setCleanup = (patch: Partial<AudioSettings>) => set({ cleanup: { ...settings.cleanup, ...patch } });
  const usable = files.filter(isUsable);
  const audio = usable.filter((f) => f.info!.audio_only).length;
  const videos = usable.length - audio;
  const c = settings.cleanup;
  const strength = STRENGTH_OPTIONS.find((o) => o.value === c.strength);
  return (
    <div className="bstep" data-step="audio">
      <StepHeading title="Sound & frame" text="Cleanup, jump cuts and the shape of the video." />
      <StepCard title="Frame" meta={`${plural(videos, "video")}${audio > 0 ? `, ${audio} audio` : ""}`}>
        <FieldRow label="Reframe videos" hint="Crops each video to this shape, centred; Source keeps it as it is">
          <SegmentedControl
            stretch
            value={settings.reframe}
            options={[
              { value: "source", label: "Source" },
              ...REFRAME_ASPECTS.map((a) => ({ value: a.label, label: a.label })),
            ]}
            onChange={(reframe) => set({ reframe })}
          />
        </FieldRow>
        {audio > 0 && (
          <>
            <FieldRow label="Audio files: frame" hint="The shape captions are drawn on for sound with no picture">
              <SegmentedControl
                stretch
                value={settings.audioFrame}
                options={AUDIO_FRAMES.map((f) => ({ value: f.label, label: f.label }))}
                onChange={(audioFrame) => set({ audioFrame })}
              />
            </FieldRow>
            <ColorPicker
              id="batch-audio-bg"
              label="Audio files: background"
              value={settings.audioBackground}
              onChange={(audioBackground) => set({ audioBackground })}
            />
          </>
        )}
      </StepCard>
      <StepCard title="Sound cleanup" meta="Runs once per file, before the export">
        <ToggleRow
          label="Enhance voice"
          hint="AI removes background noise (DeepFilterNet 3, on this computer)"
          checked={c.enhance}
          onChange={(enhance) => setCleanup({ enhance })}
        />
        {c.enhance && (
          <FieldRow label="Strength" hint={strength?.hint}>
            <SegmentedControl
              stretch
              value={c.strength}
              options={STRENGTH_OPTIONS}
              onChange={(s) => setCleanup({ strength: s })}
            />
          </FieldRow>
        )}
        <FieldRow label="Remove hum">
          <SegmentedControl stretch value={c.hum} options={HUM_OPTIONS} onChange={(hum) => setCleanup({ hum })} />
        </FieldRow>
        <ToggleRow
          label="Voice boost"
          hint="Low cut, presence, gentle compression, de-essing"
          checked={c.boost}
          onChange={(boost) => setCleanup({ boost })}
        />
        <ToggleRow
          label="Loudness"
          hint="−14 LUFS, peaks under −1 dB"
          checked={c.loudness}
          onChange={(loudness) => setCleanup({ loudness })}
        />
        <ToggleRow
          label="Bleep swear words"
          hint="A tone over them in the export (English)"
          checked={c.bleep}
          onChange={(bleep) => setCleanup({ bleep })}
        />
      </StepCard>
      <StepCard title="Jump cuts">
        <ToggleRow
          label="Cut pauses"
          hint="Removes the silence between sentences"
          checked={settings.cutPauses}
          onChange={(cutPauses) => set({ cutPauses })}
        />
        {settings.cutPauses && (
          <>
            <FieldRow label="Shortest pause" hint="Pauses shorter than this stay">
              <SliderRow
                value={settings.silence.minPause}
                min={0.3}
                max={2}
                step={0.1}
                display={`${settings.silence.minPause.toFixed(1)} s`}
                onChange={(minPause) => set({ silence: { ...settings.silence, minPause } })}
              />
            </FieldRow>
            <FieldRow label="Keep around speech" hint="So words do not start or end clipped">
              <SliderRow
                value={settings.silence.padding}
                min={0}
                max={0.3}
                step={0.02}
                display={`${settings.silence.padding.toFixed(2)} s`}
                onChange={(padding) => set({ silence: { ...settings.silence, padding } })}
              />
            </FieldRow>
          </>
        )}
        <ToggleRow
          label="Cut filler words"
          hint="Removes um, uh and erm, word and sound"
          checked={settings.cutFillers}
          onChange={(cutFillers) => set({ cutFillers })}
        />
      </StepCard>
    </div>
  );
}
