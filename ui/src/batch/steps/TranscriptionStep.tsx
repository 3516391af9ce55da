// The transcription step: the engine (set in Settings), the spoken language
// and what makes the words more accurate.
import { FieldRow } from "../../controls/FormControls";
import { Icon } from "../../controls/Icon";
import { plural } from "../../lib/plural";
import { parseVocabulary } from "../../model/vocabulary";
import { languageOptions } from "../../settings/languages";
import { engineLine, keyMissing } from "../../settings/settings";
import { keyAdvice, type BatchEngine } from "../batchSettings";
import { StepCard, StepHeading, ToggleRow, type StepProps } from "./StepParts";

export function TranscriptionStep({
  store,
  settings,
  engine,
  onOpenSettings,
}: StepProps & { engine: BatchEngine; onOpenSettings: () => void }) {
  const set = store.updateSettings;
  const terms = parseVocabulary(settings.vocabulary).length;
  return (
    <div className="bstep" data-step="transcribe">
      <StepHeading
        title="Transcription"
        text="How the speech is turned into timed words, for every file in the batch."
      />
      <StepCard
        title="Engine"
        meta="Set in Settings, for every transcription"
        control={
          <button type="button" className="btn btn--sm btn--outline" onClick={onOpenSettings}>
            Change
          </button>
        }
      >
        <div className="bengine">{engineLine(engine.source, engine.model)}</div>
        {keyMissing(engine.source, engine.apiKey) && (
          <div className="bwarn">
            <Icon name="alert" size={14} />
            <span> {keyAdvice("This engine")}</span>
          </div>
        )}
      </StepCard>
      <StepCard title="Language">
        <FieldRow label="Spoken language" hint="Auto detects it per file; choosing it is faster and more reliable">
          <select
            className="input"
            aria-label="Spoken language"
            value={settings.language}
            onChange={(e) => set({ language: e.currentTarget.value })}
          >
            {languageOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </FieldRow>
        {engine.source === "whisper" && (
          <ToggleRow
            label="Translate to English"
            hint="Captions in English, whatever is spoken"
            checked={settings.translate}
            onChange={(translate) => set({ translate })}
          />
        )}
      </StepCard>
      <StepCard title="Accuracy">
        <FieldRow
          label="Names and terms"
          hint={`Spellings to get right, one per line${terms > 0 ? ` · ${plural(terms, "term")}. Filled from Settings.` : ""}`}
        >
          <textarea
            className="input btextarea"
            rows={4}
            spellCheck={false}
            aria-label="Names and terms"
            value={settings.vocabulary}
            onChange={(e) => set({ vocabulary: e.currentTarget.value })}
          />
        </FieldRow>
        <ToggleRow
          label="Keep filler words"
          hint="Keep um and uh in the transcript (on anyway when they are cut)"
          checked={settings.keepFillers}
          onChange={(keepFillers) => set({ keepFillers })}
        />
        <ToggleRow
          label="Clean before transcribing"
          hint="Remove background noise first; helps on noisy recordings"
          checked={settings.cleanTranscribe}
          onChange={(cleanTranscribe) => set({ cleanTranscribe })}
        />
      </StepCard>
    </div>
  );
}
