// The six setting-up steps of the batch page and the review. Each reads the
// batch's files and settings and changes them through the store.
import { useMemo, useState, type ReactNode } from "react";
import { ColorPicker } from "../controls/ColorPicker";
import { FieldRow, SliderRow, Stepper, Toggle } from "../controls/FormControls";
import { Icon } from "../controls/Icon";
import { SegmentedControl } from "../controls/SegmentedControl";
import { Spinner } from "../controls/Spinner";
import { exportFormats, exportResolutions, outputSize } from "../export/formats";
import { TemplateCard } from "../gallery/TemplateCard";
import { favouritesFirst } from "../gallery/savedTemplates";
import { useFavourites } from "../gallery/useFavourites";
import { totalLength } from "../model/cuts";
import { AUDIO_FRAMES, MEDIA_TYPE_LABELS, REFRAME_ASPECTS } from "../model/media";
import { HUM_OPTIONS, STRENGTH_OPTIONS, type AudioSettings } from "../model/sound";
import { parseVocabulary } from "../model/vocabulary";
import { languageOptions } from "../settings/languages";
import type { CaptionPosition, CaptionStyle } from "../style/captionStyle";
import { SUBTITLE_FORMATS } from "../subtitles/writers";
import type { CaptionTemplate } from "../templates/builtIn";
import { BatchPlayer } from "./BatchPlayer";
import { batchStyle, batchVideoInfo, engineKeyMissing, transcriptKey, type BatchEngine, type BatchSettings, type SubtitleValue } from "./batchSettings";
import { STAGE_LABELS, isRunnable, isUsable, type BatchFile, type BatchStore, type PreviewState } from "./batchStore";
import { countOf, engineLine, formatMegabytes, listedNames, previewedNote, reviewBlocks } from "./batchText";
import { batchBleeps, batchOutputPath } from "./outputs";
import { fileNameOf } from "../lib/paths";
import { durationClock } from "../lib/clock";

const KEY_WARNING = " This engine needs an API key. Add it in Settings, or switch to local Whisper.";

export function StepHeading({ title, text }: { title: string; text: string }) {
  return (
    <div className="bstep__heading">
      <h2>{title}</h2>
      <p>{text}</p>
    </div>
  );
}

export function StepCard({ title, meta, control, children }: { title: string; meta?: ReactNode; control?: ReactNode; children?: ReactNode }) {
  return (
    <section className="bcard" data-card={title}>
      <header className="bcard__head">
        <span className="bcard__title">{title}</span>
        {meta !== undefined && meta !== null && meta !== "" && <span className="bcard__meta">{meta}</span>}
        {control && <span className="bcard__control">{control}</span>}
      </header>
      <div className="bcard__body">{children}</div>
    </section>
  );
}

function ToggleRow({ label, hint, checked, onChange }: { label: string; hint: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <FieldRow label={label} hint={hint} inline>
      <Toggle checked={checked} onChange={onChange} label={label} />
    </FieldRow>
  );
}

interface StepProps {
  store: BatchStore;
  files: readonly BatchFile[];
  settings: BatchSettings;
}

// ---------------------------------------------------------------- files

export function FilesStep({ store, files, dragging }: StepProps & { dragging: boolean }) {
  const silent = files.filter((f) => isUsable(f) && f.info!.has_audio === false).length;
  const unreadable = files.filter((f) => f.status === "unreadable").length;
  return (
    <div className="bstep" data-step="files">
      <StepHeading title="Choose the files" text="Each file becomes its own project and its own export. Videos and audio files can be mixed." />
      <button type="button" className={dragging ? "bdrop bdrop--over" : "bdrop"} onClick={() => void store.browse()}>
        <span className="bdrop__icon">
          <Icon name="plus" size={20} />
        </span>
        <span className="bdrop__title">{dragging ? "Drop to add" : "Add files"}</span>
        <span className="bdrop__hint">Click to choose, or drag files here · {MEDIA_TYPE_LABELS.join(", ")}</span>
      </button>
      {files.length > 0 && (
        <div className="bfiles">
          <div className="bfiles__head">
            <span>{countOf(files.length, "file", "files")}</span>
            <button type="button" className="link-btn" onClick={store.removeAll}>
              Remove all
            </button>
          </div>
          {files.map((f) => (
            <div className="bfile" key={f.id} data-file={f.name}>
              <Icon name={f.info?.audio_only ? "music" : "film"} size={16} />
              <div className="bfile__text">
                <span className="bfile__name" title={f.path}>
                  {f.name}
                </span>
                <span className={f.status === "unreadable" ? "bfile__line bfile__line--bad" : "bfile__line"}>{fileLine(f)}</span>
              </div>
              <button type="button" className="icon-btn icon-btn--sm" title="Remove" aria-label={`Remove ${f.name}`} onClick={() => store.removeFile(f.id)}>
                <Icon name="close" size={13} />
              </button>
            </div>
          ))}
        </div>
      )}
      {(silent > 0 || unreadable > 0) && (
        <div className="bwarn" role="note">
          <Icon name="alert" size={14} />
          <span>
            {silent > 0 && `${silent} without sound will be skipped. `}
            {unreadable > 0 && `${unreadable} could not be read.`}
          </span>
        </div>
      )}
    </div>
  );
}

