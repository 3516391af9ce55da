// The Audio tab's cards in their order, and what the panel hands each card.
import type { PauseSettings, FillerCount, TimeRange } from "../../../model/cuts";
import type { MediaInfo } from "../../../model/media";
import type { AudioSettings } from "../../../model/sound";
import type { Word } from "../../../model/word";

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

export const AUDIO_SECTIONS = ["enhance", "polish", "cleaned", "bleep", "cuts", "pauses", "fillers"] as const;

export type AudioSectionId = (typeof AUDIO_SECTIONS)[number];

/**
 * The panel's props with the media known, and the choices the panel keeps
 * while it lives (they outlive a card, and the panel showing no media).
 */
export interface AudioSectionProps extends Omit<AudioPanelProps, "videoInfo"> {
  info: MediaInfo;
  /** The media has a sound track. */
  sound: boolean;
  /** The pause sliders' settings. */
  pause: PauseSettings;
  onPauseChange: (key: keyof PauseSettings, value: number) => void;
  /** The filler forms in the word list, with their counts. */
  fillers: readonly FillerCount[];
  /** The filler forms chosen to be cut. */
  chosen: ReadonlySet<string>;
  onToggleFiller: (form: string) => void;
}
