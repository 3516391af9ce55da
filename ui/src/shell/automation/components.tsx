// The components the test page can mount: one line each, taking the props the
// test gave and the host that records callbacks. A screen adds its entry here.
import type { ReactNode } from "react";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { ColorPicker } from "../../controls/ColorPicker";
import { Spinner } from "../../controls/Spinner";
import { RightPanelHost } from "./RightPanelHost";
import type { TestHost } from "./host";

type Props = Record<string, unknown>;
export type Mountable = (props: Props, host: TestHost) => ReactNode;

const segments = [
  { value: "a", label: "First" },
  { value: "b", label: "Second" },
  { value: "c", label: "Off", disabled: true },
];

export const testComponents: Record<string, Mountable> = {
  Spinner: (p) => <Spinner {...p} />,
  SegmentedControl: (p, host) => (
    <SegmentedControl value="a" options={segments} {...p} onChange={host.fn("onChange", (value: string) => host.update({ value }))} />
  ),
  ColorPicker: (p, host) => (
    <div style={{ width: 260 }}>
      <ColorPicker label="Text" value="#FFFFFF" {...p} onChange={host.fn("onChange", (value: string) => host.update({ value }))} />
      <p className="picker-outside">Outside the picker</p>
    </div>
  ),
  TemplateGallery: (p, host) => <RightPanelHost props={p} host={host} />,
};
