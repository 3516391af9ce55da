import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { Icon } from "../../controls/Icon";
import { IconButton } from "../../controls/IconButton";
import { SegmentedControl } from "../../controls/SegmentedControl";
import { formatMinutes } from "../../model/projects";
import type { UsageDay } from "../../model/usageFigures";
import {
  METRICS,
  barPercent,
  chartFigures,
  dayLabelLong,
  dayLabelShort,
  metricValue,
  tickLabel,
  tooltipAnchor,
  unitText,
  type Metric,
  type Range,
} from "./homeFigures";

const RANGES: ReadonlyArray<{ value: Range; label: string }> = [
  { value: "7", label: "7d" },
  { value: "30", label: "30d" },
  { value: "90", label: "90d" },
];

export interface ActivityCardProps {
  style?: CSSProperties;
  /** Changes whenever the usage figures were read again. */
  reads: number;
  history: (days: number) => Promise<UsageDay[]>;
  still: boolean;
}

export function ActivityCard({ style, reads, history: readHistory, still }: ActivityCardProps) {
  const [range, setRange] = useState<Range>("30");
  const [metric, setMetric] = useState<Metric>("minutes");
  const [history, setHistory] = useState<UsageDay[]>([]);
  const [tableView, setTableView] = useState(false);
  const [hovered, setHovered] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    readHistory(Number(range)).then(
      (days) => live && setHistory(days),
      () => live && setHistory([]),
    );
    return () => {
      live = false;
    };
    // Read on opening, on a new range and whenever the figures are read again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [range, reads]);

  const figures = useMemo(() => chartFigures(history, metric), [history, metric]);
  const count = history.length;

  return (
    <section className="home-activity home__block" style={style}>
      <div className="home-activity__head">
        <div>
          <h2 className="home__heading">Activity</h2>
          <div className="home-activity__sub">
            {unitText(metric, figures.total)} in the last {range} days
          </div>
        </div>
        <div className="home-activity__controls">
          <SegmentedControl
            value={metric}
            options={METRICS.map((m) => ({ value: m.id, label: m.short }))}
            onChange={(m) => {
              setMetric(m);
              setHovered(null);
            }}
          />
          <SegmentedControl
            value={range}
            options={RANGES}
            onChange={(r) => {
              setRange(r);
              setHovered(null);
            }}
          />
          <IconButton
            icon={tableView ? "sliders" : "grid"}
            size={15}
            title={tableView ? "Show chart" : "Show as table"}
            aria-label={tableView ? "Show chart" : "Show as table"}
            onClick={() => setTableView((t) => !t)}
          />
        </div>
      </div>

      {count === 0 ? (
        <div className="note home-activity__empty">
          <Icon name="info" size={14} /> No activity recorded yet.
        </div>
      ) : tableView ? (
        <ActivityTable history={history} range={range} />
      ) : (
        <div className="home-chart" key={`${metric}-${range}`}>
          <div className="home-chart__ticks" aria-hidden="true">
            {figures.ticks.map((t, i) => (
              <span key={i}>{tickLabel(metric, t)}</span>
            ))}
          </div>
          <div className="home-chart__body">
            <div className="home-chart__plot" onMouseLeave={() => setHovered(null)}>
              <div className="home-chart__grid" aria-hidden="true">
                <span />
                <span />
                <span />
              </div>
              {figures.values.map((v, i) => {
                const day = history[i];
                const pct = barPercent(v, figures.top);
                const label = `${dayLabelLong(day.date)}: ${unitText(metric, v)}`;
                return (
                  <button
                    key={day.date + i}
                    type="button"
                    className={hovered === i ? "home-chart__col home-chart__col--hot" : "home-chart__col"}
                    aria-label={label}
                    onMouseEnter={() => setHovered(i)}
                    onFocus={() => setHovered(i)}
                    onBlur={() => setHovered(null)}
                  >
                    <span
                      className={still ? "home-chart__bar home-chart__bar--still" : "home-chart__bar"}
                      style={{
                        height: pct > 0 ? `max(3px, ${pct}%)` : 0,
                        animationDelay: `${Math.min((i * 300) / count, 300)}ms`,
                      }}
                    />
                    {hovered === i && <Tooltip day={day} metric={metric} anchor={tooltipAnchor(i, count)} />}
                  </button>
                );
              })}
              {hovered === null && figures.peak > 0 && (
                <div
                  className="home-chart__peak"
                  data-testid="chart-peak"
                  style={{
                    left: `${((figures.peakIndex + 0.5) / count) * 100}%`,
                    bottom: `${(figures.peak / figures.top) * 100}%`,
                  }}
                >
                  {metric === "minutes" ? formatMinutes(figures.peak) : String(figures.peak)}
                </div>
              )}
            </div>
            <div className="home-chart__axis">
              <span>{dayLabelShort(history[0].date)}</span>
              <span>Today</span>
            </div>
          </div>
        </div>
      )}
    </section>
  );
}

function Tooltip({ day, metric, anchor }: { day: UsageDay; metric: Metric; anchor: "left" | "right" | "center" }) {
  return (
    <span className={`home-tip home-tip--${anchor}`} role="tooltip">
      <strong>{dayLabelLong(day.date)}</strong>
      {METRICS.map((m) => (
        <span key={m.id} className={m.id === metric ? "home-tip__line home-tip__line--on" : "home-tip__line"}>
          {m.id === metric && <i className="home-tip__dot" />}
          {unitText(m.id, metricValue(day, m.id))}
        </span>
      ))}
    </span>
  );
}

function ActivityTable({ history, range }: { history: UsageDay[]; range: Range }) {
  const rows = history.filter((d) => d.videos_processed > 0 || d.videos_exported > 0).reverse();
  return (
    <div className="home-table">
      <table>
        <thead>
          <tr>
            <th>Day</th>
            <th>Minutes</th>
            <th>Videos</th>
            <th>Exports</th>
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={4}>Nothing in the last {range} days.</td>
            </tr>
          ) : (
            rows.map((d) => (
              <tr key={d.date}>
                <td>{dayLabelLong(d.date)}</td>
                <td>{formatMinutes(d.minutes_transcribed)}</td>
                <td>{d.videos_processed}</td>
                <td>{d.videos_exported}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
