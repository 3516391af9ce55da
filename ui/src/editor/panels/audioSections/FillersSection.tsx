// Audio → Cut filler words: a chip per filler form in the transcript, each
// chosen to be cut or kept, and the cut of the chosen ones; or why there is
// nothing to choose.
import { plural } from "../../../lib/plural";
import { chosenFillerCount } from "../audioText";
import { AudioCard } from "./audioKit";
import type { AudioSectionProps } from "./audioSections";

export function FillersSection(props: AudioSectionProps) {
  const { words, fillers, chosen } = props;
  const fillerCount = chosenFillerCount(fillers, chosen);
  return (
    <AudioCard title="Cut filler words" meta="Remove um, uh and erm, word and sound">
      {words.length === 0 ? (
        <p className="note">Transcribe first; fillers are found in the transcript.</p>
      ) : fillers.length === 0 ? (
        <p className="note">
          <span>
            No fillers in the transcript.
            {!props.keepFillers && (
              <>
                {" Whisper usually leaves them out: "}
                <button type="button" className="link-btn" onClick={props.onOpenMediaTab}>
                  turn on Keep filler words
                </button>
                {" and transcribe again."}
              </>
            )}
          </span>
        </p>
      ) : (
        <>
          <div className="audio-chips">
            {fillers.map((s) => {
              const on = chosen.has(s.text);
              return (
                <button
                  key={s.text}
                  type="button"
                  className={on ? "chip audio-chip" : "chip chip--quiet audio-chip"}
                  aria-pressed={on}
                  title={on ? "Will be cut — click to keep" : "Kept — click to cut"}
                  onClick={() => props.onToggleFiller(s.text)}
                >
                  {`${s.text} ×${s.count}`}
                </button>
              );
            })}
          </div>
          <button
            type="button"
            className="btn btn--accent btn--full"
            disabled={fillerCount === 0}
            onClick={() => props.onCutFillers(chosen)}
          >
            {`Cut ${plural(fillerCount, "filler word")}`}
          </button>
        </>
      )}
    </AudioCard>
  );
}