function fileLine(f: BatchFile): string {
  if (f.status === "reading") return "Reading…";
  if (f.status === "unreadable" || !f.info) return f.error ?? "Cannot be read";
  const i = f.info;
  const shape = i.audio_only ? "Audio" : `${i.width}×${i.height}`;
  return `${durationClock(i.duration)} · ${shape} · ${formatMegabytes(i.file_size_mb)}${i.has_audio === false ? " · No sound: it will be skipped" : ""}`;
}

// ---------------------------------------------------------------- transcription

export function TranscriptionStep({ store, settings, engine, onOpenSettings }: StepProps & { engine: BatchEngine; onOpenSettings: () => void }) {
  const set = store.updateSettings;
  const terms = parseVocabulary(settings.vocabulary).length;
  return (
    <div className="bstep" data-step="transcribe">
      <StepHeading title="Transcription" text="How the speech is turned into timed words, for every file in the batch." />
      <StepCard
        title="Engine"
        meta="Set in Settings, for every transcription"
        control={
          <button type="button" className="btn btn--sm btn--outline" onClick={onOpenSettings}>
            Change
          </button>
        }
      >
        <div className="bengine">{engineLine(engine)}</div>
        {engineKeyMissing(engine) && (
          <div className="bwarn">
            <Icon name="alert" size={14} />
            <span>{KEY_WARNING}</span>
          </div>
        )}
      </StepCard>
      <StepCard title="Language">
        <FieldRow label="Spoken language" hint="Auto detects it per file; choosing it is faster and more reliable">
          <select className="input" aria-label="Spoken language" value={settings.language} onChange={(e) => set({ language: e.currentTarget.value })}>
            {languageOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </FieldRow>
        {engine.source === "whisper" && (
          <ToggleRow label="Translate to English" hint="Captions in English, whatever is spoken" checked={settings.translate} onChange={(translate) => set({ translate })} />
        )}
      </StepCard>
      <StepCard title="Accuracy">
        <FieldRow
          label="Names and terms"
          hint={`Spellings to get right, one per line${terms > 0 ? ` · ${countOf(terms, "term", "terms")}. Filled from Settings.` : ""}`}
        >
          <textarea
            className="input btextarea"
            rows={4}
            spellCheck={false}
            aria-label="Names and terms"
            value={settings.vocabulary}
            onChange={(e) => set({ vocabulary: e.currentTarget.value })}
          />
        </FieldRow>
        <ToggleRow
          label="Keep filler words"
          hint="Keep um and uh in the transcript (on anyway when they are cut)"
          checked={settings.keepFillers}
          onChange={(keepFillers) => set({ keepFillers })}
        />
        <ToggleRow
          label="Clean before transcribing"
          hint="Remove background noise first; helps on noisy recordings"
          checked={settings.cleanTranscribe}
          onChange={(cleanTranscribe) => set({ cleanTranscribe })}
        />
      </StepCard>
    </div>
  );
}

// ---------------------------------------------------------------- captions

function categoriesOf(templates: readonly CaptionTemplate[]): string[] {
  return ["All", ...new Set(templates.map((t) => t.category))];
}

export function CaptionsStep({ store, settings }: StepProps) {
  const set = store.updateSettings;
  const templates = store.templates;
  const [favourites, toggleFavourite] = useFavourites();
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState("All");
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    const list = templates.filter(
      (t) => (category === "All" || t.category === category) && (q === "" || t.name.toLowerCase().includes(q) || t.description.toLowerCase().includes(q)),
    );
    return favouritesFirst(list, favourites);
  }, [templates, search, category, favourites]);
  const chosen = settings.template === null ? undefined : templates.find((t) => t.name === settings.template);
  const positions: { value: "template" | CaptionPosition; label: string }[] = [
    { value: "template", label: "Template" },
    { value: "top", label: "Top" },
    { value: "center", label: "Middle" },
    { value: "bottom", label: "Bottom" },
  ];
  return (
    <div className="bstep" data-step="captions">
      <StepHeading title="Captions" text="The look every export gets. You can still change any one project in the editor afterwards." />
      <StepCard
        title="Template"
        meta={chosen ? chosen.name : "Default look"}
        control={
          settings.template !== null && (
            <button type="button" className="btn btn--sm btn--ghost" onClick={() => set({ template: null })}>
              Use default
            </button>
          )
        }
      >
        <input className="input" type="search" placeholder="Search templates" aria-label="Search templates" value={search} onChange={(e) => setSearch(e.currentTarget.value)} />
        <div className="bchips">
          {categoriesOf(templates).map((c) => (
            <button key={c} type="button" className={c === category ? "chip bchip bchip--on" : "chip chip--quiet bchip"} onClick={() => setCategory(c)}>
              {c}
            </button>
          ))}
        </div>
        <div className="btemplates">
          {shown.map((t) => (
            <TemplateCard
              key={t.name}
              template={t}
              applied={t.name === settings.template}
              favourite={favourites.includes(t.name)}
              onApply={(x) => set({ template: x.name })}
              onToggleFavourite={toggleFavourite}
            />
          ))}
        </div>
      </StepCard>
      <StepCard title="Lines">
        <ToggleRow
          label="Template's words per line"
          hint={settings.wordsPerCaption !== null ? "Off: your own count below" : "Each template sets its own"}
          checked={settings.wordsPerCaption === null}
          onChange={(on) => set({ wordsPerCaption: on ? null : 4 })}
        />
        {settings.wordsPerCaption !== null && (
          <FieldRow label="Words per line" inline>
            <Stepper value={settings.wordsPerCaption} min={1} max={12} onChange={(wordsPerCaption) => set({ wordsPerCaption })} />
          </FieldRow>
        )}
        <FieldRow label="Position" hint="Template keeps the template's own place">
          <SegmentedControl
            stretch
            value={settings.position ?? "template"}
            options={positions}
            onChange={(v) => set({ position: v === "template" ? null : v })}
          />
        </FieldRow>
      </StepCard>
      <StepCard title="Clean-ups" meta="Applied where captions are shown; the transcript is untouched">
        <ToggleRow label="Hide punctuation" hint="Drops . , ! ? and quotes" checked={settings.hidePunctuation} onChange={(hidePunctuation) => set({ hidePunctuation })} />
        <ToggleRow label="Hide emojis" hint="The words without any emojis" checked={settings.hideEmojis} onChange={(hideEmojis) => set({ hideEmojis })} />
        <ToggleRow label="Mask swear words" hint="Shows f**k (English)" checked={settings.maskProfanity} onChange={(maskProfanity) => set({ maskProfanity })} />
        <ToggleRow label="Add emojis" hint="After keywords: money 💰, fire 🔥" checked={settings.addEmojis} onChange={(addEmojis) => set({ addEmojis })} />
        <ToggleRow label="Close gaps" hint="Holds a caption until the next, across pauses up to 2 s" checked={settings.closeGaps} onChange={(closeGaps) => set({ closeGaps })} />
      </StepCard>
    </div>
  );
}

