// Audio → Bleep swear words: the switch and what it finds in the transcript;
// shown only for media with sound.
import { Toggle } from "../../../controls/FormControls";
import { plural } from "../../../lib/plural";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

export function BleepSection({ sound, audio, words, profaneCount, onCleanupChange }: AudioSectionProps) {
  if (!sound) return null;
  return (
    <AudioCard
      title="Bleep swear words"
      meta="A tone over them in the export"
      head={<Toggle checked={audio.bleep} label="Bleep swear words" onChange={(bleep) => onCleanupChange({ bleep })} />}
    >
      <p className="note">
        {words.length === 0
          ? "Transcribe first; swear words are found in the transcript."
          : profaneCount === 0
            ? "No swear words in the transcript (English words only)."
            : plural(profaneCount, "swear word") +
              (audio.bleep
                ? " bleeped, marked on the timeline. The preview plays the bleep too."
                : " in the transcript. To hide them in the text as well, turn on Mask swear words in the Captions tab.")}
      </p>
    </AudioCard>
  );
}
