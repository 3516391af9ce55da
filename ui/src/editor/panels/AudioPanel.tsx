// The Audio tab: the voice clean-up, bleeps, pause and filler cuts and the
// cuts made so far. A view: it shows the project's audio record and cuts,
// previews what a cut would remove, and hands every action to the editor.
import { useMemo, useState } from "react";
import { FieldRow, SliderRow, Toggle } from "../../controls/FormControls";
import { Icon } from "../../controls/Icon";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { Spinner } from "../../controls/Spinner";
import { DEFAULT_PAUSE_SETTINGS, fillerStats, totalLength, type PauseSettings, type TimeRange } from "../../model/cuts";
import type { MediaInfo } from "../../model/media";
import { cleanupNeeded, HUM_OPTIONS, STRENGTH_OPTIONS, type AudioSettings } from "../../model/sound";
import type { Word } from "../../model/word";
import { chosenFillerCount, durationLabel, pausePreview, STAGE_LABELS } from "./audioText";
import "./AudioPanel.css";
import { minutesClock } from "../../lib/clock";

export interface AudioPanelProps {
  videoInfo: MediaInfo | null;
  /** The active word list. */
  words: Word[];
  /** Swear words in the transcript. */
  profaneCount: number;
  cuts: TimeRange[];
  /** Speech found in this media, or null before detection. */
  speech: TimeRange[] | null;
  isDetecting: boolean;
  keepFillers: boolean;
  audio: AudioSettings;
  enhanceProgress: { stage: string; percent: number } | null;
  enhanceError: string | null;
  /** A cleaned track of the current settings is ready. */
  cleanedReady: boolean;
  hearing: "original" | "enhanced";
  onDetectSpeech: () => void;
  onCutSilences: (ranges: TimeRange[], count: number) => void;
  onCutFillers: (fillers: ReadonlySet<string>) => void;
  onRemoveCuts: () => void;
  onOpenMediaTab: () => void;
  onCleanupChange: (patch: Partial<AudioSettings>) => void;
  onRetryEnhance: () => void;
  onHearingChange: (hearing: "original" | "enhanced") => void;
}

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

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

function Card({
  title,
  meta,
  head,
  children,
}: {
  title: string;
  meta: string;
  head?: React.ReactNode;
  children?: React.ReactNode;
}) {
  return (
    <section className="card audio-card">
      <div className="card__head audio-card__head">
        <div className="audio-card__titles">
          <span className="card__title">{title}</span>
          <span className="card__meta">{meta}</span>
        </div>
        {head}
      </div>
      {children}
    </section>
  );
}

