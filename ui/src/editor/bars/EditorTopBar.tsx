// The editor's top bar: back, the project name with its save line, undo and
// redo, the four steps, search, the menu and the export button with its sheet.
import { useEffect, useRef, useState } from "react";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { Popover } from "../../controls/Popover";
import { Spinner } from "../../controls/Spinner";
import { keyCap } from "../../shell/shortcuts";
import type { SaveState } from "../editorState";
import { ExportSheet, type ExportChoices, type SheetTab } from "./ExportSheet";
import "./EditorTopBar.css";
import { EditorSteps, currentStep, saveStatusText, type StepId } from "./steps";

export interface EditorTopBarProps extends ExportChoices {
  projectName: string;
  onRename: (name: string) => void;
  saveState: SaveState;
  savedAt: number | null;
  status: string;
  isBusy: boolean;
  hasMedia: boolean;
  wordCount: number;
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  onStepClick: (step: StepId) => void;
  isExporting: boolean;
  exportProgress: number;
  canExportSubtitles: boolean;
  theme: "light" | "dark";
  onToggleTheme: () => void;
  onBackToProjects: () => void;
  onOpenSettings: () => void;
  onOpenPalette: () => void;
  onOpenShortcuts: () => void;
}

function NameField({ projectName, onRename }: Pick<EditorTopBarProps, "projectName" | "onRename">) {
  const [text, setText] = useState(projectName);
  const cancelled = useRef(false);
  useEffect(() => setText(projectName), [projectName]);
  const commit = () => {
    if (cancelled.current) {
      cancelled.current = false;
      setText(projectName);
      return;
    }
    const trimmed = text.trim();
    if (trimmed === "" || trimmed === projectName) {
      setText(projectName);
      return;
    }
    onRename(trimmed);
  };
  return (
    <input
      className="topbar__name"
      aria-label="Project name"
      title="Rename this project"
      spellCheck={false}
      value={text}
      onChange={(e) => setText(e.currentTarget.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
        else if (e.key === "Escape") {
          cancelled.current = true;
          e.currentTarget.blur();
        }
      }}
    />
  );
}

function Steps(props: EditorTopBarProps & { onOpenSheet: () => void }) {
  const { hasMedia, wordCount, isExporting, isBusy, status, encoder, canExport, canExportSubtitles } = props;
  const current = currentStep(hasMedia, wordCount, isExporting);
  const currentIndex = EditorSteps.findIndex((s) => s.id === current);
  return (
    <nav className="steps" aria-label="Steps">
      {EditorSteps.map((step, i) => {
        const done = i < currentIndex;
        const isCurrent = i === currentIndex;
        const busyHere = isCurrent && isBusy;
        const disabled = step.id === "export" && ((!canExport && !canExportSubtitles) || isExporting);
        const classes = ["step"];
        if (done) classes.push("step--done");
        if (isCurrent) classes.push("step--current");
        if (!isCurrent) classes.push("step--quiet");
        return (
          <div className="steps__item" key={step.id}>
            {i > 0 && <span className={i <= currentIndex ? "steps__line steps__line--done" : "steps__line"} />}
            <button
              type="button"
              className={classes.join(" ")}
              data-step={step.id}
              aria-current={isCurrent ? "step" : undefined}
              title={busyHere ? `${status} · Encoder: ${encoder}` : step.hint}
              disabled={disabled}
              onClick={() => (step.id === "export" ? props.onOpenSheet() : props.onStepClick(step.id))}
            >
              <span className="step__dot">
                {busyHere ? <Spinner size="xs" /> : done ? <Icon name="check" size={11} strokeWidth={2.6} /> : i + 1}
              </span>
              <span className="step__label">{busyHere ? status : step.label}</span>
            </button>
          </div>
        );
      })}
    </nav>
  );
}

