import { useMemo, useState, type CSSProperties } from "react";
import { convertFileSrc, useFileDrop } from "../../bridge";
import { Icon, type IconName } from "../../controls/Icon";
import { plural } from "../../lib/plural";
import { formatMinutes, formatRelativeTime, formatSize, type ProjectRecord } from "../../model/projects";
import { useProjects } from "../../shell/ProjectsProvider";
import { useToast } from "../../shell/ToastProvider";
import { useUsage } from "../../shell/UsageProvider";
import { ActivityCard } from "./ActivityCard";
import { dropOutcome, greeting, libraryTotals, missingLine, thumbnailVersion } from "./homeFigures";
import { prefersReducedMotion, useCountUp } from "./motion";
import "../pages.css";
import "./HomePage.css";
import { durationClock } from "../../lib/clock";

export interface HomePageProps {
  onOpenProjects: () => void;
  onOpenProject: (id: string) => void;
  onNewProject: (mediaPath?: string) => void;
  onBatch: () => void;
}

/**
 * The hero's wave stretches for this many 3.2 s sweeps after the page opens,
 * then holds its shape: without a GPU every frame of a running animation is a
 * whole-window composite in software, about one processor core for as long as
 * it runs. Each stripe starts part-way through its sweep (its phase) and runs
 * that much further, so all stop together, the wave's shape kept.
 */
const WAVE_SWEEPS = 4;
const WAVE_SWEEP_S = 3.2;
const wavePhase = (i: number) => (i % 7) * 0.45;
const waveStripe = (i: number): CSSProperties => ({
  animationDelay: `${-wavePhase(i)}s`,
  animationIterationCount: WAVE_SWEEPS + wavePhase(i) / WAVE_SWEEP_S,
});

/** A block that rises into place, staggered by its order. */
const rise = (order: number): CSSProperties => ({ animationDelay: `${order * 55}ms` });

