// The usage figures at application level: read at start and again whenever
// a transcription, an export from the editor or a batch run has ended.
import { Store } from "../lib/store";
import { EMPTY_USAGE, usageFrom, type UsageSummary } from "../pages/home/homeFigures";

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
