// The Captions tab: the text and timing card, the find bar and a virtual list
// of the captions as word chips. It changes nothing itself: every change goes
// to the editor's commands or to `onStyleChange`.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { highlightedCaptionIndex, type Caption } from "../../model/captions";
import { captionsOf } from "../editorState";
import { findMatches, type FindOptions } from "../../model/editing";
import type { Word } from "../../model/word";
import type { CaptionStyle, StylePatch } from "../../style/captionStyle";
import { languageName } from "../../settings/languages";
import { Icon } from "../../controls/Icon";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { FieldRow, Stepper, Toggle } from "../../controls/FormControls";
import { WordMenu } from "./WordMenu";
import { ROW_HEIGHT, delayText, findStatus, findStep, heroFoot, scriptLabel, visibleRows } from "./captionsList";
import "./CaptionsPanel.css";
import { minutesClock } from "../../lib/clock";

export interface CaptionsPanelProps {
  words: Word[];
  style: CaptionStyle;
  currentTime: number;
  language: string;
  scriptMode: string;
  captionsEnabled: boolean;
  selectedCaption: number | null;
  delay: number;
  delayScope: "all" | "selected";
  canReset: boolean;
  canRegenerate: boolean;
  isTranscribing: boolean;
  findOpen: boolean;
  onCaptionsEnabledChange: (on: boolean) => void;
  onStyleChange: (patch: StylePatch) => void;
  onSeek: (t: number) => void;
  onWordEdit: (index: number, text: string) => void;
  onHeroWord: (caption: number, word: number | null, add?: boolean) => void;
  onRowBreak: (caption: number, word: number) => void;
  onSelectCaption: (caption: number | null) => void;
  onDelayScopeChange: (scope: "all" | "selected") => void;
  onDelayPreview: (ms: number) => void;
  onDelayCommit: () => void;
  onReset: () => void;
  onRegenerate: () => void;
  onOpenEditor: () => void;
  onOpenCaptionEditor: () => void;
  onClearLineStyle: (caption: number) => void;
  onFindOpenChange: (open: boolean) => void;
  onReplaceAll: (find: string, replacement: string, options: FindOptions) => number;
}

interface MenuAt {
  x: number;
  y: number;
  caption: number;
  word: number;
}

const TOGGLES: readonly { key: keyof CaptionStyle; label: string; hint: string; switchLabel: string; head?: string }[] = [
  { key: "rtl", label: "Right to left", hint: "Urdu, Arabic, Hebrew, Persian", switchLabel: "Lay captions out right to left" },
  { key: "close_gaps", label: "Close gaps", hint: "Holds a caption until the next, across pauses up to 2 s", switchLabel: "Hold each caption until the next one" },
  { key: "hide_punctuation", label: "Hide punctuation", hint: "Drops . , ! ? and quotes from the captions", switchLabel: "Leave punctuation out of the captions", head: "Clean up text" },
  { key: "hide_emojis", label: "Hide emojis", hint: "Shows the words without any emojis", switchLabel: "Leave emojis out of the captions" },
  { key: "mask_profanity", label: "Mask swear words", hint: "Shows f**k in the captions and subtitle files (English)", switchLabel: "Mask swear words in the captions" },
  { key: "add_emojis", label: "Add emojis", hint: "After keywords: money 💰, fire 🔥, love ❤️ (English)", switchLabel: "Add a matching emoji after keywords" },
];