export function HomePage({ onOpenProjects, onOpenProject, onNewProject, onBatch }: HomePageProps) {
  const { projects } = useProjects();
  const usage = useUsage();
  const toast = useToast();
  const [reduced] = useState(prefersReducedMotion);
  const totals = useMemo(() => libraryTotals(projects), [projects]);
  const f = usage.figures;

  const dragging = useFileDrop(true, (paths) => {
    const outcome = dropOutcome(paths);
    if (outcome.warning) return void toast.warning(outcome.warning);
    if (outcome.info) toast.info(outcome.info);
    if (outcome.open) onNewProject(outcome.open);
  });

  const now = new Date();
  const month = now.toLocaleDateString(undefined, { month: "long" });
  const shownMinutes = useCountUp(f.month_minutes_transcribed, reduced);
  const recent = projects.slice(0, 4);

  return (
    <div className={reduced ? "home home--still" : "home"}>
      <header className="home__header home__block" style={rise(0)}>
        <div className="home__date">
          {now.toLocaleDateString(undefined, { weekday: "long", day: "numeric", month: "long" })}
        </div>
        <h1 className="home__greeting">{greeting(now.getHours())}</h1>
      </header>

      <div className="home__top">
        <section
          className={dragging ? "home-start home-start--drop home__block" : "home-start home__block"}
          style={rise(1)}
        >
          <div className="home-start__icon">
            <Icon name="media" size={26} />
          </div>
          <div className="home-start__text">
            <h2 className="home-start__title">{dragging ? "Drop to start a project" : "New project"}</h2>
            <p className="home-start__line">
              Drop a video or audio file anywhere here, or click New project. Several files?{" "}
              <button type="button" className="link-btn" onClick={onBatch}>
                Use Batch
              </button>
              .
            </p>
          </div>
          <button type="button" className="btn btn--accent btn--lg" onClick={() => onNewProject()}>
            <Icon name="plus" size={16} />
            New project
          </button>
        </section>

        <section className="home-hero home__block" style={rise(1)} aria-label={`Minutes transcribed in ${month}`}>
          <div className="home-hero__text">
            <div className="home-hero__label">Minutes transcribed in {month}</div>
            <div className="home-hero__figure" data-testid="month-minutes">
              {formatMinutes(shownMinutes)}
            </div>
            <div className="home-hero__note">
              {formatMinutes(f.all_minutes_transcribed)} min all time · {f.active_days.toLocaleString()} active day
              {f.active_days === 1 ? "" : "s"}
            </div>
          </div>
          <div className="home-hero__art" aria-hidden="true">
            <div className="home-hero__wave">
              {Array.from({ length: 22 }, (_, i) => (
                <span key={i} style={waveStripe(i)} />
              ))}
            </div>
            <div className="home-hero__chip">
              <span>Your</span> <span className="home-hero__hot">words,</span> <span>captioned</span>
            </div>
          </div>
        </section>
      </div>

      <section className="home-recent home__block" style={rise(2)}>
        <div className="home-recent__head">
          <h2 className="home__heading">Continue editing</h2>
          {projects.length > 0 && (
            <button type="button" className="btn btn--ghost btn--sm" onClick={onOpenProjects}>
              View all
              <Icon name="arrow-right" size={14} />
            </button>
          )}
        </div>
        {projects.length === 0 ? (
          <button type="button" className="home-first" onClick={() => onNewProject()}>
            <Icon name="film" size={22} />
            <span className="home-first__title">Caption your first video</span>
            <span className="home-first__text">Drop in a clip, transcribe it, style it, export it.</span>
          </button>
        ) : (
          <div className="home-recent__grid">
            {recent.map((p) => (
              <RecentCard key={p.id} record={p} onOpen={() => onOpenProject(p.id)} />
            ))}
          </div>
        )}
      </section>

      <section className="home-tiles">
        <Tile
          order={2}
          icon="clock"
          label="Transcribed today"
          value={formatMinutes(f.today_minutes_transcribed)}
          suffix="min"
          note={plural(f.today_videos_processed, "video")}
        />
        <Tile
          order={3}
          icon="captions"
          label="Videos transcribed"
          value={f.month_videos_processed.toLocaleString()}
          note={`${f.all_videos_processed.toLocaleString()} all time`}
        />
        <Tile
          order={4}
          icon="export"
          label="Videos exported"
          value={f.month_videos_exported.toLocaleString()}
          note={`${formatMinutes(f.month_minutes_exported)} min rendered`}
        />
        <Tile
          order={5}
          icon="folder"
          label="Projects"
          value={totals.count.toLocaleString()}
          note={`${totals.exported} exported`}
        />
      </section>

      <ActivityCard style={rise(6)} reads={usage.reads} history={usage.history} still={reduced} />

      <section className="home-library home__block" style={rise(9)} aria-label="Library">
        <div className="home-library__row">
          <Figure icon="film" label="Footage" value={durationClock(totals.seconds)} />
          <Figure icon="text" label="Words" value={totals.words.toLocaleString()} />
          <Figure icon="translate" label="Translated" value={plural(totals.translated, "project")} />
          <Figure icon="download" label="On disk" value={formatSize(totals.bytes)} />
        </div>
        {totals.missing > 0 && (
          <div className="home-library__missing" role="note">
            <Icon name="alert" size={14} />
            {missingLine(totals.missing)}
          </div>
        )}
      </section>
    </div>
  );
}

function RecentCard({ record, onOpen }: { record: ProjectRecord; onOpen: () => void }) {
  const { meta } = record;
  const words = meta.wordCount > 0 ? `${meta.wordCount.toLocaleString()} words` : "Not transcribed";
  return (
    <button type="button" className="home-card" title={`Open ${meta.name}`} onClick={onOpen}>
      <div className="home-card__thumb">
        {record.thumbnail_path ? (
          <img src={convertFileSrc(record.thumbnail_path) + thumbnailVersion(meta.updatedAt)} alt="" loading="lazy" />
        ) : (
          <Icon name={record.video_exists ? "film" : "video-off"} size={22} />
        )}
        {meta.exportedAt && <span className="home-card__tag">Exported</span>}
        <span className="home-card__edit">
          <Icon name="pencil" size={12} />
        </span>
      </div>
      <div className="home-card__name">{meta.name}</div>
      <div className="home-card__meta">
        {words} · {formatRelativeTime(meta.updatedAt)}
      </div>
    </button>
  );
}

function Tile(props: { order: number; icon: IconName; label: string; value: string; suffix?: string; note: string }) {
  return (
    <div className="home-tile home__block" style={rise(props.order)}>
      <div className="home-tile__label">
        <Icon name={props.icon} size={14} />
        {props.label}
      </div>
      <div className="home-tile__value">
        {props.value}
        {props.suffix && <span className="home-tile__suffix"> {props.suffix}</span>}
      </div>
      <div className="home-tile__note">{props.note}</div>
    </div>
  );
}

function Figure({ icon, label, value }: { icon: IconName; label: string; value: string }) {
  return (
    <div className="home-figure">
      <Icon name={icon} size={15} />
      <span className="home-figure__label">{label}</span>
      <span className="home-figure__value">{value}</span>
    </div>
  );
}
