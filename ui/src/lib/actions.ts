// One registry of user actions, shared by the command palette, the keyboard
// shortcuts and the menus: each action is registered once with its id, label,
// key bindings (each with the text its hints print), when it is enabled and
// what it runs. `C` is whatever
// the actions read when they are listed or run (for the editor: its store and
// services). No React and no DOM listeners here: the views install the key
// handler and draw the rows.

/** The parts of a keyboard event the registry reads. */
export interface KeyLike {
  /** The physical key ("KeyS", "ArrowLeft", "Space", "Comma"). */
  code: string;
  /** The character or key name typed ("s", "?", "Escape"). */
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  preventDefault?: () => void;
}

export interface KeyBinding {
  /** Matched by physical key, so letters work on every keyboard layout. */
  code?: string;
  /** Matched by the character typed (for "?", whose physical key differs by layout). */
  key?: string;
  /** Ctrl must be held (Cmd counts as Ctrl); without it, neither may be. */
  ctrl?: boolean;
  /** true: Shift must be held; false: it must not; left out: either. */
  shift?: boolean;
  /** Also acts while a text field has the focus (the Ctrl shortcuts do; letter keys do not). */
  inTextField?: boolean;
  /** Leaves the web view's own handling of the key in place. */
  keepDefault?: boolean;
  /** The key as the hints print it ("Space", "Ctrl+E", "←"); left out, the binding is not shown. */
  cap?: string;
}

/** The texts of the bindings that are shown, in order. */
export function capsOf(bindings: readonly KeyBinding[] | undefined): string[] {
  return (bindings ?? []).flatMap((b) => (b.cap === undefined ? [] : [b.cap]));
}

export interface Action<C> {
  id: string;
  /** The label may follow the state ("Play" or "Pause"). */
  label: string | ((ctx: C) => string);
  /** The palette group; an action without one is reached by keys or menus only. */
  group?: string;
  hint?: string;
  /** The first binding with a cap gives the key cap shown beside the label ("Ctrl+E"). */
  bindings?: readonly KeyBinding[];
  /** Enabled when left out. */
  enabled?: (ctx: C) => boolean;
  /** `key` is the event that ran it, when a key did (Shift may change what it does). */
  run: (ctx: C, key?: KeyLike) => void;
}

/** One action as the palette and the menus show it, at the moment it was listed. */
export interface ActionRow {
  id: string;
  group: string;
  label: string;
  hint?: string;
  /** The key cap shown beside the label. */
  keys?: string;
  disabled: boolean;
  run: () => void;
}

/** Cmd stands for Ctrl on macOS only; elsewhere the Super key never acts as Ctrl. */
export const META_IS_CTRL = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform ?? "");

export function matchesBinding(binding: KeyBinding, event: KeyLike, metaIsCtrl = META_IS_CTRL): boolean {
  if (binding.code !== undefined && binding.code !== event.code) return false;
  if (binding.key !== undefined && binding.key !== event.key) return false;
  if (binding.code === undefined && binding.key === undefined) return false;
  if (event.altKey) return false;
  const ctrl = event.ctrlKey || (metaIsCtrl && event.metaKey);
  if (Boolean(binding.ctrl) !== ctrl) return false;
  // Super (or Cmd held with Ctrl) still keeps the plain keys from acting.
  if (!binding.ctrl && event.metaKey) return false;
  if (binding.shift !== undefined && binding.shift !== event.shiftKey) return false;
  return true;
}

/** Whether keys typed now go into a field: any input (sliders and check boxes too), a text area, a list or editable text. */
export function isTypingTarget(target: unknown): boolean {
  const el = target as { tagName?: string; isContentEditable?: boolean } | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true;
}

export interface KeyFocus {
  /** The focus is in a text field (any input, a text area, a list or editable text). */
  inTextField: boolean;
  /** A dialog or sheet that takes the keys is open. */
  overlayOpen?: boolean;
}

export interface KeyDecision {
  id: string;
  suppress: boolean;
}

export class ActionRegistry<C> {
  private readonly actions = new Map<string, Action<C>>();

  /** Adds actions in order; gives a function that removes them again. An id may be registered once. */
  register(...actions: Action<C>[]): () => void {
    for (const action of actions) {
      if (this.actions.has(action.id)) throw new Error(`Action "${action.id}" is already registered`);
    }
    for (const action of actions) this.actions.set(action.id, action);
    return () => {
      for (const action of actions) if (this.actions.get(action.id) === action) this.actions.delete(action.id);
    };
  }

  get(id: string): Action<C> | undefined {
    return this.actions.get(id);
  }

  /** Every action, in registration order. */
  all(): Action<C>[] {
    return [...this.actions.values()];
  }

  isEnabled(action: Action<C>, ctx: C): boolean {
    return action.enabled ? action.enabled(ctx) : true;
  }

  /** The grouped actions as rows, in registration order, read from `ctx` now. */
  rows(ctx: C): ActionRow[] {
    const rows: ActionRow[] = [];
    for (const action of this.actions.values()) {
      if (action.group === undefined) continue;
      rows.push({
        id: action.id,
        group: action.group,
        label: typeof action.label === "function" ? action.label(ctx) : action.label,
        hint: action.hint,
        keys: capsOf(action.bindings)[0],
        disabled: !this.isEnabled(action, ctx),
        run: () => action.run(ctx),
      });
    }
    return rows;
  }

  /** Runs the action when it exists and is enabled; gives whether it ran. */
  run(id: string, ctx: C): boolean {
    const action = this.actions.get(id);
    if (!action || !this.isEnabled(action, ctx)) return false;
    action.run(ctx);
    return true;
  }

  /**
   * Finds the first action bound to the key (in registration order) and runs it
   * when enabled. A bound key is taken even when its action is disabled: the web
   * view's own handling is suppressed unless the binding keeps it. Gives whether
   * an action took the key.
   */
  handleKey(event: KeyLike, ctx: C, focus: KeyFocus): boolean {
    const decision = this.decideKey(event, focus);
    if (!decision) return false;
    if (decision.suppress) event.preventDefault?.();
    const action = this.actions.get(decision.id);
    if (action && this.isEnabled(action, ctx)) action.run(ctx, event);
    return true;
  }

  /**
   * What a key does, decided from the key, its modifiers and the focus alone:
   * the action bound to it (first in registration order) and whether the web
   * view's own handling is suppressed; nothing while an overlay is open.
   */
  decideKey(event: KeyLike, focus: KeyFocus, metaIsCtrl = META_IS_CTRL): KeyDecision | null {
    if (focus.overlayOpen) return null;
    for (const action of this.actions.values()) {
      const binding = action.bindings?.find(
        (b) => matchesBinding(b, event, metaIsCtrl) && (b.inTextField || !focus.inTextField),
      );
      if (binding) return { id: action.id, suppress: !binding.keepDefault };
    }
    return null;
  }
}
