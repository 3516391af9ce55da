import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import { appVersion } from "../../bridge";
import { Icon } from "../../controls/Icon";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { Toggle } from "../../controls/FormControls";
import { exportResolutions } from "../../export/formats";
import { failureText } from "../../lib/messageOf";
import { useStore } from "../../lib/useStore";
import { formatSize } from "../../model/projects";
import { languageOptions } from "../../settings/languages";
import {
  CHAT_PROVIDERS,
  DEEPGRAM_MODELS,
  GROQ_MODELS,
  KEY_PROVIDERS,
  LOCAL_WHISPER_MODELS,
  OPENAI_MODELS,
} from "../../settings/settings";
import { useSettings } from "../../settings/SettingsProvider";
import { useConfirm } from "../../shell/ConfirmProvider";
import { useProjects } from "../../shell/ProjectsProvider";
import type { Theme } from "../../shell/theme";
import { useToast } from "../../shell/ToastProvider";
import { ModelManager, modelsDescription } from "./modelManager";
import { ModelPicker } from "./ModelPicker";
import { OfflineModels } from "./OfflineModels";
import { KeyringNotice, KeyStatus, ProviderKeyRow } from "./ProviderKeyRow";
import { bridgeSettingsCommands, type ProjectsStats, type SettingsCommands } from "./settingsCommands";
import { applySettingsFilter, SettingsFlushRow, SettingsNav, SettingsRow, SettingsSection, useSectionScroll, type SectionItem } from "./settingsKit";
import { modelNote } from "./settingsText";
import { VocabularyNote } from "./VocabularyNote";
import { SearchBox } from "../SearchBox";
import "../pages.css";
import "./SettingsPage.css";

export const SETTINGS_SECTIONS: readonly SectionItem[] = [
  { id: "transcription", label: "Transcription", icon: "cpu" },
  { id: "ai", label: "AI model", icon: "wand" },
  { id: "keys", label: "API keys", icon: "key" },
  { id: "offline", label: "Offline models", icon: "download" },
  { id: "defaults", label: "Defaults", icon: "sliders" },
  { id: "projects", label: "Projects", icon: "folder" },
  { id: "appearance", label: "Appearance", icon: "palette" },
  { id: "privacy", label: "Privacy", icon: "shield" },
  { id: "about", label: "About", icon: "info" },
];

const ENGINES = [
  { value: "groq", label: "Groq" },
  { value: "openai", label: "OpenAI" },
  { value: "deepgram", label: "Deepgram" },
  { value: "whisper", label: "Local Whisper" },
];

export interface SettingsPageProps {
  theme: Theme;
  onToggleTheme: () => void;
  onOpenSetupGuide: () => void;
  commands?: SettingsCommands;
}

