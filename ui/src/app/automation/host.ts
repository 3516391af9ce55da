// The component test page's host: which registered component is mounted, with
// which props, and every call of the callbacks it was handed. The real-window
// tests read it as `window.__host`.
import { Store } from "../../lib/store";

export interface HostCall {
  name: string;
  /** The arguments as JSON could carry them (events and functions as their text). */
  args: unknown[];
}

export interface HostState {
  component: string | null;
  props: Record<string, unknown>;
  /** Counts mounts, so mounting the same component again starts it afresh. */
  mount: number;
}

function plain(value: unknown): unknown {
  try {
    return JSON.parse(
      JSON.stringify(value, (_key, v) => (typeof v === "function" ? `[function ${v.name || "anonymous"}]` : v)) ??
        "null",
    );
  } catch {
    return String(value);
  }
}

export class TestHost extends Store<HostState> {
  /**
   * The calls as they came: made plain only when read, so a callback handed a
   * long list (a timeline drag's whole word list, every pointer move) costs
   * the page no copy of it while the component under test runs.
   */
  private readonly made: HostCall[] = [];

  /** Every call so far, in order, with its arguments as JSON could carry them. */
  get calls(): HostCall[] {
    return this.made.map((c) => ({ name: c.name, args: c.args.map(plain) }));
  }

  constructor() {
    super({ component: null, props: {}, mount: 0 });
  }

  /** Mounts `component` afresh with `props`; the calls so far are forgotten. */
  show(component: string | null, props: Record<string, unknown> = {}): void {
    this.made.length = 0;
    this.replaceState({ component, props, mount: this.state.mount + 1 });
  }

  /** Merges props into the mounted component's (a controlled value it reported, say). */
  update(props: Record<string, unknown>): void {
    this.setState({ props: { ...this.state.props, ...props } });
  }

  /** A callback that records each call under `name`, then runs `then`. */
  fn<A extends unknown[]>(name: string, then?: (...args: A) => void): (...args: A) => void {
    return (...args: A) => {
      this.made.push({ name, args });
      then?.(...args);
    };
  }

  /** The argument lists of the calls recorded under `name`. */
  callsOf(name: string): unknown[][] {
    return this.made.filter((c) => c.name === name).map((c) => c.args.map(plain));
  }
}
