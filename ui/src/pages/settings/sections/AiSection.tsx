// Settings → AI model: the chat provider and its model, for translation and
// script conversion.
import { SegmentedControl } from "../../../controls/SegmentedControl";
import { CHAT_PROVIDERS } from "../../../settings/settings";
import { useSettings } from "../../../settings/SettingsProvider";
import { ModelPicker } from "../ModelPicker";
import { KeyStatus } from "../ProviderKeyRow";
import { SettingsRow, SettingsSection } from "../settingsKit";
import { modelNote } from "../settingsText";
import type { SettingsSectionProps } from "./settingsSections";

export function AiSection({ jumpTo }: SettingsSectionProps) {
  const { settings, updateSettings } = useSettings();
  const chatProvider = CHAT_PROVIDERS.find((p) => p.id === settings.llmProvider) ?? CHAT_PROVIDERS[0];
  const chatModel = settings.llmModels?.[chatProvider.id] ?? "";
  const jumpToKeys = () => jumpTo("keys");
  return (
    <SettingsSection
      id="ai"
      title="AI model"
      description="Runs translation and script conversion (Hinglish, Roman Urdu…). Independent of the transcription engine."
    >
      <SettingsRow title="Provider" description="Who runs the language model">
        <SegmentedControl
          stretch
          value={chatProvider.id}
          options={CHAT_PROVIDERS.map((p) => ({ value: p.id, label: p.label }))}
          onChange={(llmProvider) => updateSettings({ llmProvider })}
        />
      </SettingsRow>
      <SettingsRow title="Model" description={<KeyStatus provider={chatProvider.id} onAdd={jumpToKeys} />}>
        <ModelPicker
          key={chatProvider.id}
          label="Chat model"
          models={chatProvider.models}
          value={chatModel}
          onChange={(model) => updateSettings({ llmModels: { ...settings.llmModels, [chatProvider.id]: model } })}
        />
        <div className="settings-note">{modelNote(chatProvider.models, chatModel)}</div>
      </SettingsRow>
    </SettingsSection>
  );
}