export function EditorTopBar(props: EditorTopBarProps) {
  const { isBusy, saveState, savedAt, wordCount, canExport, canExportSubtitles, isExporting, exportProgress } = props;
  const [menuOpen, setMenuOpen] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [sheetTab, setSheetTab] = useState<SheetTab>("video");
  const canAny = canExport || canExportSubtitles;
  const exportDisabled = !canAny || isExporting;

  // The sheet shows the tab last chosen; without a video to export, the Subtitles tab.
  const openSheet = () => setSheetOpen(true);
  const toggleSheet = () => (sheetOpen ? setSheetOpen(false) : openSheet());
  const menuItem = (run: () => void) => () => {
    setMenuOpen(false);
    run();
  };

  return (
    <header className="topbar">
      <div className="topbar__left">
        <IconButton
          icon="back"
          size={18}
          title={isBusy ? "Finishing the current job first" : "Back to all projects"}
          aria-label="Back"
          onClick={props.onBackToProjects}
        />
        <div className="topbar__title">
          <NameField projectName={props.projectName} onRename={props.onRename} />
          <span className={`topbar__save topbar__save--${saveState}`} data-save-state={saveState}>
            {saveStatusText(saveState, savedAt)}
            {wordCount > 0 && ` · ${wordCount.toLocaleString()} words`}
          </span>
        </div>
        <div className="topbar__history">
          <IconButton
            icon="undo"
            title={`Undo (${keyCap("undo")})`}
            aria-label="Undo"
            disabled={!props.canUndo}
            onClick={props.onUndo}
          />
          <IconButton
            icon="redo"
            title={`Redo (${keyCap("redo")})`}
            aria-label="Redo"
            disabled={!props.canRedo}
            onClick={props.onRedo}
          />
        </div>
      </div>

      <Steps {...props} onOpenSheet={openSheet} />

      <div className="topbar__right">
        <button
          type="button"
          className="btn btn--soft topbar__search"
          title={`Search actions, templates and animations (${keyCap("palette")})`}
          onClick={props.onOpenPalette}
        >
          <Icon name="search" size={14} />
          <span className="topbar__search-text">Search</span>
          {/* The button's cap spaces the chord out: "Ctrl K". */}
          <kbd className="topbar__search-text">{keyCap("palette").replace("+", " ")}</kbd>
        </button>
        <div className="topbar__menu-wrap">
          <IconButton
            icon="more"
            size={18}
            aria-label="More"
            title="More"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen((o) => !o)}
          />
          {menuOpen && (
            <Popover
              className="menu topbar__menu"
              catcherClassName="click-catcher"
              role="menu"
              label="More"
              onClose={() => setMenuOpen(false)}
            >
              <button type="button" role="menuitem" className="menu__item" onClick={menuItem(props.onOpenSettings)}>
                <Icon name="settings" size={14} /> Settings
              </button>
              <button type="button" role="menuitem" className="menu__item" onClick={menuItem(props.onToggleTheme)}>
                <Icon name={props.theme === "dark" ? "sun" : "moon"} size={14} />{" "}
                {props.theme === "dark" ? "Light theme" : "Dark theme"}
              </button>
              <button type="button" role="menuitem" className="menu__item" onClick={menuItem(props.onOpenShortcuts)}>
                <Icon name="info" size={14} /> Keyboard shortcuts <kbd className="menu__key">{keyCap("shortcuts")}</kbd>
              </button>
            </Popover>
          )}
        </div>
        <div className="topbar__export-wrap">
          <button
            type="button"
            className="btn btn--accent topbar__export"
            title={
              canAny
                ? `Export the video or save subtitles (${keyCap("export")} exports the video)`
                : "Transcribe first to export"
            }
            disabled={exportDisabled}
            aria-expanded={sheetOpen}
            onClick={toggleSheet}
          >
            {isExporting ? (
              <>
                <span className="btn__progress" style={{ width: `${exportProgress}%` }} />
                <span>{exportProgress}%</span>
              </>
            ) : (
              <>
                <span>Export</span>
                <Icon name={sheetOpen ? "chevron-up" : "chevron-down"} size={14} />
              </>
            )}
          </button>
          {sheetOpen && (
            <ExportSheet
              tab={sheetTab}
              onTabChange={setSheetTab}
              onClose={() => setSheetOpen(false)}
              canExport={canExport}
              encoder={props.encoder}
              videoInfo={props.videoInfo}
              exportQuality={props.exportQuality}
              onExportQualityChange={props.onExportQualityChange}
              exportFormat={props.exportFormat}
              onExportFormatChange={props.onExportFormatChange}
              onExport={props.onExport}
              onExportSubtitles={props.onExportSubtitles}
            />
          )}
        </div>
      </div>
    </header>
  );
}
