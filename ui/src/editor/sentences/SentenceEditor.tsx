// The Sentence Editor: the transcript as sentences (with the translation
// beside each when there is one); a double-click rewrites a sentence, whose
// new words are timed evenly over it. Rows follow the word lists, so an
// applied edit shows at once; the row under the playhead is kept in view.
// Only the rows near the view are drawn (and the one being edited), each at
// its measured height, so a long transcript opens and commits as fast as a
// short one.
import {
  Fragment,
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useAfterPaint } from "../../lib/useAfterPaint";
import { useLatest } from "../../lib/useLatest";
import { sentenceClock, sentenceTable, spanLength, type SentenceEdit, type SentenceRow } from "../../model/sentences";
import type { TranslatedSentence } from "../../model/projects";
import type { Word } from "../../model/word";
import { keyCap } from "../../shell/shortcuts";
import type { EditOutcome } from "../types";
import { CHANGED_WHILE_OPEN, SENTENCE_OVERSCAN, sentenceOffsets, sentenceRowsInView } from "./sentenceText";
import { RewriteWindow } from "./RewriteWindow";

export interface SentenceEditorProps {
  activeWords: Word[];
  originalWords: Word[];
  translatedSentences: TranslatedSentence[];
  currentTime: number;
  hasTranslation: boolean;
  onSeek: (time: number) => void;
  onSentenceEdit: (edit: SentenceEdit) => EditOutcome;
  onClose: () => void;
}

interface Editing {
  row: number;
  translation: boolean;
  /** The cell's text when the box opened: committing it unchanged keeps the words and their timing. */
  initial: string;
  /** The edit as the row stood when the box opened: its span and the list it came from. */
  build: (text: string) => SentenceEdit | null;
}

interface RowProps {
  index: number;
  row: SentenceRow;
  current: boolean;
  paired: boolean;
  editing: Editing | null;
  stale: boolean;
  onSeek: (time: number) => void;
  onStartEdit: (row: number, translation: boolean) => void;
  /** Gives whether the box closed. */
  onCommit: (text: string) => boolean;
  onAbandon: () => void;
}

function EditBox({
  initial,
  onCommit,
  onAbandon,
}: {
  initial: string;
  onCommit: (text: string) => boolean;
  onAbandon: () => void;
}) {
  const [text, setText] = useState(initial);
  const done = useRef(false);
  const ref = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const box = ref.current;
    if (!box) return;
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
  }, []);
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      // Once closed, the blur of the going box must not commit a second time.
      done.current = onCommit(text);
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      done.current = true;
      onAbandon();
    }
  };
  return (
    <textarea
      ref={ref}
      className="input sentence-row__box"
      rows={2}
      value={text}
      aria-label="Sentence text"
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKeyDown}
      // Leaving the box commits, unless Escape abandoned it.
      onBlur={() => {
        if (!done.current) done.current = onCommit(text);
      }}
    />
  );
}

const Row = memo(function Row({
  index,
  row,
  current,
  paired,
  editing,
  stale,
  onSeek,
  onStartEdit,
  onCommit,
  onAbandon,
}: RowProps) {
  const cell = (translation: boolean) => {
    const text = translation ? (row.translation ?? "") : row.text;
    const editable = !translation || paired;
    if (editing && editing.translation === translation) {
      return (
        <div className="sentence-row__cell sentence-row__cell--editing">
          <EditBox initial={text} onCommit={onCommit} onAbandon={onAbandon} />
          {stale && (
            <p className="note note--warning sentence-row__stale" role="alert">
              {CHANGED_WHILE_OPEN}
            </p>
          )}
        </div>
      );
    }
    return (
      <div
        className={translation ? "sentence-row__cell sentence-row__cell--translation" : "sentence-row__cell"}
        onDoubleClick={editable ? () => onStartEdit(index, translation) : undefined}
      >
        {text}
      </div>
    );
  };
  return (
    <div className={current ? "sentence-row sentence-row--current" : "sentence-row"} data-row={index} role="row">
      <span className="sentence-row__num">{index + 1}</span>
      <button
        type="button"
        className="sentence-row__time"
        title={`Seek to ${sentenceClock(row.start)} (${spanLength(row)})`}
        onClick={() => onSeek(row.start)}
      >
        {sentenceClock(row.start)}
      </button>
      {cell(false)}
      {row.translation !== null && cell(true)}
    </div>
  );
});