// ---------------------------------------------------------------- sound and frame

export function SoundFrameStep({ store, files, settings }: StepProps) {
  const set = store.updateSettings;
  const setCleanup = (patch: Partial<AudioSettings>) => set({ cleanup: { ...settings.cleanup, ...patch } });
  const usable = files.filter(isUsable);
  const audio = usable.filter((f) => f.info!.audio_only).length;
  const videos = usable.length - audio;
  const c = settings.cleanup;
  const strength = STRENGTH_OPTIONS.find((o) => o.value === c.strength);
  return (
    <div className="bstep" data-step="audio">
      <StepHeading title="Sound & frame" text="Cleanup, jump cuts and the shape of the video." />
      <StepCard title="Frame" meta={`${countOf(videos, "video", "videos")}${audio > 0 ? `, ${audio} audio` : ""}`}>
        <FieldRow label="Reframe videos" hint="Crops each video to this shape, centred; Source keeps it as it is">
          <SegmentedControl
            stretch
            value={settings.reframe}
            options={[{ value: "source", label: "Source" }, ...REFRAME_ASPECTS.map((a) => ({ value: a.label, label: a.label }))]}
            onChange={(reframe) => set({ reframe })}
          />
        </FieldRow>
        {audio > 0 && (
          <>
            <FieldRow label="Audio files: frame" hint="The shape captions are drawn on for sound with no picture">
              <SegmentedControl
                stretch
                value={settings.audioFrame}
                options={AUDIO_FRAMES.map((f) => ({ value: f.label, label: f.label }))}
                onChange={(audioFrame) => set({ audioFrame })}
              />
            </FieldRow>
            <ColorPicker
              id="batch-audio-bg"
              label="Audio files: background"
              value={settings.audioBackground}
              onChange={(audioBackground) => set({ audioBackground })}
            />
          </>
        )}
      </StepCard>
      <StepCard title="Sound cleanup" meta="Runs once per file, before the export">
        <ToggleRow label="Enhance voice" hint="AI removes background noise (DeepFilterNet 3, on this computer)" checked={c.enhance} onChange={(enhance) => setCleanup({ enhance })} />
        {c.enhance && (
          <FieldRow label="Strength" hint={strength?.hint}>
            <SegmentedControl stretch value={c.strength} options={STRENGTH_OPTIONS} onChange={(s) => setCleanup({ strength: s })} />
          </FieldRow>
        )}
        <FieldRow label="Remove hum">
          <SegmentedControl stretch value={c.hum} options={HUM_OPTIONS} onChange={(hum) => setCleanup({ hum })} />
        </FieldRow>
        <ToggleRow label="Voice boost" hint="Low cut, presence, gentle compression, de-essing" checked={c.boost} onChange={(boost) => setCleanup({ boost })} />
        <ToggleRow label="Loudness" hint="−14 LUFS, peaks under −1 dB" checked={c.loudness} onChange={(loudness) => setCleanup({ loudness })} />
        <ToggleRow label="Bleep swear words" hint="A tone over them in the export (English)" checked={c.bleep} onChange={(bleep) => setCleanup({ bleep })} />
      </StepCard>
      <StepCard title="Jump cuts">
        <ToggleRow label="Cut pauses" hint="Removes the silence between sentences" checked={settings.cutPauses} onChange={(cutPauses) => set({ cutPauses })} />
        {settings.cutPauses && (
          <>
            <FieldRow label="Shortest pause" hint="Pauses shorter than this stay">
              <SliderRow
                value={settings.silence.minPause}
                min={0.3}
                max={2}
                step={0.1}
                display={`${settings.silence.minPause.toFixed(1)} s`}
                onChange={(minPause) => set({ silence: { ...settings.silence, minPause } })}
              />
            </FieldRow>
            <FieldRow label="Keep around speech" hint="So words do not start or end clipped">
              <SliderRow
                value={settings.silence.padding}
                min={0}
                max={0.3}
                step={0.02}
                display={`${settings.silence.padding.toFixed(2)} s`}
                onChange={(padding) => set({ silence: { ...settings.silence, padding } })}
              />
            </FieldRow>
          </>
        )}
        <ToggleRow label="Cut filler words" hint="Removes um, uh and erm, word and sound" checked={settings.cutFillers} onChange={(cutFillers) => set({ cutFillers })} />
      </StepCard>
    </div>
  );
}

