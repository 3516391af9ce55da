import { useEffect, useState } from "react";
import logoUrl from "../../assets/logo.svg";
import { Icon, type IconName } from "../../controls/Icon";
import { useStore } from "../../lib/useStore";
import { CHAT_PROVIDERS, type KeyProviderId } from "../../settings/settings";
import { useSettings } from "../../settings/SettingsProvider";
import { useToast } from "../../shell/ToastProvider";
import { keyProvider } from "../settings/ProviderKeyRow";
import { bridgeSettingsCommands } from "../settings/settingsCommands";
import { GuideKeyEntry } from "./GuideKeyEntry";
import { GuideModels } from "./guideModels";
import { forwardLabel, GUIDE_STEPS, isEngineReady, LAST_STEP, markOnboarded } from "./onboarding";
import "../pages.css";
import "./SetupGuide.css";

const ENGINE_CARDS: ReadonlyArray<{ id: string; title: string; badge?: string; icon: IconName; meta: string; points: string[] }> = [
  {
    id: "whisper",
    title: "Local Whisper",
    badge: "Recommended",
    icon: "cpu",
    meta: "Free · Offline · Private",
    points: ["Audio never leaves this computer", "Works without internet once a model is downloaded", "Speed depends on your CPU / GPU"],
  },
  {
    id: "groq",
    title: "Groq",
    icon: "spark",
    meta: "Free tier · Fastest",
    points: ["A 10 minute video in seconds", "Needs a free Groq API key", "Audio is sent to Groq to transcribe"],
  },
  {
    id: "openai",
    title: "OpenAI",
    icon: "wand",
    meta: "Paid · Per minute",
    points: ["OpenAI Whisper in the cloud", "Needs an OpenAI key with credit", "Retired by OpenAI on 26 Feb 2027"],
  },
  {
    id: "deepgram",
    title: "Deepgram",
    icon: "captions",
    meta: "Paid · Per minute",
    points: ["Deepgram Nova speech models", "Needs a Deepgram API key", "Audio is sent to Deepgram to transcribe"],
  },
];

export const GUIDE_MODELS = [
  { name: "base", title: "Base", size: "142 MB", note: "The default. Quick on any computer, good on clear English speech." },
  {
    name: "large-v3-turbo",
    title: "Large V3 Turbo",
    size: "1.6 GB",
    note: "Best for multiple languages — Hindi, Urdu, Arabic, Spanish and mixed speech. Slower on older machines.",
    badge: "Best for multi-language",
  },
] as const;

const CHAT_LINES: Record<string, string> = {
  groq: "Free tier and fast. One Groq key also covers cloud transcription.",
  openai: "Paid, but only fractions of a cent per video.",
  gemini: "Free tier from Google AI Studio.",
};

const FEATURES: ReadonlyArray<[IconName, string, string]> = [
  ["captions", "Word-level transcription", "Whisper writes every word with its exact timing — locally and offline, or in seconds through Groq, OpenAI or Deepgram."],
  ["palette", "Animated caption styles", "108 one-click templates, 77 highlight animations, 33 entry effects and 14 typography layouts with hero and accent words."],
  ["translate", "Translate & transliterate", "Transcribe 100 languages, translate with timing kept, or show Hindi as Hinglish, Urdu as Roman Urdu, Arabic as Arabizi. Full right-to-left support."],
  ["frame", "Platform safe zones", "See where TikTok, Reels and Shorts buttons cover the frame, and move captions clear of them in one click."],
  ["music", "Audio cleanup", "Reduce background noise and hum, and cut silences and filler words before transcribing."],
  ["scissors", "Precise editing", "Caption cards, a sentence editor and a timeline with waveform. Split, merge, retime and undo up to 50 steps."],
  ["grid", "Batch captioning", "Caption a whole folder of videos with one style and export them all in a single run."],
  ["export", "Sharp, fast export", "MP4 up to 4K with GPU encoding (NVENC, QuickSync), transparent caption overlays, or SRT for YouTube."],
];

const HOW: ReadonlyArray<[IconName, string, string]> = [
  ["film", "Load a video", "Drop in any clip. Morvela reads it in place — your footage is never copied or uploaded to us."],
  ["captions", "Transcribe", "The engine you pick below turns speech into timed words. Add names and brand terms so they are spelled right."],
  ["palette", "Style and edit", "Pick a preset, tune fonts and animations, fix any word, translate or transliterate."],
  ["export", "Export", "Burn captions into an MP4, export a transparent overlay, or save an SRT file."],
];

/**
 * The guide's downloads outlive the guide: one shared object for the whole
 * page, so a download still running when the guide closes ends with its toast.
 */
let sharedModels: GuideModels | null = null;

function useGuideModels(): GuideModels {
  const toast = useToast();
  const [models] = useState(() => {
    if (!sharedModels || sharedModels.state.downloading === null) {
      sharedModels = new GuideModels(bridgeSettingsCommands(), { success: (m) => toast.success(m), error: (m) => toast.error(m) });
    }
    return sharedModels;
  });
  return models;
}

