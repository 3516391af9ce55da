// The guide's three setup steps: the transcription engine (a local model
// downloaded here, or a cloud key), the optional chat provider for
// translation, and the summary of how this computer is set up.
import { Icon } from "../../controls/Icon";
import { useStore } from "../../lib/useStore";
import { CHAT_PROVIDERS, type KeyProviderId } from "../../settings/settings";
import { useSettings } from "../../settings/SettingsProvider";
import { keyProvider } from "../settings/ProviderKeyRow";
import { GuideKeyEntry } from "./GuideKeyEntry";
import { useGuideModels } from "./GuideModelsProvider";
import { CHAT_LINES, ENGINE_CARDS, GUIDE_MODELS } from "./guideText";
import { GUIDE_STEPS, isEngineReady } from "./onboarding";
import { keyCap } from "../../shell/shortcuts";

export interface SetupStepProps {
  title: string;
  onGoTo: (step: number) => void;
}

const ENGINE_STEP = GUIDE_STEPS.findIndex((s) => s.id === "engine");

/** Whether the chosen engine can transcribe, and whether the chosen chat provider has its key. */
export function useReadiness(): { engineReady: boolean; aiReady: boolean } {
  const { settings, hasKey } = useSettings();
  const installed = useStore(useGuideModels(), (s) => s.installed);
  return {
    engineReady: isEngineReady(settings.source, settings.whisperModel, installed, (p) => hasKey(p as KeyProviderId)),
    aiReady: hasKey(settings.llmProvider as KeyProviderId),
  };
}

export function EngineStep({ title }: SetupStepProps) {
  const { settings, updateSettings } = useSettings();
  const guideModels = useGuideModels();
  const installed = useStore(guideModels, (s) => s.installed);
  const downloading = useStore(guideModels, (s) => s.downloading);
  const progress = useStore(guideModels, (s) => s.progress);
  const download = (name: string, modelTitle: string) =>
    void guideModels.download(name, modelTitle, (whisperModel) => updateSettings({ whisperModel }));
  return (
    <>
      <div className="guide__eyebrow">Step 1 of 2 · Required</div>
      <h2 className="guide__title">{title}</h2>
      <p className="guide__lead">
        The engine turns speech into words with exact timings — the foundation of every caption. You can switch at any
        time in Settings → Transcription.
      </p>
      <div className="guide-engines" role="radiogroup" aria-label="Transcription engine">
        {ENGINE_CARDS.map((card) => (
          <button
            key={card.id}
            type="button"
            role="radio"
            aria-checked={settings.source === card.id}
            className={settings.source === card.id ? "guide-engine guide-engine--on" : "guide-engine"}
            onClick={() => updateSettings({ source: card.id })}
          >
            <span className="guide-engine__head">
              <Icon name={card.icon} size={16} />
              <strong>{card.title}</strong>
              {card.badge && <span className="tag tag--ok">{card.badge}</span>}
            </span>
            <span className="guide-engine__meta">{card.meta}</span>
            <span className="guide-engine__points">
              {card.points.map((p) => (
                <span key={p}>{p}</span>
              ))}
            </span>
          </button>
        ))}
      </div>
      <div className="guide-panel">
        {settings.source === "whisper" ? (
          <>
            <div className="guide__subtitle">Pick a local model</div>
            <div role="radiogroup" aria-label="Local model" className="guide-models">
              {GUIDE_MODELS.map((m) => {
                const chosen = settings.whisperModel === m.name;
                const mine = downloading === m.name;
                const isInstalled = installed?.has(m.name) === true;
                return (
                  <div key={m.name} className="guide-model" data-model={m.name}>
                    <button
                      type="button"
                      role="radio"
                      aria-checked={chosen}
                      aria-label={m.title}
                      className={chosen ? "guide-model__radio guide-model__radio--on" : "guide-model__radio"}
                      onClick={() => updateSettings({ whisperModel: m.name })}
                    />
                    <div className="guide-model__text">
                      <div className="guide-model__title">
                        {m.title} <span className="guide-model__size">{m.size}</span>
                        {"badge" in m && <span className="tag tag--ok">{m.badge}</span>}
                      </div>
                      <div className="guide-model__note">{m.note}</div>
                      {mine && (
                        <div
                          className="bar guide-model__bar"
                          role="progressbar"
                          aria-valuenow={progress}
                          aria-valuemin={0}
                          aria-valuemax={100}
                        >
                          <div className="bar__fill" style={{ width: `${progress}%` }} />
                        </div>
                      )}
                    </div>
                    {isInstalled ? (
                      <span className="guide-model__installed">
                        <Icon name="check" size={13} /> Installed
                      </span>
                    ) : (
                      <button
                        type="button"
                        className={chosen ? "btn btn--accent btn--sm" : "btn btn--outline btn--sm"}
                        disabled={downloading !== null || installed === null}
                        onClick={() => download(m.name, m.title)}
                      >
                        {mine ? `${progress}%` : "Download"}
                      </button>
                    )}
                  </div>
                );
              })}
            </div>
            <div className="note guide__note">
              <Icon name="info" size={13} />
              Captioning more than one language, or speech that mixes them? Large V3 Turbo is the one to use. Tiny,
              Small, Medium and Large V3 are in Settings → Offline models.
            </div>
          </>
        ) : (
          <GuideKeyEntry provider={keyProvider(settings.source).id} />
        )}
      </div>
    </>
  );
}