// ---------------------------------------------------------------- output

export function OutputStep({ store, files, settings, onChooseFolder }: StepProps & { onChooseFolder: () => void }) {
  const set = store.updateSettings;
  const usable = files.filter(isUsable);
  const first = usable[0];
  const resolution = exportResolutions.find((r) => r.value === settings.quality) ?? exportResolutions[0];
  const size = first ? outputSize(batchVideoInfo(first.info!, settings), settings.quality) : null;
  const names = listedNames(usable.map((f) => batchOutputPath(f.path, settings)));
  const toggleSubtitle = (value: SubtitleValue) =>
    set({ subtitles: settings.subtitles.includes(value) ? settings.subtitles.filter((v) => v !== value) : [...settings.subtitles, value] });
  return (
    <div className="bstep" data-step="output">
      <StepHeading title="Output" text="What each export is and where it goes. Every file is also saved as a project you can open and fine-tune." />
      <StepCard title="Format">
        <div className="boptions">
          {exportFormats.map((f) => (
            <button
              key={f.value}
              type="button"
              className={f.value === settings.format ? "boption boption--on" : "boption"}
              aria-pressed={f.value === settings.format}
              onClick={() => set({ format: f.value })}
            >
              <span className="boption__label">{f.label}</span>
              <span className="boption__note">{f.note}</span>
            </button>
          ))}
        </div>
      </StepCard>
      <StepCard title="Resolution" meta={first && size ? `${first.name}: ${size.width}×${size.height}` : undefined}>
        <SegmentedControl stretch value={settings.quality} options={exportResolutions.map((r) => ({ value: r.value, label: r.label }))} onChange={(quality) => set({ quality })} />
        <div className="note">
          <Icon name="info" size={13} />
          <span>{resolution.note}</span>
        </div>
      </StepCard>
      <StepCard title="Where">
        <SegmentedControl
          stretch
          value={settings.folder === null ? "beside" : "folder"}
          options={[
            { value: "beside", label: "Beside each file" },
            { value: "folder", label: "One folder" },
          ]}
          onChange={(v) => (v === "beside" ? set({ folder: null }) : onChooseFolder())}
        />
        {settings.folder !== null && (
          <div className="path-line bfolder">
            <Icon name="folder" size={14} />
            <span title={settings.folder}>{settings.folder}</span>
            <button type="button" className="link-btn" onClick={onChooseFolder}>
              Change
            </button>
          </div>
        )}
        {usable.length > 0 && (
          <div className="bnames">
            <span className="field__label">Files it will write</span>
            {names.names.map((p) => (
              <span className="bnames__name" key={p} title={p}>
                {fileNameOf(p)}
              </span>
            ))}
            {names.more && <span className="bnames__more">{names.more}</span>}
            <span className="note">A file that exists already is never replaced: a number is added.</span>
          </div>
        )}
      </StepCard>
      <StepCard title="Subtitle files" meta="Saved next to each export">
        <div className="boptions">
          {SUBTITLE_FORMATS.map((f) => {
            const on = settings.subtitles.includes(f.value);
            return (
              <button key={f.value} type="button" className={on ? "boption boption--on" : "boption"} aria-pressed={on} onClick={() => toggleSubtitle(f.value)}>
                <span className="boption__label">
                  {f.label} <span className="boption__ext">.{f.extension}</span>
                </span>
                <span className="boption__note">{f.note}</span>
              </button>
            );
          })}
        </div>
      </StepCard>
    </div>
  );
}

