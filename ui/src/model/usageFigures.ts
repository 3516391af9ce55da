// The usage figures at application level: the nine figures and the days of
// the history as the interface reads them (each missing one as 0), and their
// store, read at start and again whenever a transcription, an export from the
// editor or a batch run has ended.
import { Store } from "../lib/store";
import type { UsageSummary } from "../lib/commands";

/** A figure as read from a record: a finite number, or 0 for anything else. */
export const figureOf = (n: unknown): number => (typeof n === "number" && Number.isFinite(n) ? n : 0);

/** One day of the usage history as the chart reads it. */
export interface UsageDay {
  date: string;
  minutes_transcribed: number;
  videos_processed: number;
  videos_exported: number;
}

/** The nine usage figures the home page shows (each missing one is read as 0). */
export type { UsageSummary };

export const EMPTY_USAGE: UsageSummary = {
  today_minutes_transcribed: 0,
  today_videos_processed: 0,
  month_minutes_transcribed: 0,
  month_videos_processed: 0,
  month_videos_exported: 0,
  month_minutes_exported: 0,
  all_minutes_transcribed: 0,
  all_videos_processed: 0,
  active_days: 0,
};

export function usageFrom(answer: unknown): UsageSummary {
  const out = { ...EMPTY_USAGE };
  if (typeof answer !== "object" || answer === null) return out;
  for (const key of Object.keys(out) as (keyof UsageSummary)[])
    out[key] = figureOf((answer as Record<string, unknown>)[key]);
  return out;
}

export interface UsageState {
  figures: UsageSummary;
  /** Counts the reads, so views that show history read it again with them. */
  reads: number;
}

export class UsageFigures extends Store<UsageState> {
  constructor(private readonly getSummary: () => Promise<unknown>) {
    super({ figures: EMPTY_USAGE, reads: 0 });
  }

  /** Reads the nine figures again; a failed read keeps the last ones. */
  refresh = async (): Promise<void> => {
    let figures = this.state.figures;
    try {
      figures = usageFrom(await this.getSummary());
    } catch {
      // Shown as they were.
    }
    this.setState({ figures, reads: this.state.reads + 1 });
  };
}
