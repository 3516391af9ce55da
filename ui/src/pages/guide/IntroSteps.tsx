// The guide's first three steps: what Morvela is, what it makes, and how a
// clip becomes a captioned video. Texts only.
import logoUrl from "../../assets/logo.svg";
import { Icon } from "../../controls/Icon";
import { FEATURES, HOW } from "./guideText";

export function WelcomeStep() {
  return (
    <>
      <img className="guide__logo" src={logoUrl} width={56} height={56} alt="" />
      <div className="guide__eyebrow">Welcome</div>
      <h2 className="guide__title">Animated captions, timed to every word.</h2>
      <p className="guide__lead">
        Morvela turns any video into a captioned, scroll-stopping clip. AI transcribes the speech word by word, you pick
        an animated style, and it exports a finished MP4 — all on your own computer.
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
          <strong>Your videos stay yours.</strong> Footage is read in place and never uploaded to Morvela. Keys you add
          are kept on this computer only.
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

export function FeaturesStep() {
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

export function HowStep() {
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
            Something has to listen to the audio. Use Local Whisper for free (a one-time model download), or a Groq,
            OpenAI or Deepgram key to transcribe in the cloud.
          </p>
        </div>
        <div className="guide-need">
          <span className="tag">Optional</span>
          <strong>An AI key</strong>
          <p>
            Only translation and script conversion use a language model. Captioning works without one — add it now or
            whenever you need it.
          </p>
        </div>
      </div>
    </>
  );
}
