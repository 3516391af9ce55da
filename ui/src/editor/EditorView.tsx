// The editor route's view of one open project: the top bar over the start
// card or the editor grid (rail, left panel, preview, right panel) with the
// timeline below. `useOpenEditor` sets the open editor up; this view lays the
// panels out. Each panel has its connector, handed the editor, which reads its
// own slice of the state, so a change redraws only the panels that show it.
import { memo, useState } from "react";
import { shallowEqual } from "../lib/store";
import { allTemplates } from "../gallery/savedTemplates";
import { EditorRightPanel } from "./panels/EditorRightPanel";
import { CountRenders } from "./CountRenders";
import { startCardShown, type EditorState, type RailTab } from "./editorState";
import { ExportDialog } from "./exportDialog/ExportDialog";
import { RAIL_SECTIONS } from "./bars/EditorRail";
import { RailConnector } from "./bars/RailConnector";
import { TopBarConnector } from "./bars/TopBarConnector";
import { CommandPalette } from "./palette/CommandPalette";
import { ShortcutSheet } from "./palette/ShortcutSheet";
import { generatedCommands, orderActionRows, type PaletteCommand } from "./palette/paletteCommands";
import { AudioPanelConnector } from "./panels/AudioPanelConnector";
import { CaptionsPanelConnector } from "./panels/CaptionsPanelConnector";
import { MediaPanelConnector } from "./panels/MediaPanelConnector";
import { ScriptPanelConnector } from "./panels/ScriptPanelConnector";
import { CaptionEditorWindow, SentenceEditorWindow } from "./sentences/SentenceWindows";
import { StageConnector } from "./stage/StageConnector";
import { TimelineConnector } from "./timeline/TimelineConnector";
import type { Editor, EditorActionContext } from "./types";
import { useEditorState } from "./useEditorState";
import { useOpenEditor, type EditorViewProps } from "./useOpenEditor";
import "./EditorView.css";

export type { EditorViewProps } from "./useOpenEditor";

/** What the automation hooks are handed: the open editor itself. */
export type EditorHandle = Editor;

/** The palette's list, built from the editor as it is now: the registered actions and panels, then the generated groups. */
function paletteCommands(context: EditorActionContext): PaletteCommand[] {
  const { editor } = context;
  return [
    ...orderActionRows(editor.registry.rows(context)),
    ...generatedCommands({
      templates: allTemplates(),
      onStyleChange: editor.edits.onStyleChange,
    }),
  ];
}

/** The palette with its list made once, when it opens. */
function PaletteHost({ build, onClose }: { build: () => PaletteCommand[]; onClose: () => void }) {
  const [commands] = useState(build);
  return <CommandPalette commands={commands} onClose={onClose} />;
}

const LEFT_PANEL_IDS: Record<RailTab, string> = {
  media: "MediaPanel",
  text: "CaptionsPanel",
  audio: "AudioPanel",
  translate: "ScriptPanel",
};

const PANEL_TITLES: Record<RailTab, string> = Object.fromEntries(RAIL_SECTIONS.map((s) => [s.id, s.label])) as Record<
  RailTab,
  string
>;

/** The left panel of the open tab. */
function LeftPanel({
  tab,
  editor,
  fileOver,
  onOpenSettings,
}: {
  tab: RailTab;
  editor: Editor;
  fileOver: boolean;
  onOpenSettings: () => void;
}) {
  switch (tab) {
    case "media":
      return (
        <MediaPanelConnector editor={editor} variant="panel" fileOver={fileOver} onOpenSettings={onOpenSettings} />
      );
    case "text":
      return <CaptionsPanelConnector editor={editor} />;
    case "audio":
      return <AudioPanelConnector editor={editor} />;
    case "translate":
      return <ScriptPanelConnector editor={editor} />;
  }
}

// The right panel reads the editor itself: drawn again only when its props change.
const RightPanel = memo(EditorRightPanel);

const selectJob = (s: EditorState) => ({ job: s.job, progress: s.exportProgress });

/** The export dialog over the editor while a job is shown, with its progress. */
function ExportDialogHost({ editor }: { editor: Editor }) {
  const { job, progress } = useEditorState(editor, selectJob, shallowEqual);
  if (job === null) return null;
  const runner = editor.exportRunner;
  return (
    <ExportDialog
      job={job}
      progress={progress}
      onCancel={() => runner.cancel()}
      onRetry={() => void runner.retry()}
      onClose={() => runner.close()}
      onOpen={() => void runner.openResult()}
      onReveal={() => void runner.openResult(true)}
    />
  );
}

/** What the layout itself depends on; the panels read the rest. */
const selectLayout = (s: EditorState) => ({
  id: s.doc.id,
  railTab: s.railTab,
  startCard: startCardShown(s),
  overlays: s.overlays,
  exportShown: s.job !== null,
});

export function EditorView(props: EditorViewProps) {
  const { editor, context, topBarHost, fileOver } = useOpenEditor(props);
  const layout = useEditorState(editor, selectLayout, shallowEqual);
  const openSettings = context.openSettings;

  return (
    <div className="editor" data-project={layout.id}>
      <CountRenders id="TopBar">
        <TopBarConnector editor={editor} host={topBarHost} />
      </CountRenders>
      {layout.startCard ? (
        <div className="editor__start">
          <div className="start-card">
            <MediaPanelConnector editor={editor} variant="start" fileOver={fileOver} onOpenSettings={openSettings} />
          </div>
        </div>
      ) : (
        <div className="editor__main">
          <div className="editor__grid">
            <CountRenders id="Rail">
              <RailConnector editor={editor} />
            </CountRenders>
            <section className="editor__panel" data-panel={layout.railTab}>
              <div className="panel-head">
                <span className="panel-head__title">{PANEL_TITLES[layout.railTab]}</span>
              </div>
              <div className="panel-body">
                <CountRenders id={LEFT_PANEL_IDS[layout.railTab]}>
                  <LeftPanel tab={layout.railTab} editor={editor} fileOver={fileOver} onOpenSettings={openSettings} />
                </CountRenders>
              </div>
            </section>
            <div className="editor__stage">
              <CountRenders id="Stage">
                <StageConnector editor={editor} active={props.isActive} fileOver={fileOver} />
              </CountRenders>
            </div>
            <aside className="editor__right">
              <CountRenders id="RightPanel">
                <RightPanel editor={editor} />
              </CountRenders>
            </aside>
          </div>
          <div className="editor__timeline" data-part="timeline">
            <CountRenders id="Timeline">
              <TimelineConnector editor={editor} />
            </CountRenders>
          </div>
        </div>
      )}
      {layout.overlays.captionEditor && <CaptionEditorWindow editor={editor} />}
      {layout.overlays.sentenceEditor && <SentenceEditorWindow editor={editor} />}
      {layout.overlays.palette && (
        <PaletteHost build={() => paletteCommands(context)} onClose={() => editor.setOverlay("palette", false)} />
      )}
      {layout.overlays.shortcuts && <ShortcutSheet onClose={() => editor.setOverlay("shortcuts", false)} />}
      {layout.exportShown && <ExportDialogHost editor={editor} />}
    </div>
  );
}
