import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from "react";
import { useLatest } from "../lib/useLatest";
import "./ConfirmProvider.css";

export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  variant?: "primary" | "danger";
  /** A third answer beside the two (for example "Don't save"): its button stands apart, on the left. */
  otherLabel?: string;
}

/** Which button ended the dialog; the backdrop counts as the cancel button. */
export type ConfirmAnswer = "confirm" | "other" | "cancel";

type ConfirmFn = (options: ConfirmOptions) => Promise<boolean>;
export type ChooseFn = (options: ConfirmOptions) => Promise<ConfirmAnswer>;

const ConfirmContext = createContext<ChooseFn | null>(null);

interface Pending {
  options: ConfirmOptions;
  resolve: (answer: ConfirmAnswer) => void;
}

/**
 * While the dialog is open it has the keys and the focus to itself, the
 * confirm button's first (so Enter confirms): no key reaches the screens' own
 * handlers behind it (the editor's shortcuts would change the captions
 * unseen), Tab goes round its buttons, Escape answers as the cancel button
 * does, and a focus that wanders out is brought back. Keys on its buttons keep
 * their own meaning (Enter and Space press them).
 */
function useKeysAndFocus(
  card: RefObject<HTMLDivElement | null>,
  home: RefObject<HTMLButtonElement | null>,
  cancel: RefObject<() => void>,
): void {
  // From the commit that shows the dialog: not a key slips through before the browser paints it.
  useLayoutEffect(() => {
    home.current?.focus();
    const inside = (target: EventTarget | null) => target instanceof Node && !!card.current?.contains(target);
    const onKey = (e: KeyboardEvent) => {
      e.stopPropagation();
      if (e.key === "Escape") {
        e.preventDefault();
        cancel.current();
      } else if (e.key === "Tab") {
        e.preventDefault();
        const buttons = [...(card.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? [])];
        if (buttons.length === 0) return;
        const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
        const next = at < 0 ? 0 : (at + (e.shiftKey ? buttons.length - 1 : 1)) % buttons.length;
        buttons[next].focus();
      } else if (!inside(e.target)) {
        e.preventDefault();
        home.current?.focus();
      }
    };
    const onFocus = (e: FocusEvent) => {
      if (!inside(e.target)) home.current?.focus();
    };
    // Capture on the window: before any handler of the page sees the key.
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocus, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocus, true);
    };
  }, [card, home, cancel]);
}

function ConfirmDialog({ options, answer }: { options: ConfirmOptions; answer: (value: ConfirmAnswer) => void }) {
  const confirmButton = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const cancel = useLatest(() => answer("cancel"));
  useKeysAndFocus(card, confirmButton, cancel);
  const danger = options.variant === "danger";
  return (
    <div className="backdrop confirm-backdrop" onClick={() => answer("cancel")}>
      <div
        ref={card}
        className="confirm"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirm-title"
        aria-describedby="confirm-message"
        onClick={(e) => e.stopPropagation()}
      >
        <h2 className="confirm__title" id="confirm-title">
          {options.title}
        </h2>
        <p className="confirm__message" id="confirm-message">
          {options.message}
        </p>
        <div className="confirm__actions">
          {options.otherLabel && (
            <button type="button" className="btn btn--soft confirm__other" onClick={() => answer("other")}>
              {options.otherLabel}
            </button>
          )}
          <button type="button" className="btn btn--soft confirm__cancel" onClick={() => answer("cancel")}>
            {options.cancelLabel ?? "Cancel"}
          </button>
          <button
            type="button"
            ref={confirmButton}
            className={`btn ${danger ? "btn--danger" : "btn--accent"} confirm__ok`}
            onClick={() => answer("confirm")}
          >
            {options.confirmLabel ?? "Confirm"}
          </button>
        </div>
      </div>
    </div>
  );
}

export function ConfirmProvider({ children }: { children?: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);

  const choose = useCallback<ChooseFn>(
    (options) =>
      new Promise<ConfirmAnswer>((resolve) => {
        // A second request while one is shown cancels the first.
        setPending((current) => {
          current?.resolve("cancel");
          return { options, resolve };
        });
      }),
    [],
  );

  const answer = useCallback(
    (value: ConfirmAnswer) => {
      setPending(null);
      pending?.resolve(value);
    },
    [pending],
  );

  return (
    <ConfirmContext.Provider value={choose}>
      {children}
      {pending && (
        <ConfirmDialog
          key={pending.options.title + pending.options.message}
          options={pending.options}
          answer={answer}
        />
      )}
    </ConfirmContext.Provider>
  );
}

function useChooseContext(): ChooseFn {
  const choose = useContext(ConfirmContext);
  if (!choose) throw new Error("useConfirm must be used within ConfirmProvider");
  return choose;
}

/** The dialog as a yes-or-no question: true only for the confirm button. */
export function useConfirm(): ConfirmFn {
  const choose = useChooseContext();
  return useMemo<ConfirmFn>(() => (options) => choose(options).then((a) => a === "confirm"), [choose]);
}

/** The dialog with its answer as it was given, for a question with a third button. */
export function useChoice(): ChooseFn {
  return useChooseContext();
}