export function SetupGuide({ onClose }: { onClose: () => void }) {
  const { settings, updateSettings, hasKey } = useSettings();
  const guideModels = useGuideModels();
  const installed = useStore(guideModels, (s) => s.installed);
  const downloading = useStore(guideModels, (s) => s.downloading);
  const progress = useStore(guideModels, (s) => s.progress);
  const [step, setStep] = useState(0);

  useEffect(() => {
    void guideModels.readInstalled();
    let live = true;
    let end: (() => void) | null = null;
    bridgeSettingsCommands()
      .onDownloadProgress(guideModels.onProgress)
      .then(
        (unlisten) => (live ? (end = unlisten) : unlisten()),
        () => {},
      );
    return () => {
      live = false;
      end?.();
    };
  }, [guideModels]);

  const finishGuide = () => {
    markOnboarded();
    onClose();
  };

  const engineReady = isEngineReady(settings.source, settings.whisperModel, installed, (p) => hasKey(p as KeyProviderId));
  const aiReady = hasKey(settings.llmProvider as KeyProviderId);
  const engineTitle = ENGINE_CARDS.find((c) => c.id === settings.source)?.title ?? settings.source;
  const modelTitle = GUIDE_MODELS.find((m) => m.name === settings.whisperModel)?.title ?? settings.whisperModel;
  const chat = CHAT_PROVIDERS.find((p) => p.id === settings.llmProvider) ?? CHAT_PROVIDERS[0];
  const current = GUIDE_STEPS[step];

  const download = (name: string, title: string) =>
    void guideModels.download(name, title, (whisperModel) => updateSettings({ whisperModel }));

  return (
    <div className="backdrop guide-backdrop">
      <div className="guide" role="dialog" aria-modal="true" aria-label={current.title}>
        <aside className="guide__rail">
          <div className="guide__brand">
            <img src={logoUrl} width={26} height={26} alt="" />
            <span>Morvela</span>
          </div>
          <div className="guide__rail-title">Getting started</div>
          <ol className="guide__steps">
            {GUIDE_STEPS.map((s, i) => (
              <li key={s.id}>
                <button
                  type="button"
                  className={i === step ? "guide-step guide-step--current" : i < step ? "guide-step guide-step--done" : "guide-step"}
                  aria-current={i === step ? "step" : undefined}
                  onClick={() => setStep(i)}
                >
                  <span className="guide-step__dot">{i < step ? <Icon name="check" size={11} /> : i + 1}</span>
                  <span className="guide-step__text">
                    <span className="guide-step__label">{s.label}</span>
                    <span className="guide-step__hint">{s.hint}</span>
                  </span>
                </button>
              </li>
            ))}
          </ol>
          <div className="guide__rail-foot">
            <Icon name="info" size={13} />
            Reopen this guide any time from Settings.
          </div>
        </aside>

        <div className="guide__main">
          <button type="button" className="icon-btn guide__close" title="Skip setup" aria-label="Skip setup" onClick={finishGuide}>
            <Icon name="close" size={16} />
          </button>
          <div className="guide__body" key={step} data-step={current.id}>
            {step === 0 && <WelcomeStep />}
            {step === 1 && <FeaturesStep />}
            {step === 2 && <HowStep />}
            {step === 3 && (
              <>
                <div className="guide__eyebrow">Step 1 of 2 · Required</div>
                <h2 className="guide__title">{current.title}</h2>
                <p className="guide__lead">
                  The engine turns speech into words with exact timings — the foundation of every caption. You can switch at any time in
                  Settings → Transcription.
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
                                  <div className="bar guide-model__bar" role="progressbar" aria-valuenow={progress} aria-valuemin={0} aria-valuemax={100}>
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
                        Captioning more than one language, or speech that mixes them? Large V3 Turbo is the one to use. Tiny, Small, Medium and
                        Large V3 are in Settings → Offline models.
                      </div>
                    </>
                  ) : (
                    <GuideKeyEntry provider={keyProvider(settings.source).id} />
                  )}
                </div>
              </>
            )}
            {step === 4 && (
              <>
                <div className="guide__eyebrow">Step 2 of 2 · Optional</div>
                <h2 className="guide__title">{current.title}</h2>
                <p className="guide__lead">
                  A language model translates captions into another language and rewrites them in another script — Hindi as Hinglish, Urdu as
                  Roman Urdu, Arabic as Arabizi. Nothing else needs it, so you can skip this and add a key later in Settings → API keys.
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
            )}
            {step === 5 && (
              <>
                <div className="guide__eyebrow">All set</div>
                <h2 className="guide__title">{current.title}</h2>
                <p className="guide__lead">Here is how this computer is set up. Everything can be changed later in Settings.</p>
                <ul className="guide-summary">
                  <li className={engineReady ? "guide-summary__item guide-summary__item--ok" : "guide-summary__item guide-summary__item--warn"}>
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
                        <button type="button" className="link-btn" onClick={() => setStep(3)}>
                          Fix
                        </button>
                      )}
                    </div>
                  </li>
                  <li className={aiReady ? "guide-summary__item guide-summary__item--ok" : "guide-summary__item"}>
                    <Icon name={aiReady ? "check" : "info"} size={16} />
                    <div>
                      <strong>AI translation · {chat.label}</strong>
                      <div>{aiReady ? "Translation and script conversion are on." : "Skipped — captions work fine without it."}</div>
                    </div>
                  </li>
                </ul>
                <div className="guide__subtitle">Tips for great captions</div>
                <ul className="guide-tips">
                  <li>Add names and brand terms in Settings → Transcription so they're spelled right.</li>
                  <li>Turn on the safe-zone overlay before exporting for TikTok, Reels or Shorts.</li>
                  <li>Noisy audio? Run audio cleanup in the editor before transcribing.</li>
                  <li>Space plays and pauses, S splits a caption, Ctrl+Z undoes.</li>
                </ul>
              </>
            )}
          </div>
          <footer className="guide__foot">
            <div className="guide__progress">
              <div style={{ width: `${((step + 1) / GUIDE_STEPS.length) * 100}%` }} />
            </div>
            <div className="guide__nav">
              {step === 0 ? (
                <button type="button" className="btn btn--ghost" onClick={finishGuide}>
                  Skip setup
                </button>
              ) : (
                <button type="button" className="btn btn--ghost" onClick={() => setStep(step - 1)}>
                  Back
                </button>
              )}
              <span className="guide__count">
                {step + 1} / {GUIDE_STEPS.length}
              </span>
              <button
                type="button"
                className="btn btn--accent"
                onClick={() => (step === LAST_STEP ? finishGuide() : setStep(step + 1))}
              >
                {forwardLabel(step, engineReady, aiReady)}
                <Icon name="arrow-right" size={14} />
              </button>
            </div>
          </footer>
        </div>
      </div>
    </div>
  );
}