export function AiStep({ title }: SetupStepProps) {
  const { settings, updateSettings, hasKey } = useSettings();
  const chat = CHAT_PROVIDERS.find((p) => p.id === settings.llmProvider) ?? CHAT_PROVIDERS[0];
  return (
    <>
      <div className="guide__eyebrow">Step 2 of 2 · Optional</div>
      <h2 className="guide__title">{title}</h2>
      <p className="guide__lead">
        A language model translates captions into another language and rewrites them in another script — Hindi as
        Hinglish, Urdu as Roman Urdu, Arabic as Arabizi. Nothing else needs it, so you can skip this and add a key later
        in Settings → API keys.
      </p>
      <div className="guide-chat" role="radiogroup" aria-label="AI provider">
        {CHAT_PROVIDERS.map((p) => {
          const provider = keyProvider(p.id);
          return (
            <button
              key={p.id}
              type="button"
              role="radio"
              aria-checked={chat.id === p.id}
              className={chat.id === p.id ? "guide-chat__item guide-chat__item--on" : "guide-chat__item"}
              onClick={() => updateSettings({ llmProvider: p.id })}
            >
              <span className="guide-chat__mark" data-provider={p.id}>
                {provider.label[0]}
              </span>
              <span className="guide-chat__text">
                <strong>{p.label}</strong>
                <span>{CHAT_LINES[p.id]}</span>
              </span>
              {hasKey(p.id) && <span className="tag tag--ok">Key saved</span>}
            </button>
          );
        })}
      </div>
      <div className="guide-panel">
        <GuideKeyEntry provider={chat.id} />
      </div>
    </>
  );
}

export function ReadyStep({ title, onGoTo }: SetupStepProps) {
  const { settings } = useSettings();
  const { engineReady, aiReady } = useReadiness();
  const engineTitle = ENGINE_CARDS.find((c) => c.id === settings.source)?.title ?? settings.source;
  const modelTitle = GUIDE_MODELS.find((m) => m.name === settings.whisperModel)?.title ?? settings.whisperModel;
  const chat = CHAT_PROVIDERS.find((p) => p.id === settings.llmProvider) ?? CHAT_PROVIDERS[0];
  return (
    <>
      <div className="guide__eyebrow">All set</div>
      <h2 className="guide__title">{title}</h2>
      <p className="guide__lead">Here is how this computer is set up. Everything can be changed later in Settings.</p>
      <ul className="guide-summary">
        <li
          className={
            engineReady
              ? "guide-summary__item guide-summary__item--ok"
              : "guide-summary__item guide-summary__item--warn"
          }
        >
          <Icon name={engineReady ? "check" : "alert"} size={16} />
          <div>
            <strong>
              Transcription · {engineTitle}
              {settings.source === "whisper" ? ` (${modelTitle})` : ""}
            </strong>
            <div>
              {engineReady
                ? "Ready to caption."
                : settings.source === "whisper"
                  ? `The ${modelTitle} model is not downloaded yet — it is needed before your first video.`
                  : `No ${keyProvider(settings.source).label} key yet — add one before your first video.`}
            </div>
            {!engineReady && (
              <button type="button" className="link-btn" onClick={() => onGoTo(ENGINE_STEP)}>
                Fix
              </button>
            )}
          </div>
        </li>
        <li className={aiReady ? "guide-summary__item guide-summary__item--ok" : "guide-summary__item"}>
          <Icon name={aiReady ? "check" : "info"} size={16} />
          <div>
            <strong>AI translation · {chat.label}</strong>
            <div>
              {aiReady ? "Translation and script conversion are on." : "Skipped — captions work fine without it."}
            </div>
          </div>
        </li>
      </ul>
      <div className="guide__subtitle">Tips for great captions</div>
      <ul className="guide-tips">
        <li>Add names and brand terms in Settings → Transcription so they're spelled right.</li>
        <li>Turn on the safe-zone overlay before exporting for TikTok, Reels or Shorts.</li>
        <li>Noisy audio? Run audio cleanup in the editor before transcribing.</li>
        <li>
          {keyCap("play")} plays and pauses, {keyCap("split")} splits a caption, {keyCap("undo")} undoes.
        </li>
      </ul>
    </>
  );
}
