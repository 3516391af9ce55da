// The editor's registered actions (id, label, bindings, enabled, run) that the
// palette, the shortcuts and the menus list and run: the editor's own here
// (loading, transcribing, saving, settings, the theme, the tabs), the edit,
// playback, navigation, export and overlay actions in edits/editActions.ts.
// Each runs a method of the editor it is handed.
import { ActionRegistry } from "../lib/actions";
import { activeWordsOf, type RailTab } from "./editorState";
import { editActions } from "./edits/editActions";
import { EDITOR_KEYS } from "../shell/shortcuts";
import type { EditorAction, EditorActionContext } from "./types";

export type { EditorAction, EditorActionContext } from "./types";

const TAB_ACTIONS: readonly { tab: RailTab; label: string; hint: string }[] = [
  { tab: "media", label: "Media", hint: "File, frame, transcription" },
  { tab: "text", label: "Captions", hint: "Transcript, clean-up, delay" },
  { tab: "audio", label: "Audio", hint: "Enhance voice, cut pauses and filler words, bleep" },
  { tab: "translate", label: "Translate", hint: "Translate or convert the script" },
];

/** The actions the editor itself provides: loading, transcribing, saving, settings and the tabs. */
export function editorOwnActions(): EditorAction[] {
  const state = (ctx: EditorActionContext) => ctx.editor.store.state;
  return [
    {
      id: "load",
      group: "Actions",
      label: (ctx) => (state(ctx).doc.videoInfo ? "Replace the media file…" : "Add a video or audio file…"),
      hint: "Media",
      run: (ctx) => void ctx.editor.browse(),
    },
    {
      id: "transcribe",
      group: "Actions",
      label: (ctx) => (activeWordsOf(state(ctx).doc).length > 0 ? "Transcribe again" : "Transcribe"),
      hint: "Media",
      enabled: (ctx) => Boolean(state(ctx).doc.videoPath) && !state(ctx).isTranscribing,
      run: (ctx) => void ctx.editor.transcribe(),
    },
    {
      id: "save",
      group: "Actions",
      label: "Save the project now",
      bindings: EDITOR_KEYS.save,
      run: (ctx) => void ctx.editor.saveNow(),
    },
    {
      id: "settings",
      group: "Actions",
      label: "Open Settings",
      hint: "Engines, models, API keys",
      run: (ctx) => ctx.openSettings(),
    },
    {
      id: "theme",
      group: "Actions",
      label: (ctx) => (ctx.theme?.() === "dark" ? "Switch to the light theme" : "Switch to the dark theme"),
      run: (ctx) => ctx.toggleTheme?.(),
    },
    ...TAB_ACTIONS.map(({ tab, label, hint }): EditorAction => ({
      id: `tab-${tab}`,
      group: "Panels",
      label,
      hint,
      enabled: tab === "translate" ? (ctx) => state(ctx).doc.words.length > 0 : undefined,
      run: (ctx) => ctx.editor.setRailTab(tab),
    })),
  ];
}

/** The editor's registry with every action registered: its own, then the edit, playback and export actions. */
export function editorActionRegistry(): ActionRegistry<EditorActionContext> {
  const registry = new ActionRegistry<EditorActionContext>();
  registry.register(...editorOwnActions(), ...editActions());
  return registry;
}
