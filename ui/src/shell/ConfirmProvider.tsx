import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../controls/Dialog";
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

function ConfirmDialog({ options, answer }: { options: ConfirmOptions; answer: (value: ConfirmAnswer) => void }) {
  const confirmButton = useRef<HTMLButtonElement>(null);
  const danger = options.variant === "danger";
  // The confirm button has the focus, so Enter confirms; keys on the buttons keep their own meaning
  // (Enter and Space press them), and no key reaches the screens' handlers behind it (the editor's
  // shortcuts would change the captions unseen).
  const cancel = () => answer("cancel");
  return (
    <Dialog
      backdropClassName="confirm-backdrop"
      className="confirm"
      role="alertdialog"
      labelledBy="confirm-title"
      describedBy="confirm-message"
      onBackdrop={cancel}
      onEscape={cancel}
      home={confirmButton}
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
        <button type="button" className="btn btn--soft confirm__cancel" onClick={cancel}>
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
    </Dialog>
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