export function CaptionsPanel(props: CaptionsPanelProps) {
  const { words, style } = props;
  const captions = captionsOf(words, style.words_per_caption);
  const [cardOpen, setCardOpen] = useState(true);
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const [findText, setFindText] = useState("");
  const [replacement, setReplacement] = useState("");
  const [options, setOptions] = useState<FindOptions>({ matchCase: false, wholeWord: false });
  const [rows, setRows] = useState({ start: 0, end: 30 });
  const listRef = useRef<HTMLDivElement>(null);
  const findRef = useRef<HTMLInputElement>(null);

  const active = highlightedCaptionIndex(captions, props.currentTime);
  const findShown = props.findOpen && captions.length > 0;
  const found = useMemo(
    () => (findShown ? findMatches(words, style.words_per_caption, findText, options) : null),
    [findShown, words, style.words_per_caption, findText, options],
  );

  const measure = () => {
    const list = listRef.current;
    if (!list) return;
    const next = visibleRows(list.scrollTop, list.clientHeight, captions.length);
    setRows((r) => (r.start === next.start && r.end === next.end ? r : next));
  };
  useLayoutEffect(measure, [captions.length]);

  // Follow the playhead unless a word is being edited.
  useEffect(() => {
    const list = listRef.current;
    if (!list || active < 0 || editing) return;
    const top = active * ROW_HEIGHT;
    if (top < list.scrollTop || top + ROW_HEIGHT > list.scrollTop + list.clientHeight) {
      list.scrollTo?.({ top: top - list.clientHeight / 2, behavior: "smooth" });
    }
    // Only a change of the active caption moves the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);

  useEffect(() => {
    if (findShown) findRef.current?.focus();
  }, [findShown]);

  // The word menu goes when its word does.
  useEffect(() => {
    if (menu && (!captions[menu.caption] || !words[menu.word])) setMenu(null);
  }, [menu, captions, words]);

  const goToMatch = (direction: 1 | -1) => {
    if (!found) return;
    const from = props.selectedCaption ?? active;
    const target = findStep(found.captions, from, direction);
    if (target < 0) return;
    props.onSelectCaption(target);
    props.onSeek(captions[target].start);
    const list = listRef.current;
    list?.scrollTo?.({ top: target * ROW_HEIGHT - list.clientHeight / 2, behavior: "smooth" });
  };
  const replace = () => {
    if (found && found.count > 0) props.onReplaceAll(findText, replacement, options);
  };
  const findKeys = (e: ReactKeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      props.onFindOpenChange(false);
    }
  };

  const commitEdit = () => {
    if (!editing) return;
    const { index, text } = editing;
    setEditing(null);
    props.onWordEdit(index, text.trim());
  };

  const menuCaption = menu ? captions[menu.caption] : undefined;
  const menuWord = menu ? words[menu.word] : undefined;

  return (
    <div className="captions-panel">
      <div className="captions-panel__head">
        {captions.length > 0 && (
          <div className="captions-panel__head-actions">
            <button
              type="button"
              className={props.findOpen ? "btn btn--sm btn--ghost is-pressed" : "btn btn--sm btn--ghost"}
              title="Find and replace (Ctrl+H)"
              aria-pressed={props.findOpen}
              onClick={() => props.onFindOpenChange(!props.findOpen)}
            >
              <Icon name="search" size={14} />
            </button>
            <button type="button" className="btn btn--sm btn--soft" onClick={props.onOpenEditor}>
              Sentences
            </button>
          </div>
        )}
      </div>

      {findShown && found && (
        <div className="find-bar" onKeyDown={findKeys}>
          <div className="find-bar__row">
            <input
              ref={findRef}
              className="input find-bar__field"
              aria-label="Find"
              placeholder="Find"
              value={findText}
              onChange={(e) => setFindText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  goToMatch(e.shiftKey ? -1 : 1);
                }
              }}
            />
            <button type="button" className={options.matchCase ? "find-bar__opt is-on" : "find-bar__opt"} title="Match case" aria-pressed={Boolean(options.matchCase)} onClick={() => setOptions({ ...options, matchCase: !options.matchCase })}>
              Aa
            </button>
            <button type="button" className={options.wholeWord ? "find-bar__opt is-on" : "find-bar__opt"} title="Whole word" aria-pressed={Boolean(options.wholeWord)} onClick={() => setOptions({ ...options, wholeWord: !options.wholeWord })}>
              <u>ab</u>
            </button>
          </div>
          <div className="find-bar__row">
            <input
              className="input find-bar__field"
              aria-label="Replace with"
              placeholder="Replace with"
              value={replacement}
              onChange={(e) => setReplacement(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && e.ctrlKey) {
                  e.preventDefault();
                  replace();
                }
              }}
            />
            <button type="button" className="btn btn--sm btn--accent" title="Replace every match (Ctrl+Enter). One Ctrl+Z undoes it." disabled={found.count === 0} onClick={replace}>
              Replace all
            </button>
          </div>
          <div className="find-bar__row find-bar__status">
            <span className="find-bar__count">{findStatus(findText, found.count, found.captions.length)}</span>
            <button type="button" className="btn btn--sm btn--ghost" title="Previous line (Shift+Enter)" disabled={found.count === 0} onClick={() => goToMatch(-1)}>
              <Icon name="back" size={14} />
            </button>
            <button type="button" className="btn btn--sm btn--ghost find-bar__next" title="Next line (Enter)" disabled={found.count === 0} onClick={() => goToMatch(1)}>
              <Icon name="back" size={14} />
            </button>
            <button type="button" className="btn btn--sm btn--ghost" title="Close (Esc)" onClick={() => props.onFindOpenChange(false)}>
              <Icon name="close" size={14} />
            </button>
          </div>
        </div>
      )}

      <TimingCard {...props} captionCount={captions.length} open={cardOpen} onOpenChange={setCardOpen} />

      {captions.length === 0 ? (
        <div className="captions-panel__empty">
          <strong>No captions yet</strong>
          <p>Load a video and transcribe it from the Media tab — your captions will appear here.</p>
        </div>
      ) : (
        <div className="caption-list" ref={listRef} onScroll={measure} role="list" aria-label="Caption lines">
          <div style={{ height: rows.start * ROW_HEIGHT }} />
          {captions.slice(rows.start, rows.end).map((caption, k) => {
            const index = rows.start + k;
            return (
              <CaptionRow
                key={index}
                index={index}
                caption={caption}
                rtl={Boolean(style.rtl)}
                active={index === active}
                selected={index === props.selectedCaption}
                time={index === active ? props.currentTime : -1}
                matches={found && found.captions.includes(index) ? found.words : null}
                editing={editing && editing.index >= caption.startIndex && editing.index < caption.startIndex + caption.words.length ? editing : null}
                onEditChange={(text) => setEditing((e) => (e ? { ...e, text } : e))}
                onEditCommit={commitEdit}
                onEditCancel={() => setEditing(null)}
                onSelect={() => {
                  props.onSelectCaption(index);
                  props.onSeek(caption.start);
                }}
                onWordClick={(w) => {
                  props.onSelectCaption(index);
                  props.onSeek(words[w].start);
                }}
                onWordEdit={(w) => setEditing({ index: w, text: words[w].text })}
                onWordMenu={(w, x, y) => {
                  props.onSelectCaption(index);
                  setMenu({ x, y, caption: index, word: w });
                }}
                onRowBreak={(w) => props.onRowBreak(index, w)}
                onClearLineStyle={() => props.onClearLineStyle(index)}
              />
            );
          })}
          <div style={{ height: Math.max(0, captions.length - rows.end) * ROW_HEIGHT }} />
        </div>
      )}

      {menu && menuCaption && menuWord && (
        <WordMenu
          x={menu.x}
          y={menu.y}
          hero={Boolean(menuWord.hero)}
          captionHasHero={menuCaption.words.some((w) => w.hero)}
          rowBreak={Boolean(menuWord.row_break)}
          first={menu.word === menuCaption.startIndex}
          onMakeHero={() => props.onHeroWord(menu.caption, menu.word)}
          onAddHero={() => props.onHeroWord(menu.caption, menu.word, true)}
          onClearHero={() => props.onHeroWord(menu.caption, null)}
          onToggleRowBreak={() => props.onRowBreak(menu.caption, menu.word)}
          onEdit={() => setEditing({ index: menu.word, text: menuWord.text })}
          foot={heroFoot(style.caption_layout)}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}

interface RowProps {
  index: number;
  caption: Caption;
  rtl: boolean;
  active: boolean;
  selected: boolean;
  /** The playhead, for the active row only (other rows do not redraw with time). */
  time: number;
  matches: ReadonlySet<number> | null;
  editing: { index: number; text: string } | null;
  onEditChange: (text: string) => void;
  onEditCommit: () => void;
  onEditCancel: () => void;
  onSelect: () => void;
  onWordClick: (word: number) => void;
  onWordEdit: (word: number) => void;
  onWordMenu: (word: number, x: number, y: number) => void;
  onRowBreak: (word: number) => void;
  onClearLineStyle: () => void;
}

const CaptionRow = memo(
  function CaptionRow(p: RowProps) {
    const { caption } = p;
    const classes = ["caption-row"];
    if (p.active) classes.push("caption-row--active");
    if (p.selected) classes.push("caption-row--selected");
    return (
      <div className={classes.join(" ")} role="listitem" data-row={p.index} onClick={p.onSelect}>
        <div className="caption-row__meta" dir="ltr">
          <span className="caption-row__num">{p.index + 1}</span>
          <span className="caption-row__time">
            {minutesClock(caption.start)} → {minutesClock(caption.end)}
          </span>
          {caption.words[0]?.line_style && (
            <button
              type="button"
              className="chip caption-row__own"
              title="This line has its own template — click to remove it"
              onClick={(e) => {
                e.stopPropagation();
                p.onClearLineStyle();
              }}
            >
              Own style
            </button>
          )}
        </div>
        <div className="caption-row__words" dir={p.rtl ? "rtl" : "ltr"}>
          {caption.words.map((word, k) => {
            const w = caption.startIndex + k;
            const chips = [];
            if (k > 0) {
              chips.push(
                word.row_break ? (
                  <button
                    key={`b${w}`}
                    type="button"
                    tabIndex={-1}
                    className="caption-row__break"
                    title="Line break · click to remove"
                    aria-label={`Remove the line break before ${word.text}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      p.onRowBreak(w);
                    }}
                  >
                    ↵
                  </button>
                ) : (
                  <button
                    key={`g${w}`}
                    type="button"
                    tabIndex={-1}
                    className="caption-row__gap"
                    title="Break the line here"
                    aria-label={`Break the line before ${word.text}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      p.onRowBreak(w);
                    }}
                  />
                ),
              );
            }
            if (p.editing && p.editing.index === w) {
              chips.push(
                <input
                  key={`e${w}`}
                  className="caption-row__edit"
                  aria-label="Edit word"
                  autoFocus
                  value={p.editing.text}
                  size={Math.max(3, p.editing.text.length + 1)}
                  onClick={(e) => e.stopPropagation()}
                  onChange={(e) => p.onEditChange(e.target.value)}
                  onBlur={p.onEditCommit}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") {
                      e.preventDefault();
                      p.onEditCommit();
                    } else if (e.key === "Escape") {
                      e.preventDefault();
                      e.stopPropagation();
                      p.onEditCancel();
                    }
                  }}
                />,
              );
              return chips;
            }
            const wc = ["word-chip"];
            if (word.hero) wc.push("word-chip--hero");
            if (p.time >= word.start && p.time <= word.end) wc.push("word-chip--playing");
            if (p.matches?.has(w)) wc.push("word-chip--match");
            chips.push(
              <span
                key={`w${w}`}
                className={wc.join(" ")}
                data-word={w}
                title={word.hero ? "Hero word · click to seek · double-click to edit · right-click for more" : "Click to seek · double-click to edit · right-click for more"}
                onClick={(e) => {
                  e.stopPropagation();
                  p.onWordClick(w);
                }}
                onDoubleClick={(e) => {
                  e.stopPropagation();
                  p.onWordEdit(w);
                }}
                onContextMenu={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  p.onWordMenu(w, e.clientX, e.clientY);
                }}
              >
                {word.hero && <span className="word-chip__star">★</span>}
                {word.text}
              </span>,
            );
            return chips;
          })}
        </div>
      </div>
    );
  },
  // Callbacks are made afresh each draw; a row redraws only when what it shows changes.
  (a, b) =>
    a.caption === b.caption &&
    a.index === b.index &&
    a.rtl === b.rtl &&
    a.active === b.active &&
    a.selected === b.selected &&
    a.time === b.time &&
    a.matches === b.matches &&
    a.editing === b.editing,
);

