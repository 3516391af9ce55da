// A stand-in for the editor around the right-hand panel on the component
// test page: it keeps a style and merges each patch into it, offers a few
// captions to select for "This line only", keeps their own styles and
// positions, and shows its state to the real-window tests as
// `window.__panelHost`.
import { useEffect, useMemo, useState } from "react";
import { TemplateGallery, type ApplyTarget } from "../../gallery/TemplateGallery";
import type { Caption } from "../../model/captions";
import type { Word } from "../../model/word";
import { applyStylePatch, defaultCaptionStyle, type CaptionStyle, type StylePatch } from "../../style/captionStyle";
import type { TestHost } from "./host";

export interface PanelHostState {
  style: CaptionStyle;
  words: Word[];
  selected: number | null;
  target: ApplyTarget;
  patches: StylePatch[];
}

declare global {
  interface Window {
    __panelHost?: PanelHostState;
  }
}

const LINES = ["welcome back to the channel", "today we build something", "stay until the end"];

function sampleWords(): Word[] {
  let t = 0;
  return LINES.flatMap((line) =>
    line.split(" ").map((text, i) => {
      const w: Word = { text, start: t, end: t + 0.4, confidence: 1 };
      if (i === 0) w.line_start = true;
      t += 0.5;
      return w;
    }),
  );
}

function captionsOf(words: Word[]): Caption[] {
  const out: Caption[] = [];
  words.forEach((w, i) => {
    if (w.line_start || out.length === 0) out.push({ words: [], startIndex: i, start: w.start, end: w.end, text: "" });
    const c = out[out.length - 1];
    c.words.push(w);
    c.end = w.end;
    c.text = c.words.map((x) => x.text).join(" ");
  });
  return out;
}

export function RightPanelHost({ props, host }: { props: Record<string, unknown>; host: TestHost }) {
  const [state, setState] = useState<PanelHostState>(() => ({
    style: { ...defaultCaptionStyle(), ...((props.style as Partial<CaptionStyle>) ?? {}) },
    words: sampleWords(),
    selected: null,
    target: "all",
    patches: [],
  }));
  useEffect(() => {
    window.__panelHost = state;
  }, [state]);
  const captions = useMemo(() => captionsOf(state.words), [state.words]);
  const changeFirstWord = (index: number, change: (w: Word) => Word) =>
    setState((s) => {
      const at = captionsOf(s.words)[index]?.startIndex;
      if (at === undefined) return s;
      const words = s.words.slice();
      words[at] = change(words[at]);
      return { ...s, words };
    });
  const selected = state.selected !== null && state.selected < captions.length ? state.selected : null;
  return (
    <div className="panel-host">
      <div className="panel-host__lines">
        {captions.map((c, i) => (
          <button
            key={i}
            type="button"
            className="btn btn--sm btn--outline"
            data-line={i}
            onClick={() => setState((s) => ({ ...s, selected: i }))}
          >
            {c.text}
          </button>
        ))}
      </div>
      <div className="panel-host__panel">
        <TemplateGallery
          style={state.style}
          onStyleChange={host.fn("onStyleChange", (patch: StylePatch) =>
            setState((s) => ({ ...s, style: applyStylePatch(s.style, patch), patches: [...s.patches, patch] })),
          )}
          selectedCaption={selected}
          selectedLine={selected === null ? null : captions[selected]}
          target={state.target}
          onTargetChange={host.fn("onTargetChange", (target: ApplyTarget) => setState((s) => ({ ...s, target })))}
          onLineStyle={host.fn("onLineStyle", (i: number, line: Partial<CaptionStyle>) =>
            changeFirstWord(i, (w) => ({ ...w, line_style: line })),
          )}
          onClearLineStyle={host.fn("onClearLineStyle", (i: number) =>
            changeFirstWord(i, ({ line_style: _drop, ...w }) => w),
          )}
          onResetLinePosition={host.fn("onResetLinePosition", (i: number) =>
            changeFirstWord(i, ({ line_pos: _drop, ...w }) => w),
          )}
          onDeselect={host.fn("onDeselect", () => setState((s) => ({ ...s, selected: null })))}
        />
      </div>
    </div>
  );
}