export function SettingsPage({ theme, onToggleTheme, onOpenSetupGuide, commands: given }: SettingsPageProps) {
  const [commands] = useState(() => given ?? bridgeSettingsCommands());
  const { settings, updateSettings, resetSettings, keyStoreNotice } = useSettings();
  const projectsStore = useProjects();
  const toast = useToast();
  const confirm = useConfirm();
  const [manager] = useState(() => new ModelManager(commands, { success: toast.success, error: toast.error, confirm }));
  const models = useStore(manager, (s) => s.models);
  const { scrollRef, active, jumpTo } = useSectionScroll(SETTINGS_SECTIONS);

  const [query, setQuery] = useState("");
  const [noMatch, setNoMatch] = useState(false);
  const [modelsDir, setModelsDir] = useState("");
  const [stats, setStats] = useState<ProjectsStats | null>(null);
  const [reporting, setReporting] = useState(true);
  const [versionText, setVersionText] = useState("");

  useEffect(() => {
    let live = true;
    void manager.loadModels();
    commands.getModelsDirectory().then((d) => live && setModelsDir(typeof d === "string" ? d : ""), () => {});
    commands.getProjectsStats().then((s) => live && setStats(s), () => {});
    commands.getUsageReporting().then((r) => live && setReporting(r !== false), () => {});
    appVersion().then((v) => live && setVersionText(v), () => {});
    let end: (() => void) | null = null;
    commands.onDownloadProgress(manager.onProgress).then(
      (unlisten) => (live ? (end = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      end?.();
    };
  }, [commands, manager]);

  // The search runs over what the sections contain, after they are drawn.
  useLayoutEffect(() => {
    if (scrollRef.current) setNoMatch(applySettingsFilter(scrollRef.current, query));
  }, [query, scrollRef]);

  const chatProvider = CHAT_PROVIDERS.find((p) => p.id === settings.llmProvider) ?? CHAT_PROVIDERS[0];
  const chatModel = settings.llmModels?.[chatProvider.id] ?? "";
  const words = useMemo(
    () => projectsStore.projects.reduce((sum, p) => sum + (Number.isFinite(p.meta.wordCount) ? p.meta.wordCount : 0), 0),
    [projectsStore.projects],
  );
  const resolution = exportResolutions.find((r) => r.value === settings.exportQuality);

  const toggleReporting = (next: boolean) => {
    const previous = reporting;
    setReporting(next);
    commands.setUsageReporting(next).then(
      () => toast.info(next ? "Usage counts will be shared" : "Usage counts will not be shared"),
      (e) => {
        setReporting(previous);
        toast.error(failureText("Could not save", e));
      },
    );
  };

  const reset = async () => {
    const sure = await confirm({
      title: "Reset settings?",
      message: "Engines, models and defaults go back to how they shipped. Your API keys and projects are not touched.",
      confirmLabel: "Reset settings",
      variant: "danger",
    });
    if (!sure) return;
    resetSettings();
    toast.info("Settings reset");
  };

  const refreshLibrary = () => {
    void projectsStore.reload();
    commands.getProjectsStats().then(setStats, () => {});
    toast.info("Project library refreshed");
  };

  const jumpToKeys = () => jumpTo("keys");

  return (
    <div className="settings">
      <header className="settings__header">
        <div>
          <h1 className="settings__title">Settings</h1>
          <div className="settings__line">Engines, models and defaults — set once, used by every project.</div>
        </div>
        <div className="settings__tools">
          <SearchBox className="settings__search" value={query} onChange={setQuery} placeholder="Search settings…" label="Search settings" />
          <button type="button" className="btn btn--outline" onClick={onOpenSetupGuide}>
            <Icon name="spark" size={14} />
            Setup guide
          </button>
          <button type="button" className="btn btn--outline" onClick={() => void reset()}>
            <Icon name="reset" size={14} />
            Reset to defaults
          </button>
        </div>
      </header>

      <div className="settings__scroll" ref={scrollRef}>
        <div className="settings__grid">
          <SettingsNav items={SETTINGS_SECTIONS} active={active} onJump={jumpTo} label="Settings sections" />
          <div className="settings__sections">
            {query.trim() !== "" && noMatch && (
              <div className="empty settings__nomatch">
                <div className="empty__icon">
                  <Icon name="search" size={20} />
                </div>
                <div className="empty__title">No settings match “{query}”</div>
                <p className="empty__text">Try a shorter word, such as “key”, “model” or “export”.</p>
              </div>
            )}

            <SettingsSection
              id="transcription"
              title="Transcription"
              description="Turns speech into timed words. Cloud engines are fast; local Whisper works offline."
            >
              <SettingsRow title="Engine" description="Where the audio is transcribed">
                <SegmentedControl stretch value={settings.source} options={ENGINES} onChange={(source) => updateSettings({ source })} />
              </SettingsRow>
              {settings.source === "groq" && (
                <SettingsRow title="Model" description={<KeyStatus provider="groq" onAdd={jumpToKeys} />}>
                  <PlainModelSelect models={GROQ_MODELS} value={settings.groqModel} onChange={(groqModel) => updateSettings({ groqModel })} />
                  <div className="settings-note">{modelNote(GROQ_MODELS, settings.groqModel)}</div>
                </SettingsRow>
              )}
              {settings.source === "openai" && (
                <SettingsRow title="Model" description={<KeyStatus provider="openai" onAdd={jumpToKeys} />}>
                  <PlainModelSelect models={OPENAI_MODELS} value={settings.openaiModel} onChange={(openaiModel) => updateSettings({ openaiModel })} />
                  <div className="settings-note">
                    The only OpenAI model with word timings, which captions need. OpenAI retires it on 26 Feb 2027 — Groq keeps Whisper
                    available.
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

            <SettingsSection id="keys" title="API keys" description="Stored on this machine only and never written into project files.">
              {keyStoreNotice !== null && <KeyringNotice reason={keyStoreNotice} />}
              <div className="key-rows">
                {KEY_PROVIDERS.map((p) => (
                  <ProviderKeyRow key={p.id} provider={p.id} />
                ))}
              </div>
            </SettingsSection>

            <SettingsSection
              id="offline"
              title="Offline models"
              description={modelsDescription(models)}
              action={
                <button type="button" className="btn btn--ghost btn--sm" onClick={() => void manager.loadModels()}>
                  <Icon name="reset" size={13} />
                  Refresh
                </button>
              }
            >
              <OfflineModels manager={manager} modelsDir={modelsDir} />
            </SettingsSection>

            <SettingsSection
              id="defaults"
              title="New project defaults"
              description="What a fresh project starts with. Existing projects keep their own settings."
            >
              <SettingsRow title="Spoken language" description="Auto detect works well for most clips">
                <select
                  className="input"
                  aria-label="Spoken language"
                  value={settings.defaultLanguage}
                  onChange={(e) => updateSettings({ defaultLanguage: e.target.value })}
                >
                  {languageOptions.map((l) => (
                    <option key={l.value} value={l.value}>
                      {l.label}
                    </option>
                  ))}
                </select>
              </SettingsRow>
              <SettingsRow
                title="Export resolution"
                description="Names the short side: 1080p is 1920×1080 landscape or 1080×1920 vertical. Changeable per export."
              >
                <select
                  className="input"
                  aria-label="Export resolution"
                  value={settings.exportQuality}
                  onChange={(e) => updateSettings({ exportQuality: e.target.value })}
                >
                  {exportResolutions.map((r) => (
                    <option key={r.value} value={r.value}>
                      {r.label}
                    </option>
                  ))}
                </select>
                {resolution && <div className="settings-note">{resolution.note}</div>}
              </SettingsRow>
            </SettingsSection>

            <SettingsSection
              id="projects"
              title="Projects & storage"
              description="Projects hold your transcript, timings and styling — never a copy of the video."
            >
              <SettingsRow
                title="Autosave"
                description="Write changes a moment after every edit. Off: save with Ctrl+S or by leaving the editor."
              >
                <div className="settings__right">
                  <Toggle label="Autosave" checked={settings.autosave} onChange={(autosave) => updateSettings({ autosave })} />
                </div>
              </SettingsRow>
              <SettingsFlushRow className="settings-stats">
                <div className="settings-stats__figures">
                  <Stat label="Projects" value={(stats ? stats.project_count : projectsStore.projects.length).toLocaleString()} />
                  <Stat label="On disk" value={formatSize(stats ? stats.size_bytes : 0)} />
                  <Stat label="Words saved" value={words.toLocaleString()} />
                </div>
                <div className="settings-stats__actions">
                  <button
                    type="button"
                    className="btn btn--outline btn--sm"
                    onClick={() => commands.revealProjectsDir().catch((e) => toast.error(failureText("Could not open the folder", e)))}
                  >
                    <Icon name="external" size={13} />
                    Open projects folder
                  </button>
                  <button type="button" className="btn btn--outline btn--sm" onClick={refreshLibrary}>
                    <Icon name="reset" size={13} />
                    Refresh library
                  </button>
                </div>
                {stats && (
                  <div className="path-line settings-path" title={stats.directory}>
                    <Icon name="folder" size={13} />
                    <span>{stats.directory}</span>
                  </div>
                )}
              </SettingsFlushRow>
            </SettingsSection>

            <SettingsSection id="appearance" title="Appearance" description="Applies everywhere in the app.">
              <SettingsRow title="Dark theme" description="Easier on the eyes when you are grading footage">
                <div className="settings__right">
                  <Toggle label="Dark theme" checked={theme === "dark"} onChange={() => onToggleTheme()} />
                </div>
              </SettingsRow>
            </SettingsSection>

            <SettingsSection
              id="privacy"
              title="Privacy"
              description="Your videos, audio and captions never leave this computer through Morvela's own servers."
            >
              <SettingsRow
                title="Share usage counts"
                description="Tells Morvela how many videos you caption and export, and how long they are, with this computer's anonymous ID, app version and OS. Never your videos, captions, file names or API keys."
              >
                <div className="settings__right">
                  <Toggle label="Share usage counts" checked={reporting} onChange={toggleReporting} />
                </div>
              </SettingsRow>
            </SettingsSection>

            <SettingsSection id="about" title="About" description={versionText ? `Morvela ${versionText}` : "Morvela"} />
          </div>
        </div>
      </div>
    </div>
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

function Stat({ label, value }: { label: string; value: string }) {
  return (
    <div className="settings-stat">
      <div className="settings-stat__value">{value}</div>
      <div className="settings-stat__label">{label}</div>
    </div>
  );
}