export function AudioPanel(props: AudioPanelProps) {
  const { videoInfo: info, audio, words, cuts } = props;
  const [pause, setPause] = useState<PauseSettings>({ ...DEFAULT_PAUSE_SETTINGS });
  const stats = useMemo(() => fillerStats(words), [words]);
  // The chosen forms belong to one word list; any change of the list chooses every form again.
  const [choice, setChoice] = useState<{ list: Word[]; forms: Set<string> } | null>(null);
  const chosen = choice && choice.list === words ? choice.forms : new Set(stats.map((s) => s.text));
  const duration = info?.duration ?? 0;
  const preview = useMemo(
    () => (props.speech && duration > 0 ? pausePreview(props.speech, words, duration, pause, cuts) : null),
    [props.speech, words, duration, pause, cuts],
  );

  if (!info) {
    return (
      <div className="audio-panel">
        <h2 className="audio-panel__heading">Audio</h2>
        <div className="empty">
          <span className="empty__icon">
            <Icon name="media" size={20} />
          </span>
          <span className="empty__title">No media yet</span>
          <span className="empty__text">
            Load a video or audio file from the Media tab to cut pauses and filler words.
          </span>
        </div>
      </div>
    );
  }

  const sound = info.has_audio !== false;
  const removed = totalLength(cuts);
  const fillerCount = chosenFillerCount(stats, chosen);
  const toggleForm = (form: string) => {
    const forms = new Set(chosen);
    if (forms.has(form)) forms.delete(form);
    else forms.add(form);
    setChoice({ list: words, forms });
  };
  const strength = STRENGTH_OPTIONS.find((o) => o.value === audio.strength);
  const hum = HUM_OPTIONS.find((o) => o.value === audio.hum);
  const progress = props.enhanceProgress;

  return (
    <div className="audio-panel">
      <h2 className="audio-panel__heading">Audio</h2>

      <Card
        title="Enhance voice"
        meta="Remove background noise from speech"
        head={
          sound && (
            <Toggle
              checked={audio.enhance}
              label="Remove background noise from the voice"
              onChange={(enhance) => props.onCleanupChange({ enhance })}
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
              onChange={(value) => props.onCleanupChange({ strength: value })}
            />
          </FieldRow>
        ) : (
          <p className="note">Cleans hiss, fans, traffic and room noise. It runs on this computer.</p>
        )}
      </Card>

      {sound && (
        <Card title="Polish" meta="Hum, voice tone and loudness, after the noise model">
          <FieldRow
            label="Remove hum"
            hint={audio.hum === "off" ? "A steady buzz from mains power, cables or lights" : hum?.hint}
          >
            <SegmentedControl
              value={audio.hum}
              options={HUM_OPTIONS}
              stretch
              onChange={(value) => props.onCleanupChange({ hum: value })}
            />
          </FieldRow>
          <FieldRow inline label="Voice boost" hint="Low cut, presence, gentle compression and de-essing">
            <Toggle
              checked={audio.boost}
              label="Make the voice clearer and more even"
              onChange={(boost) => props.onCleanupChange({ boost })}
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
              onChange={(loudness) => props.onCleanupChange({ loudness })}
            />
          </FieldRow>
        </Card>
      )}

      {sound && cleanupNeeded(audio) && (
        <Card title="Cleaned sound" meta="What the preview plays and the export uses">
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
                  options={[
                    { value: "original", label: "Original" },
                    { value: "enhanced", label: "Enhanced" },
                  ]}
                  onChange={props.onHearingChange}
                />
              </FieldRow>
              <p className="note">Ready. The timeline shows both waveforms; the export uses the enhanced sound.</p>
            </>
          )}
        </Card>
      )}

      {sound && (
        <Card
          title="Bleep swear words"
          meta="A tone over them in the export"
          head={
            <Toggle
              checked={audio.bleep}
              label="Bleep swear words"
              onChange={(bleep) => props.onCleanupChange({ bleep })}
            />
          }
        >
          <p className="note">
            {words.length === 0
              ? "Transcribe first; swear words are found in the transcript."
              : props.profaneCount === 0
                ? "No swear words in the transcript (English words only)."
                : plural(props.profaneCount, "swear word", "swear words") +
                  (audio.bleep
                    ? " bleeped, marked on the timeline. The preview plays the bleep too."
                    : " in the transcript. To hide them in the text as well, turn on Mask swear words in the Captions tab.")}
          </p>
        </Card>
      )}

      {cuts.length > 0 && (
        <Card title="Cuts" meta="Skipped while playing, removed in the export">
          <div className="audio-figures">
            <div className="figure">
              <span className="figure__value">{cuts.length}</span>
              <span className="figure__label">Cuts</span>
            </div>
            <div className="figure">
              <span className="figure__value">−{durationLabel(removed)}</span>
              <span className="figure__label">Removed</span>
            </div>
            <div className="figure">
              <span className="figure__value">{minutesClock(Math.max(0, duration - removed))}</span>
              <span className="figure__label">New length</span>
            </div>
          </div>
          <button type="button" className="btn btn--outline btn--full" onClick={props.onRemoveCuts}>
            Remove all cuts
          </button>
        </Card>
      )}

      <Card title="Cut pauses" meta="Jump-cut the silence between sentences">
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
                  onChange={(value) => setPause((p) => ({ ...p, [slider.key]: value }))}
                />
              </FieldRow>
            ))}
            {props.speech === null ? (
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
                {`Cut ${plural(preview.count, "pause", "pauses")} · −${durationLabel(preview.saving)}`}
              </button>
            ) : (
              <p className="note">
                {cuts.length > 0
                  ? "Every pause this long is already cut."
                  : "No pauses this long. Try a shorter pause."}
              </p>
            )}
            <p className="note">
              Time under a transcribed word is never cut. The sliders update the count straight away.
            </p>
          </>
        )}
      </Card>

      <Card title="Cut filler words" meta="Remove um, uh and erm, word and sound">
        {words.length === 0 ? (
          <p className="note">Transcribe first; fillers are found in the transcript.</p>
        ) : stats.length === 0 ? (
          <p className="note">
            <span>
              No fillers in the transcript.
              {!props.keepFillers && (
                <>
                  {" Whisper usually leaves them out: "}
                  <button type="button" className="link-btn" onClick={props.onOpenMediaTab}>
                    turn on Keep filler words
                  </button>
                  {" and transcribe again."}
                </>
              )}
            </span>
          </p>
        ) : (
          <>
            <div className="audio-chips">
              {stats.map((s) => {
                const on = chosen.has(s.text);
                return (
                  <button
                    key={s.text}
                    type="button"
                    className={on ? "chip audio-chip" : "chip chip--quiet audio-chip"}
                    aria-pressed={on}
                    title={on ? "Will be cut — click to keep" : "Kept — click to cut"}
                    onClick={() => toggleForm(s.text)}
                  >
                    {`${s.text} ×${s.count}`}
                  </button>
                );
              })}
            </div>
            <button
              type="button"
              className="btn btn--accent btn--full"
              disabled={fillerCount === 0}
              onClick={() => props.onCutFillers(chosen)}
            >
              {`Cut ${plural(fillerCount, "filler word", "filler words")}`}
            </button>
          </>
        )}
      </Card>

      <p className="note audio-panel__foot">Cuts show shaded on the timeline. Ctrl+Z undoes a cut.</p>
    </div>
  );
}
