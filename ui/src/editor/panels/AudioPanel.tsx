// The Audio tab: the voice clean-up, bleeps, pause and filler cuts and the
// cuts made so far. A view: it shows the project's audio record and cuts,
// keeps the pause sliders and the filler choice while it lives, and draws its
// cards (one component each, keyed by its id), which hand every action to
// the editor.
import { useMemo, useState, type ComponentType } from "react";
import { Icon } from "../../controls/Icon";
import { DEFAULT_PAUSE_SETTINGS, fillerStats, type PauseSettings } from "../../model/cuts";
import type { Word } from "../../model/word";
import {
  AUDIO_SECTIONS,
  type AudioPanelProps,
  type AudioSectionId,
  type AudioSectionProps,
} from "./audioSections/audioSections";
import { BleepSection } from "./audioSections/BleepSection";
import { CleanedSection } from "./audioSections/CleanedSection";
import { CutsSection } from "./audioSections/CutsSection";
import { EnhanceSection } from "./audioSections/EnhanceSection";
import { FillersSection } from "./audioSections/FillersSection";
import { PausesSection } from "./audioSections/PausesSection";
import { PolishSection } from "./audioSections/PolishSection";
import "./AudioPanel.css";
import { keyCap } from "../../shell/shortcuts";

export type { AudioPanelProps };

const SECTION_VIEWS: Record<AudioSectionId, ComponentType<AudioSectionProps>> = {
  enhance: EnhanceSection,
  polish: PolishSection,
  cleaned: CleanedSection,
  bleep: BleepSection,
  cuts: CutsSection,
  pauses: PausesSection,
  fillers: FillersSection,
};

type AudioChoices = Pick<AudioSectionProps, "pause" | "onPauseChange" | "fillers" | "chosen" | "onToggleFiller">;

/** The pause sliders' settings and the filler forms chosen to be cut. */
function useAudioChoices(words: Word[]): AudioChoices {
  const [pause, setPause] = useState<PauseSettings>({ ...DEFAULT_PAUSE_SETTINGS });
  const fillers = useMemo(() => fillerStats(words), [words]);
  // The chosen forms belong to one word list; any change of the list chooses every form again.
  const [choice, setChoice] = useState<{ list: Word[]; forms: Set<string> } | null>(null);
  const chosen = choice && choice.list === words ? choice.forms : new Set(fillers.map((s) => s.text));
  const onPauseChange = (key: keyof PauseSettings, value: number) => setPause((p) => ({ ...p, [key]: value }));
  const onToggleFiller = (form: string) => {
    const forms = new Set(chosen);
    if (forms.has(form)) forms.delete(form);
    else forms.add(form);
    setChoice({ list: words, forms });
  };
  return { pause, onPauseChange, fillers, chosen, onToggleFiller };
}

export function AudioPanel({ videoInfo: info, ...panel }: AudioPanelProps) {
  const choices = useAudioChoices(panel.words);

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

  const sectionProps: AudioSectionProps = { ...panel, info, sound: info.has_audio !== false, ...choices };

  return (
    <div className="audio-panel">
      <h2 className="audio-panel__heading">Audio</h2>
      {AUDIO_SECTIONS.map((id) => {
        const Section = SECTION_VIEWS[id];
        return <Section key={id} {...sectionProps} />;
      })}
      <p className="note audio-panel__foot">Cuts show shaded on the timeline. {keyCap("undo")} undoes a cut.</p>
    </div>
  );
}
