import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import type { CommandCall } from "../lib/commands";
import { useStore } from "../lib/useStore";
import { UsageFigures, type UsageDay, type UsageSummary } from "../model/usageFigures";
import { bridgeCall } from "./bridgeCall";

export interface UsageApi {
  figures: UsageSummary;
  /** Grows with every read of the figures. */
  reads: number;
  /** Reads the figures again: after a transcription, an export from the editor, a batch run's end. */
  refresh: () => Promise<void>;
  /** The last `days` days of the history, oldest first. */
  history: (days: number) => Promise<UsageDay[]>;
}

interface UsageContextValue {
  store: UsageFigures;
  call: CommandCall;
}

const UsageContext = createContext<UsageContextValue | null>(null);

/** The usage figures for the whole application, read once at start. */
export function UsageProvider({ children, call = bridgeCall }: { children?: ReactNode; call?: CommandCall }) {
  const [value] = useState<UsageContextValue>(() => ({
    store: new UsageFigures(() => call("get_usage_summary")),
    call,
  }));
  useEffect(() => {
    void value.store.refresh();
  }, [value]);
  return <UsageContext.Provider value={value}>{children}</UsageContext.Provider>;
}

export function useUsage(): UsageApi {
  const value = useContext(UsageContext);
  if (!value) throw new Error("useUsage must be used within UsageProvider");
  const figures = useStore(value.store, (s) => s.figures);
  const reads = useStore(value.store, (s) => s.reads);
  return {
    figures,
    reads,
    refresh: value.store.refresh,
    history: async (days) => {
      const list = await value.call("get_usage_history", { days });
      return Array.isArray(list) ? list : [];
    },
  };
}
