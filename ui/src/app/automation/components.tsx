// The components the test page can mount: one line each, taking the props the
// test gave and the host that records callbacks. A screen adds its entry here.
import type { ReactNode } from "react";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { ColorPicker } from "../../controls/ColorPicker";
import { Spinner } from "../../controls/Spinner";
import { RightPanelHost } from "./RightPanelHost";
import { PreviewStage, type PreviewStageProps } from "../../editor/stage/PreviewStage";
import { Timeline, type TimelineProps } from "../../editor/timeline/Timeline";
import { defaultCaptionStyle } from "../../style/captionStyle";
import { bridgeCall } from "../../shell/bridgeCall";
import type { TestHost } from "./host";
import { CaptionsPanel, type CaptionsPanelProps } from "../../editor/panels/CaptionsPanel";
import type { Word } from "../../model/word";

/** `count` captions of three words each, half a second a word. */
function sampleWords(count: number): Word[] {
  const texts = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"];
  return Array.from({ length: count * 3 }, (_, i) => ({
    text: texts[i % texts.length],
    start: i * 0.5,
    end: i * 0.5 + 0.4,
    confidence: 0.9,
  }));
}

const PANEL_CALLBACKS = [
  "onCaptionsEnabledChange",
  "onStyleChange",
  "onSeek",
  "onWordEdit",
  "onHeroWord",
  "onRowBreak",
  "onSelectCaption",
  "onDelayScopeChange",
  "onDelayPreview",
  "onDelayCommit",
  "onReset",
  "onRegenerate",
  "onOpenEditor",
  "onOpenCaptionEditor",
  "onClearLineStyle",
  "onReplaceAll",
] as const;

function captionsPanel(p: Props, host: TestHost) {
  const words = (p.words as Word[] | undefined) ?? sampleWords(Number(p.count ?? 20));
  const fns = Object.fromEntries(PANEL_CALLBACKS.map((n) => [n, host.fn(n)]));
  const props = {
    style: { ...defaultCaptionStyle(), rtl: Boolean(p.rtl) },
    currentTime: 0,
    language: "en",
    scriptMode: "native",
    captionsEnabled: true,
    selectedCaption: null,
    delay: 0,
    delayScope: "all",
    canReset: false,
    canRegenerate: true,
    isTranscribing: false,
    findOpen: false,
    ...fns,
    onSelectCaption: host.fn("onSelectCaption", (selectedCaption: number | null) => host.update({ selectedCaption })),
    onFindOpenChange: host.fn("onFindOpenChange", (findOpen: boolean) => host.update({ findOpen })),
    ...p,
    words,
  } as unknown as CaptionsPanelProps;
  return (
    <div
      style={{
        height: "100vh",
        overflow: "hidden",
        width: p.wide ? "100vw" : 380,
        display: "flex",
        flexDirection: "column",
        padding: 12,
        boxSizing: "border-box",
      }}
    >
      <CaptionsPanel {...props} />
    </div>
  );
}

type Props = Record<string, unknown>;
export type Mountable = (props: Props, host: TestHost) => ReactNode;

const segments = [
  { value: "a", label: "First" },
  { value: "b", label: "Second" },
  { value: "c", label: "Off", disabled: true },
];

// The stage and the timeline with a small host holding what the editor owns:
// the props they report back are merged in, as the editor's store would.
function stageOnTestPage(p: Props, host: TestHost) {
  const props = { words: [], showCaptions: true, seekTime: null, ...p } as unknown as PreviewStageProps;
  const style = { ...defaultCaptionStyle(), ...(props.style ?? {}) };
  return (
    <PreviewStage
      {...props}
      style={style}
      onShowCaptionsChange={host.fn("onShowCaptionsChange", (showCaptions: boolean) => host.update({ showCaptions }))}
      onSeekComplete={host.fn("onSeekComplete", () => host.update({ seekTime: null }))}
      onTimeUpdate={() => {}}
      onStyleChange={host.fn("onStyleChange", (patch: object) => host.update({ style: { ...style, ...patch } }))}
      onCaptionDrag={host.fn("onCaptionDrag")}
      onVideoRef={(video) => ((window as unknown as { __stageVideo?: HTMLVideoElement | null }).__stageVideo = video)}
      onPlayingChange={host.fn("onPlayingChange")}
      onBrowse={host.fn("onBrowse")}
      onReframe={host.fn("onReframe", (reframe: object) => {
        const info = host.state.props.videoInfo as Record<string, unknown> | undefined;
        if (info) host.update({ videoInfo: { ...info, reframe } });
      })}
    />
  );
}

function timelineOnTestPage(p: Props, host: TestHost) {
  const props = {
    words: [],
    style: { words_per_caption: 3, rtl: false },
    currentTime: 0,
    isPlaying: false,
    selectedCaption: null,
    targetCaption: null,
    canMerge: false,
    captionAtPlayhead: null,
    captionsVisible: true,
    ...p,
  } as unknown as TimelineProps;
  return (
    <Timeline
      {...props}
      call={bridgeCall}
      onSeek={host.fn("onSeek", (currentTime: number) => host.update({ currentTime }))}
      onTogglePlay={host.fn("onTogglePlay")}
      onBeginEdit={host.fn("onBeginEdit")}
      onWordsChange={host.fn("onWordsChange", (words: unknown[]) => host.update({ words }))}
      onSelectCaption={host.fn("onSelectCaption", (selectedCaption: number | null) => host.update({ selectedCaption }))}
      onSplit={host.fn("onSplit")}
      onMerge={host.fn("onMerge")}
      onDelete={host.fn("onDelete")}
      onHeroWord={host.fn("onHeroWord")}
      onRowBreak={host.fn("onRowBreak")}
      onMergeCaption={host.fn("onMergeCaption")}
      onDeleteCaption={host.fn("onDeleteCaption")}
      onCaptionsVisibleChange={host.fn("onCaptionsVisibleChange", (captionsVisible: boolean) =>
        host.update({ captionsVisible }),
      )}
    />
  );
}

export const testComponents: Record<string, Mountable> = {
  Spinner: (p) => <Spinner {...p} />,
  PreviewStage: stageOnTestPage,
  Timeline: timelineOnTestPage,
  CaptionsPanel: captionsPanel,
  SegmentedControl: (p, host) => (
    <SegmentedControl
      value="a"
      options={segments}
      {...p}
      onChange={host.fn("onChange", (value: string) => host.update({ value }))}
    />
  ),
  ColorPicker: (p, host) => (
    <div style={{ width: 260 }}>
      <ColorPicker
        label="Text"
        value="#FFFFFF"
        {...p}
        onChange={host.fn("onChange", (value: string) => host.update({ value }))}
      />
      <p className="picker-outside">Outside the picker</p>
    </div>
  ),
  TemplateGallery: (p, host) => <RightPanelHost props={p} host={host} />,
};
