import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import "./ConfirmProvider.css";

export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel?: string;
  cancelLabel?: string;
  variant?: "primary" | "danger";
}

type ConfirmFn = (options: ConfirmOptions) => Promise<boolean>;

const ConfirmContext = createContext<ConfirmFn | null>(null);

interface Pending {
  options: ConfirmOptions;
  resolve: (answer: boolean) => void;
}

function ConfirmDialog({ options, answer }: { options: ConfirmOptions; answer: (value: boolean) => void }) {
  const confirmButton = useRef<HTMLButtonElement>(null);
  useEffect(() => confirmButton.current?.focus(), []);
  const danger = options.variant === "danger";
  return (
    <div className="backdrop confirm-backdrop" onClick={() => answer(false)}>
      <div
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
          <button type="button" className="btn btn--soft confirm__cancel" onClick={() => answer(false)}>
            {options.cancelLabel ?? "Cancel"}
          </button>
          <button
            type="button"
            ref={confirmButton}
            className={`btn ${danger ? "btn--danger" : "btn--accent"} confirm__ok`}
            onClick={() => answer(true)}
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

  const confirm = useCallback<ConfirmFn>(
    (options) =>
      new Promise<boolean>((resolve) => {
        // A second request while one is shown answers the first with false.
        setPending((current) => {
          current?.resolve(false);
          return { options, resolve };
        });
      }),
    [],
  );

  const answer = useCallback(
    (value: boolean) => {
      setPending(null);
      pending?.resolve(value);
    },
    [pending],
  );

  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {pending && <ConfirmDialog key={pending.options.title + pending.options.message} options={pending.options} answer={answer} />}
    </ConfirmContext.Provider>
  );
}

export function useConfirm(): ConfirmFn {
  const confirm = useContext(ConfirmContext);
  if (!confirm) throw new Error("useConfirm must be used within ConfirmProvider");
  return confirm;
}