function WelcomeStep() {
  return (
    <>
      <img className="guide__logo" src={logoUrl} width={56} height={56} alt="" />
      <div className="guide__eyebrow">Welcome</div>
      <h2 className="guide__title">Animated captions, timed to every word.</h2>
      <p className="guide__lead">
        Morvela turns any video into a captioned, scroll-stopping clip. AI transcribes the speech word by word, you pick an animated style,
        and it exports a finished MP4 — all on your own computer.
      </p>
      <div className="guide-figures">
        {[
          ["108", "caption templates"],
          ["77", "word animations"],
          ["98", "bundled fonts"],
          ["100", "languages"],
        ].map(([value, label]) => (
          <div key={label} className="guide-figure">
            <div className="guide-figure__value">{value}</div>
            <div className="guide-figure__label">{label}</div>
          </div>
        ))}
      </div>
      <div className="guide-privacy">
        <Icon name="shield" size={16} />
        <span>
          <strong>Your videos stay yours.</strong> Footage is read in place and never uploaded to Morvela. Keys you add are kept on this
          computer only.
        </span>
      </div>
      <div className="guide-made">
        Made for
        {["Shorts & Reels", "YouTube", "Podcasts", "Courses", "Multilingual creators", "Agencies"].map((c) => (
          <span key={c} className="chip chip--quiet">
            {c}
          </span>
        ))}
      </div>
    </>
  );
}

function FeaturesStep() {
  return (
    <>
      <div className="guide__eyebrow">Features</div>
      <h2 className="guide__title">Everything you need to caption a video</h2>
      <div className="guide-features">
        {FEATURES.map(([icon, title, text]) => (
          <div key={title} className="guide-feature">
            <Icon name={icon} size={17} />
            <div>
              <strong>{title}</strong>
              <p>{text}</p>
            </div>
          </div>
        ))}
      </div>
    </>
  );
}

function HowStep() {
  return (
    <>
      <div className="guide__eyebrow">How it works</div>
      <h2 className="guide__title">From raw clip to captioned video in four steps</h2>
      <ol className="guide-how">
        {HOW.map(([icon, title, text]) => (
          <li key={title} className="guide-how__step">
            <Icon name={icon} size={18} />
            <strong>{title}</strong>
            <p>{text}</p>
          </li>
        ))}
      </ol>
      <div className="guide__subtitle">What Morvela needs from you</div>
      <div className="guide-needs">
        <div className="guide-need">
          <span className="tag tag--warn">Required</span>
          <strong>A transcription engine</strong>
          <p>
            Something has to listen to the audio. Use Local Whisper for free (a one-time model download), or a Groq, OpenAI or Deepgram key
            to transcribe in the cloud.
          </p>
        </div>
        <div className="guide-need">
          <span className="tag">Optional</span>
          <strong>An AI key</strong>
          <p>
            Only translation and script conversion use a language model. Captioning works without one — add it now or whenever you need it.
          </p>
        </div>
      </div>
    </>
  );
}