interface CardProps extends CaptionsPanelProps {
  captionCount: number;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

function TimingCard(p: CardProps) {
  const delayCommit = () => p.onDelayCommit();
  return (
    <div className="timing-card">
      <div className="timing-card__head">
        <div>
          <div className="timing-card__title">Text &amp; timing</div>
          <div className="timing-card__meta">
            {p.captionCount} lines · {languageName(p.language)} · {scriptLabel(p.scriptMode)}
          </div>
        </div>
        <Toggle checked={p.captionsEnabled} onChange={p.onCaptionsEnabledChange} label="Show captions in preview" size="sm" />
        <button
          type="button"
          className="btn btn--sm btn--ghost"
          aria-label={p.open ? "Collapse caption settings" : "Expand caption settings"}
          aria-expanded={p.open}
          onClick={() => p.onOpenChange(!p.open)}
        >
          <Icon name="expand" size={14} />
        </button>
      </div>
      {p.open && (
        <div className="timing-card__body">
          <div className="timing-card__sub">Layout</div>
          <FieldRow label="Words per line" inline>
            <Stepper value={p.style.words_per_caption} min={1} max={10} onChange={(v) => p.onStyleChange({ words_per_caption: v })} />
          </FieldRow>
          {TOGGLES.map((t) => (
            <div key={t.key}>
              {t.head && <div className="timing-card__sub">{t.head}</div>}
              <FieldRow label={t.label} hint={t.hint} inline>
                <Toggle checked={Boolean(p.style[t.key])} onChange={(on) => p.onStyleChange({ [t.key]: on })} label={t.switchLabel} size="sm" />
              </FieldRow>
            </div>
          ))}
          <div className="delay-box">
            <div className="delay-box__head">
              <span>Caption delay</span>
              <SegmentedControl
                value={p.delayScope}
                options={[
                  { value: "all", label: "All" },
                  { value: "selected", label: p.selectedCaption !== null ? "Selected (1)" : "Selected", disabled: p.selectedCaption === null },
                ]}
                onChange={p.onDelayScopeChange}
              />
            </div>
            <div className="delay-box__row">
              <input
                type="range"
                aria-label="Caption delay"
                min={-1000}
                max={1000}
                step={10}
                value={p.delay}
                disabled={p.words.length === 0}
                onChange={(e) => p.onDelayPreview(Math.round(Number(e.target.value)))}
                onPointerUp={delayCommit}
                onKeyUp={delayCommit}
                onTouchEnd={delayCommit}
              />
              <span className="delay-box__value">{delayText(p.delay)}</span>
              <button
                type="button"
                className="btn btn--sm btn--ghost"
                title="Reset the delay to 0 ms"
                disabled={p.delay === 0}
                onClick={() => {
                  p.onDelayPreview(0);
                  p.onDelayCommit();
                }}
              >
                <Icon name="reset" size={14} />
              </button>
            </div>
          </div>
          <div className="timing-card__actions">
            <button type="button" className="btn btn--sm btn--outline" disabled={!p.canReset} onClick={p.onReset}>
              Reset to original
            </button>
            <button type="button" className="btn btn--sm btn--outline" disabled={!p.canRegenerate || p.isTranscribing} onClick={p.onRegenerate}>
              {p.isTranscribing ? "Regenerating…" : "Regenerate captions"}
            </button>
            <button type="button" className="btn btn--sm btn--outline" title="Rewrite every caption line in one window" disabled={p.captionCount === 0} onClick={p.onOpenCaptionEditor}>
              Edit all captions
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
