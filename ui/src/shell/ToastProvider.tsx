import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Icon, type IconName } from "../controls/Icon";
import { IconButton } from "../controls/IconButton";
import "./ToastProvider.css";

export type ToastType = "success" | "error" | "info" | "warning";

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
  /** Milliseconds; 0 or less stays until dismissed. */
  duration: number;
  dismissible: boolean;
}

export interface ToastApi {
  toasts: Toast[];
  showToast: (message: string, type?: ToastType, duration?: number) => string;
  success: (message: string, duration?: number) => string;
  error: (message: string, duration?: number) => string;
  info: (message: string, duration?: number) => string;
  warning: (message: string, duration?: number) => string;
  dismissToast: (id: string) => void;
}

export const TOAST_DURATIONS: Record<ToastType, number> = { success: 5000, error: 8000, info: 5000, warning: 6000 };

const ToastContext = createContext<ToastApi | null>(null);

function newToastId(): string {
  return `toast-${Date.now()}-${Math.random().toString(36).slice(2, 7).padEnd(5, "0")}`;
}

const TYPE_ICONS: Record<ToastType, IconName> = { success: "check", error: "close", warning: "alert", info: "info" };

function ToastIcon({ type }: { type: ToastType }) {
  if (type === "warning" || type === "info") return <Icon name={TYPE_ICONS[type]} size={16} className="toast__icon" />;
  // A check or cross inside a circle.
  return (
    <svg
      className="icon toast__icon"
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <circle cx="12" cy="12" r="9" />
      {type === "success" ? <path d="M8 12.5l2.8 2.8L16 10" /> : <path d="M9 9l6 6M15 9l-6 6" />}
    </svg>
  );
}

function ToastHost({ toasts, dismiss }: { toasts: Toast[]; dismiss: (id: string) => void }) {
  if (toasts.length === 0) return null;
  return (
    <div className="toast-host" role="region" aria-label="Notifications">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          className={`toast toast--${toast.type}`}
          role={toast.type === "error" ? "alert" : "status"}
          data-toast-id={toast.id}
        >
          <ToastIcon type={toast.type} />
          <div className="toast__message">{toast.message}</div>
          {toast.dismissible && (
            <IconButton
              icon="close"
              size={14}
              className="toast__close"
              title="Dismiss"
              aria-label="Dismiss"
              onClick={() => dismiss(toast.id)}
            />
          )}
        </div>
      ))}
    </div>
  );
}

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) {
      clearTimeout(timer);
      timers.current.delete(id);
    }
    setToasts((list) => (list.some((t) => t.id === id) ? list.filter((t) => t.id !== id) : list));
  }, []);

  const showToast = useCallback((message: string, type: ToastType = "info", duration: number = 5000) => {
    const id = newToastId();
    setToasts((list) => [...list, { id, message, type, duration, dismissible: true }]);
    if (duration > 0) {
      timers.current.set(
        id,
        setTimeout(() => {
          timers.current.delete(id);
          setToasts((list) => list.filter((t) => t.id !== id));
        }, duration),
      );
    }
    return id;
  }, []);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const api = useMemo<ToastApi>(
    () => ({
      toasts,
      showToast,
      dismissToast,
      success: (m, d = TOAST_DURATIONS.success) => showToast(m, "success", d),
      error: (m, d = TOAST_DURATIONS.error) => showToast(m, "error", d),
      info: (m, d = TOAST_DURATIONS.info) => showToast(m, "info", d),
      warning: (m, d = TOAST_DURATIONS.warning) => showToast(m, "warning", d),
    }),
    [toasts, showToast, dismissToast],
  );

  return (
    <ToastContext.Provider value={api}>
      {children}
      <ToastHost toasts={toasts} dismiss={dismissToast} />
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast must be used within ToastProvider");
  return api;
}
