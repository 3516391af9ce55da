// The first-run guide: a modal of six steps over the window, with the rail of
// steps, the current step's body (one component per step, rebuilt with its
// slide-in whenever the step changes) and the footer that moves through them.
import { useEffect, useLayoutEffect, useState, type ComponentType } from "react";
import logoUrl from "../../assets/logo.svg";
import { Dialog } from "../../controls/Dialog";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { bridgeSettingsCommands } from "../settings/settingsCommands";
import { useGuideModels } from "./GuideModelsProvider";
import { FeaturesStep, HowStep, WelcomeStep } from "./IntroSteps";
import { forwardLabel, GUIDE_STEPS, LAST_STEP, markOnboarded } from "./onboarding";
import { AiStep, EngineStep, ReadyStep, useReadiness, type SetupStepProps } from "./SetupSteps";
import "../pages.css";
import "./SetupGuide.css";

type GuideStepId = (typeof GUIDE_STEPS)[number]["id"];

const STEP_VIEWS: Record<GuideStepId, ComponentType<SetupStepProps>> = {
  welcome: WelcomeStep,
  features: FeaturesStep,
  how: HowStep,
  engine: EngineStep,
  ai: AiStep,
  ready: ReadyStep,
};

/** While the guide is open: the installed models read afresh, and the download's progress followed. */
function useGuideDownloads(): void {
  const guideModels = useGuideModels();
  // Before the first paint, so a reopened guide never shows the last opening's answer.
  useLayoutEffect(() => guideModels.opened(), [guideModels]);
  useEffect(() => {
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
}

export function SetupGuide({ onClose }: { onClose: () => void }) {
  useGuideDownloads();
  const { engineReady, aiReady } = useReadiness();
  const [step, setStep] = useState(0);
  const current = GUIDE_STEPS[step];
  const Step = STEP_VIEWS[current.id];

  const finishGuide = () => {
    markOnboarded();
    onClose();
  };

  // Nothing closes it but its own buttons: no Escape, no click beside it.
  return (
    <Dialog backdropClassName="guide-backdrop" className="guide" label={current.title}>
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
                className={
                  i === step
                    ? "guide-step guide-step--current"
                    : i < step
                      ? "guide-step guide-step--done"
                      : "guide-step"
                }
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
        <IconButton
          icon="close"
          className="icon-btn guide__close"
          title="Skip setup"
          aria-label="Skip setup"
          onClick={finishGuide}
        />
        <div className="guide__body" key={current.id} data-step={current.id}>
          <Step title={current.title} onGoTo={setStep} />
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
    </Dialog>
  );
}