// ---------------------------------------------------------------- preview

export function PreviewStep({ store, files, settings, engine, preview, active }: StepProps & { engine: BatchEngine; preview: PreviewState; active: boolean }) {
  const runnable = files.filter(isRunnable);
  const [picked, setPicked] = useState<string | null>(null);
  const [favourites, toggleFavourite] = useFavourites();
  const [showCaptions, setShowCaptions] = useState(true);
  const fallback = (runnable.find((f) => f.transcript) ?? runnable[0])?.id ?? null;
  const chosenId = picked !== null && runnable.some((f) => f.id === picked) ? picked : fallback;
  const file = runnable.find((f) => f.id === chosenId);
  const style = useMemo(() => batchStyle(settings, store.templates), [settings, store.templates]);
  const sideTemplates = useMemo(() => {
    const chosen = store.templates.find((t) => t.name === settings.template);
    const rest = favouritesFirst(store.templates.filter((t) => t !== chosen), favourites).slice(0, 23);
    return chosen ? [chosen, ...rest] : rest;
  }, [store.templates, settings.template, favourites]);

  if (!file) {
    return (
      <div className="bstep" data-step="preview">
        <StepHeading title="Preview" text="Proof one file before running the batch." />
        <div className="note">
          <Icon name="info" size={13} />
          <span> Add a file with sound first.</span>
        </div>
      </div>
    );
  }
  const info = batchVideoInfo(file.info!, settings);
  const missing = engineKeyMissing(engine);
  const running = preview.running;
  const runningHere = running && preview.fileId === file.id;
  const transcript = file.transcript;
  const stale = transcript !== null && transcript.key !== transcriptKey(settings, engine) && !running;
  const bleeps = transcript ? batchBleeps(transcript.words, info, settings) : [];
  const stageText = preview.stage ? `${STAGE_LABELS[preview.stage]}…` : "Starting…";
  const facts = transcript
    ? [
        `${transcript.words.length} words`,
        transcript.cuts.length > 0 && ` · ${transcript.cuts.length} cuts, −${totalLength(transcript.cuts).toFixed(1)} s`,
        transcript.audioFile && " · cleaned sound",
        bleeps.length > 0 && ` · ${bleeps.length} bleeped`,
        " · reused when the batch runs",
      ]
        .filter(Boolean)
        .join("")
    : "";
  return (
    <div className="bstep bstep--wide" data-step="preview">
      <StepHeading
        title="Preview one file"
        text="Transcribed and styled with these settings, exactly as the batch will export it. Change the template here and see it straight away."
      />
      <div className="bpreview">
        <div className="bpreview__main">
          <div className="bpreview__bar">
            <select className="input" aria-label="File to preview" value={file.id} disabled={running} onChange={(e) => setPicked(e.currentTarget.value)}>
              {runnable.map((f) => (
                <option key={f.id} value={f.id}>
                  {f.name}
                </option>
              ))}
            </select>
            <button type="button" className="btn btn--accent" disabled={running || missing} onClick={() => void store.runPreview(file.id)}>
              {runningHere ? (
                <>
                  <Spinner size="xs" /> {stageText}
                </>
              ) : transcript ? (
                "Run again"
              ) : (
                "Run preview"
              )}
            </button>
          </div>
          {missing && <div className="bwarn"> The transcription engine needs an API key (Settings).</div>}
          {preview.error && preview.fileId === file.id && !running && <div className="bwarn bwarn--bad">{preview.error}</div>}
          {stale && (
            <div className="bwarn">
              <Icon name="alert" size={14} />
              <span> Transcription, sound or cut settings changed since this preview. Run it again to see them; the batch will redo this file.</span>
            </div>
          )}
          <div className="bpreview__player">
            {transcript ? (
              <BatchPlayer
                videoInfo={info}
                words={transcript.words}
                style={style as CaptionStyle}
                showCaptions={showCaptions}
                onShowCaptionsChange={setShowCaptions}
                cuts={transcript.cuts}
                enhancedAudio={transcript.audioFile}
                bleeps={bleeps}
                active={active}
              />
            ) : (
              <div className="empty bpreview__empty">
                <span className="empty__icon">
                  <Icon name="film" size={18} />
                </span>
                <span className="empty__text">{runningHere ? stageText : "Run the preview to transcribe this file and play it with its captions."}</span>
              </div>
            )}
          </div>
          {transcript && <div className="bpreview__facts">{facts}</div>}
        </div>
        <aside className="bpreview__side">
          <span className="bcard__title">Template</span>
          <div className="bpreview__templates">
            {sideTemplates.map((t) => (
              <TemplateCard
                key={t.name}
                template={t}
                applied={t.name === settings.template}
                favourite={favourites.includes(t.name)}
                onApply={(x) => store.updateSettings({ template: x.name })}
                onToggleFavourite={toggleFavourite}
              />
            ))}
          </div>
          <span className="note"> Favourites come first. Every template is in the Captions step.</span>
        </aside>
      </div>
    </div>
  );
}

// ---------------------------------------------------------------- review

export function ReviewStep({ store, files, settings, engine }: StepProps & { engine: BatchEngine }) {
  const blocks = reviewBlocks(files, settings, engine, store.templates);
  return (
    <div className="bstep" data-step="review">
      <StepHeading
        title="Review and start"
        text="One file at a time: clean, transcribe, cut, save the project, export. You can cancel at any point; finished files stay."
      />
      <div className="breview">
        {blocks.map((b) => (
          <section className="breview__block" key={b.title} data-block={b.title}>
            <header className="bcard__head">
              <span className="bcard__title">{b.title}</span>
              <button type="button" className="link-btn bcard__control" onClick={() => store.setStep(b.step)}>
                Edit
              </button>
            </header>
            <dl>
              {b.rows.map((r) => (
                <div className="breview__row" key={r.term}>
                  <dt>{r.term}</dt>
                  <dd>{r.value}</dd>
                </div>
              ))}
            </dl>
          </section>
        ))}
      </div>
      <div className="note breview__note">
        <Icon name="info" size={13} />
        <span>{previewedNote(files, transcriptKey(settings, engine))}</span>
      </div>
    </div>
  );
}
