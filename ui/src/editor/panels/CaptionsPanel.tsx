// The Captions tab: the text and timing card, the find bar and a virtual list
// of the captions as word chips. It changes nothing itself: every change goes
// to the editor's commands or to `onStyleChange`.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
import { highlightedCaptionIndex } from "../../model/captionAt";
import { captionsOf, wordsPerCaptionOf } from "../editorState";
import { findMatches, type FindOptions } from "../../model/editing";
import type { Word } from "../../model/word";
import type { CaptionStyle, StylePatch } from "../../style/captionStyle";
import { IconButton } from "../../controls/IconButton";
import { CaptionRow } from "./CaptionRow";
import { FindBar } from "./FindBar";
import { TimingCard } from "./TimingCard";
import { WordMenu } from "./WordMenu";
import { ROW_HEIGHT, findStep, heroFoot, visibleRows } from "./captionsList";
import "./CaptionsPanel.css";
import { keyCap } from "../../shell/shortcuts";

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

/** The slice of the virtual list that is drawn, and its measure for the list's scroll events. */
function useVisibleRows(listRef: RefObject<HTMLDivElement | null>, count: number) {
  const [rows, setRows] = useState({ start: 0, end: 30 });
  const measure = () => {
    const list = listRef.current;
    if (!list) return;
    const next = visibleRows(list.scrollTop, list.clientHeight, count);
    setRows((r) => (r.start === next.start && r.end === next.end ? r : next));
  };
  useLayoutEffect(measure, [count]);
  return { rows, measure };
}

/** Keeps the active caption in view as the playhead moves, unless a word is being edited. */
function useFollowPlayhead(listRef: RefObject<HTMLDivElement | null>, active: number, editing: boolean) {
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
}

/** The find bar's texts and options, and the matches while the bar shows. */
function useCaptionFind(words: readonly Word[], wordsPerCaption: number, shown: boolean) {
  const [findText, setFindText] = useState("");
  const [replacement, setReplacement] = useState("");
  const [options, setOptions] = useState<FindOptions>({ matchCase: false, wholeWord: false });
  const found = useMemo(
    () => (shown ? findMatches(words, wordsPerCaption, findText, options) : null),
    [shown, words, wordsPerCaption, findText, options],
  );
  return { findText, setFindText, replacement, setReplacement, options, setOptions, found };
}

export function CaptionsPanel(props: CaptionsPanelProps) {
  const { words, style } = props;
  const perCaption = wordsPerCaptionOf(style);
  const captions = captionsOf(words, perCaption);
  const [cardOpen, setCardOpen] = useState(true);
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const active = highlightedCaptionIndex(captions, props.currentTime, style);
  const findShown = props.findOpen && captions.length > 0;
  const { findText, setFindText, replacement, setReplacement, options, setOptions, found } = useCaptionFind(
    words,
    perCaption,
    findShown,
  );
  const { rows, measure } = useVisibleRows(listRef, captions.length);
  useFollowPlayhead(listRef, active, Boolean(editing));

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
            <IconButton
              icon="search"
              size={14}
              className={props.findOpen ? "btn btn--sm btn--ghost is-pressed" : "btn btn--sm btn--ghost"}
              title={`Find and replace (${keyCap("find")})`}
              aria-pressed={props.findOpen}
              onClick={() => props.onFindOpenChange(!props.findOpen)}
            />
            <button type="button" className="btn btn--sm btn--soft" onClick={props.onOpenEditor}>
              Sentences
            </button>
          </div>
        )}
      </div>

      {findShown && found && (
        <FindBar
          found={found}
          findText={findText}
          replacement={replacement}
          options={options}
          onFindTextChange={setFindText}
          onReplacementChange={setReplacement}
          onOptionsChange={setOptions}
          onStep={goToMatch}
          onReplace={replace}
          onClose={() => props.onFindOpenChange(false)}
        />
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
                editing={
                  editing &&
                  editing.index >= caption.startIndex &&
                  editing.index < caption.startIndex + caption.words.length
                    ? editing
                    : null
                }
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
