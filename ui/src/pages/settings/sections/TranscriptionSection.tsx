// Settings → Transcription: the engine, its model and the names and terms
// every engine is given.
import { SegmentedControl } from "../../../controls/SegmentedControl";
import { DEEPGRAM_MODELS, GROQ_MODELS, LOCAL_WHISPER_MODELS, OPENAI_MODELS } from "../../../settings/settings";
import { useSettings } from "../../../settings/SettingsProvider";
import { KeyStatus } from "../ProviderKeyRow";
import { SettingsRow, SettingsSection } from "../settingsKit";
import { modelNote } from "../settingsText";
import { VocabularyNote } from "../VocabularyNote";
import type { SettingsSectionProps } from "./settingsSections";

const ENGINES = [
  { value: "groq", label: "Groq" },
  { value: "openai", label: "OpenAI" },
  { value: "deepgram", label: "Deepgram" },
  { value: "whisper", label: "Local Whisper" },
];

export function TranscriptionSection({ jumpTo }: SettingsSectionProps) {
  const { settings, updateSettings } = useSettings();
  const jumpToKeys = () => jumpTo("keys");
  return (
    <SettingsSection
      id="transcription"
      title="Transcription"
      description="Turns speech into timed words. Cloud engines are fast; local Whisper works offline."
    >
      <SettingsRow title="Engine" description="Where the audio is transcribed">
        <SegmentedControl
          stretch
          value={settings.source}
          options={ENGINES}
          onChange={(source) => updateSettings({ source })}
        />
      </SettingsRow>
      {settings.source === "groq" && (
        <SettingsRow title="Model" description={<KeyStatus provider="groq" onAdd={jumpToKeys} />}>
          <PlainModelSelect
            models={GROQ_MODELS}
            value={settings.groqModel}
            onChange={(groqModel) => updateSettings({ groqModel })}
          />
          <div className="settings-note">{modelNote(GROQ_MODELS, settings.groqModel)}</div>
        </SettingsRow>
      )}
      {settings.source === "openai" && (
        <SettingsRow title="Model" description={<KeyStatus provider="openai" onAdd={jumpToKeys} />}>
          <PlainModelSelect
            models={OPENAI_MODELS}
            value={settings.openaiModel}
            onChange={(openaiModel) => updateSettings({ openaiModel })}
          />
          <div className="settings-note">
            The only OpenAI model with word timings, which captions need. OpenAI retires it on 26 Feb 2027 — Groq keeps
            Whisper available.
          </div>
        </SettingsRow>
      )}
      {settings.source === "deepgram" && (
        <SettingsRow title="Model" description={<KeyStatus provider="deepgram" onAdd={jumpToKeys} />}>
          <PlainModelSelect
            models={DEEPGRAM_MODELS}
            value={settings.deepgramModel}
            onChange={(deepgramModel) => updateSettings({ deepgramModel })}
          />
          <div className="settings-note">{modelNote(DEEPGRAM_MODELS, settings.deepgramModel)}</div>
        </SettingsRow>
      )}
      {settings.source !== "groq" && settings.source !== "openai" && settings.source !== "deepgram" && (
        <SettingsRow
          title="Model"
          description={
            <>
              Bigger is slower but more accurate. For more than one language, use Large V3 Turbo.{" "}
              <button type="button" className="link-btn" onClick={() => jumpTo("offline")}>
                Manage downloads
              </button>
            </>
          }
        >
          <PlainModelSelect
            models={LOCAL_WHISPER_MODELS}
            value={settings.whisperModel}
            onChange={(whisperModel) => updateSettings({ whisperModel })}
          />
          <div className="settings-note">{modelNote(LOCAL_WHISPER_MODELS, settings.whisperModel)}</div>
        </SettingsRow>
      )}
      <SettingsRow
        title="Names and terms"
        description="Spellings to get right: people, brands, products, jargon. One per line. Every engine is given them before it listens."
      >
        <textarea
          className="input settings__vocab"
          rows={5}
          spellCheck={false}
          aria-label="Names and terms"
          placeholder={"Trevilos\nMorvela\nDeepFilterNet"}
          value={settings.vocabulary}
          onChange={(e) => updateSettings({ vocabulary: e.target.value })}
        />
        <VocabularyNote text={settings.vocabulary} />
      </SettingsRow>
    </SettingsSection>
  );
}

function PlainModelSelect({
  models,
  value,
  onChange,
}: {
  models: readonly { value: string; label: string }[];
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <select className="input" aria-label="Transcription model" value={value} onChange={(e) => onChange(e.target.value)}>
      {!models.some((m) => m.value === value) && <option value={value}>{value}</option>}
      {models.map((m) => (
        <option key={m.value} value={m.value}>
          {m.label}
        </option>
      ))}
    </select>
  );
}