export function SentenceEditor(props: SentenceEditorProps) {
  const { activeWords, originalWords, translatedSentences, hasTranslation, currentTime } = props;
  const table = useMemo(
    () => sentenceTable(activeWords, originalWords, translatedSentences, hasTranslation),
    [activeWords, originalWords, translatedSentences, hasTranslation],
  );
  const { rows, paired } = table;
  const [editing, setEditing] = useState<Editing | null>(null);
  const [stale, setStale] = useState(false);
  const list = useRef<HTMLDivElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  // The window has the focus when it opens and again when an edit box closes, so keys reach it.
  useEffect(() => {
    if (!editing && dialog.current && !dialog.current.contains(document.activeElement)) dialog.current.focus();
  }, [editing]);
  const current = rows.findIndex((r) => r.start <= currentTime && currentTime <= r.end);

  // The drawn rows' heights, measured after each draw; the spacers stand for the others.
  const heights = useRef(new Map<number, number>());
  const [measured, setMeasured] = useState(0);
  const [view, setView] = useState<{ top: number; height: number | null }>({ top: 0, height: null });
  // The window's first picture holds only the rows in view; the rows beyond
  // its edges, there for scrolling, follow once it has been painted.
  const [overscan, setOverscan] = useState(0);
  useAfterPaint(useCallback(() => setOverscan(SENTENCE_OVERSCAN), []));
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const offsets = useMemo(() => sentenceOffsets(rows.length, heights.current), [rows.length, measured]);
  const { first, end } = sentenceRowsInView(offsets, view.top, view.height, overscan);
  const onScroll = () => {
    const box = list.current;
    if (box && box.clientHeight > 0) setView({ top: box.scrollTop, height: box.clientHeight });
  };
  useLayoutEffect(onScroll, []);
  useLayoutEffect(() => {
    let changed = false;
    for (const el of list.current?.querySelectorAll<HTMLElement>(":scope > [data-row]") ?? []) {
      const row = Number(el.dataset.row);
      const h = el.offsetHeight;
      // An element not laid out (no layout at all, or not yet) tells nothing.
      if (h > 0 && heights.current.get(row) !== h) {
        heights.current.set(row, h);
        changed = true;
      }
    }
    if (changed) setMeasured((m) => m + 1);
  });

  // A new current row outside the visible part comes to one third from the top.
  useEffect(() => {
    const box = list.current;
    if (!box || current < 0) return;
    const top = offsets[current];
    if (top >= box.scrollTop && offsets[current + 1] <= box.scrollTop + box.clientHeight) return;
    box.scrollTo?.({ top: Math.max(0, top - box.clientHeight / 3), behavior: "smooth" });
    // Only a new current row moves the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [current]);

  const latest = useLatest({ table, editing, props });

  const onStartEdit = useMemo(
    () => (row: number, translation: boolean) => {
      // The edit is built now, from the row as shown: later list changes cannot move it onto another sentence.
      const t = latest.current.table;
      setStale(false);
      const shown = translation ? (t.rows[row]?.translation ?? "") : (t.rows[row]?.text ?? "");
      setEditing({ row, translation, initial: shown.trim(), build: (text) => t.edit(row, text, translation) });
    },
    [latest],
  );
  const onAbandon = useMemo(
    () => () => {
      setStale(false);
      setEditing(null);
    },
    [],
  );
  const onCommit = useMemo(
    () => (text: string) => {
      const open = latest.current.editing;
      if (!open) return true;
      const trimmed = text.trim();
      const edit = trimmed === "" || trimmed === open.initial ? null : open.build(trimmed);
      if (edit && latest.current.props.onSentenceEdit(edit) === "stale") {
        setStale(true);
        return false;
      }
      setStale(false);
      setEditing(null);
      return true;
    },
    [latest],
  );

  return (
    <RewriteWindow
      icon="document"
      title="Sentence Editor"
      meta={`${rows.length} sentences`}
      hint={`Double-click to edit · Press ${keyCap("escape")} to close`}
      onDismiss={props.onClose}
      onEscape={() => {
        if (!editing) props.onClose();
      }}
      dialogRef={dialog}
    >
      <div className={paired ? "sentence-cols sentence-cols--paired" : "sentence-cols"} role="row">
        <span>#</span>
        <span>Time</span>
        {paired ? (
          <>
            <span>Original</span>
            <span>Translation</span>
          </>
        ) : (
          <span>Sentence</span>
        )}
      </div>
      <div
        className={paired || hasTranslation ? "sentence-list sentence-list--paired" : "sentence-list"}
        ref={list}
        role="table"
        onScroll={onScroll}
      >
        {drawnRows(first, end, editing?.row, rows.length).map((i, k, drawn) => {
          const row = rows[i];
          const gapFrom = k === 0 ? 0 : drawn[k - 1] + 1;
          return (
            <Fragment key={i}>
              {offsets[i] > offsets[gapFrom] && (
                <div style={{ height: offsets[i] - offsets[gapFrom] }} aria-hidden="true" />
              )}
              <Row
                index={i}
                row={row}
                current={i === current}
                paired={paired}
                editing={editing && editing.row === i ? editing : null}
                stale={stale && editing?.row === i}
                onSeek={props.onSeek}
                onStartEdit={onStartEdit}
                onCommit={onCommit}
                onAbandon={onAbandon}
              />
            </Fragment>
          );
        })}
        <div
          style={{
            height: offsets[rows.length] - offsets[Math.max(end, Math.min(rows.length, (editing?.row ?? -1) + 1))],
          }}
          aria-hidden="true"
        />
      </div>
    </RewriteWindow>
  );
}

/** The rows drawn: those near the view and the one being edited (its box keeps its text while scrolled away). */
function drawnRows(first: number, end: number, editing: number | undefined, count: number): number[] {
  const editingRow = editing !== undefined && editing < count ? editing : undefined;
  const drawn: number[] = [];
  if (editingRow !== undefined && editingRow < first) drawn.push(editingRow);
  for (let i = first; i < end; i++) drawn.push(i);
  if (editingRow !== undefined && editingRow >= end) drawn.push(editingRow);
  return drawn;
}
