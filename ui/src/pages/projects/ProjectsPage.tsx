import { useEffect, useMemo, useRef, useState } from "react";
import { convertFileSrc } from "../../bridge";
import { Icon } from "../../controls/Icon";
import { Popover } from "../../controls/Popover";
import { Spinner } from "../../controls/Spinner";
import { failureText } from "../../lib/messageOf";
import { aspectLabel, formatRelativeTime, type ProjectRecord } from "../../model/projects";
import { useConfirm } from "../../shell/ConfirmProvider";
import { useProjects } from "../../shell/ProjectsProvider";
import { useToast } from "../../shell/ToastProvider";
import { thumbnailVersion } from "../home/homeFigures";
import {
  SORT_OPTIONS,
  deleteMessage,
  headerLine,
  menuOpensUp,
  renameTarget,
  shownProjects,
  type SortId,
} from "./projectsView";
import { SearchField } from "../../controls/SearchField";
import { ProjectGrid } from "./ProjectGrid";
import "../pages.css";
import "./ProjectsPage.css";
import { durationClock } from "../../lib/clock";

export interface ProjectsPageProps {
  onNewProject: () => void;
  onBatch: () => void;
  onOpenProject: (id: string) => void;
  /** The project open in the editor, or null. */
  openProjectId: string | null;
}

export function ProjectsPage({ onNewProject, onBatch, onOpenProject, openProjectId }: ProjectsPageProps) {
  const store = useProjects();
  const { projects, isLoading, error, reload } = store;
  const confirm = useConfirm();
  const toast = useToast();
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState<SortId>("updated");
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const bodyRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    void reload();
  }, [reload]);

  const shown = useMemo(() => shownProjects(projects, query, sort), [projects, query, sort]);

  const commitRename = (record: ProjectRecord, text: string) => {
    setRenamingId(null);
    const name = renameTarget(text, record.meta.name);
    if (name === null) return;
    store.renameProject(record.id, name).catch((e) => toast.error(failureText("Could not rename the project", e)));
  };

  const duplicate = async (record: ProjectRecord) => {
    setMenuFor(null);
    setBusyId(record.id);
    try {
      await store.duplicateProject(record.id);
      toast.success(`Copied "${record.meta.name} copy"`);
    } catch (e) {
      toast.error(failureText("Could not copy the project", e));
    } finally {
      setBusyId(null);
    }
  };

  const remove = async (record: ProjectRecord) => {
    setMenuFor(null);
    const sure = await confirm({
      title: `Delete "${record.meta.name}"?`,
      message: deleteMessage(record.meta.wordCount),
      confirmLabel: "Delete project",
      cancelLabel: "Keep it",
      variant: "danger",
    });
    if (!sure) return;
    setBusyId(record.id);
    try {
      await store.deleteProject(record.id);
      toast.info(`Deleted "${record.meta.name}"`);
    } catch (e) {
      toast.error(failureText("Could not delete the project", e));
    } finally {
      setBusyId(null);
    }
  };

  return (
    <div className="projects">
      <header className="projects__header">
        <div>
          <h1 className="projects__title">Projects</h1>
          <div className="projects__line">{headerLine(projects, isLoading)}</div>
        </div>
        <div className="projects__tools">
          <SearchField
            className="projects__search"
            value={query}
            onChange={setQuery}
            placeholder="Search projects…"
            label="Search projects"
          />
          <select
            className="input projects__sort"
            title="Sort projects"
            aria-label="Sort projects"
            value={sort}
            onChange={(e) => setSort(e.target.value as SortId)}
          >
            {SORT_OPTIONS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="btn btn--outline btn--lg"
            title="Caption and export many files at once"
            onClick={onBatch}
          >
            <Icon name="grid" size={15} />
            Batch
          </button>
          <button type="button" className="btn btn--accent btn--lg" onClick={onNewProject}>
            <Icon name="plus" size={15} />
            New project
          </button>
        </div>
      </header>

      <div className="projects__body" ref={bodyRef}>
        {error !== null && (
          <div className="projects__error" role="alert">
            <Icon name="alert" size={15} />
            <span>Could not read your projects folder: {error}</span>
            <button type="button" className="btn btn--sm btn--outline" onClick={() => void reload()}>
              Try again
            </button>
          </div>
        )}
        {projects.length === 0 ? (
          isLoading ? null : (
            <div className="empty projects__empty">
              <div className="empty__icon">
                <Icon name="folder" size={20} />
              </div>
              <div className="empty__title">No projects yet</div>
              <p className="empty__text">
                Start one, pick a video, and everything from there — transcript, timings and styling — is saved as you
                work. Come back any time and pick up where you left off.
              </p>
              <button type="button" className="btn btn--accent btn--lg" onClick={onNewProject}>
                <Icon name="plus" size={15} />
                New project
              </button>
            </div>
          )
        ) : shown.length === 0 ? (
          <div className="empty projects__empty">
            <div className="empty__icon">
              <Icon name="search" size={20} />
            </div>
            <div className="empty__title">Nothing matches “{query}”</div>
            <p className="empty__text">Try part of a project or video name.</p>
            <button type="button" className="btn btn--outline" onClick={() => setQuery("")}>
              Clear search
            </button>
          </div>
        ) : (
          <ProjectGrid
            scrollRef={bodyRef}
            records={shown}
            keep={[menuFor, renamingId]}
            newCard={
              <button type="button" className="projects__new" onClick={onNewProject}>
                <Icon name="plus" size={22} />
                <span className="projects__new-title">New project</span>
                <span className="projects__new-text">Caption another video</span>
              </button>
            }
            card={(record) => (
              <ProjectCard
                key={record.id}
                record={record}
                isOpen={record.id === openProjectId}
                isBusy={record.id === busyId}
                isMenuOpen={record.id === menuFor}
                isRenaming={record.id === renamingId}
                onToggleMenu={() => setMenuFor((m) => (m === record.id ? null : record.id))}
                onCloseMenu={() => setMenuFor(null)}
                onStartRename={() => {
                  setMenuFor(null);
                  setRenamingId(record.id);
                }}
                onCommitRename={(text) => commitRename(record, text)}
                onOpen={() => onOpenProject(record.id)}
                onDuplicate={() => void duplicate(record)}
                onDelete={() => void remove(record)}
              />
            )}
          />
        )}
      </div>
    </div>
  );
}

export interface ProjectCardProps {
  record: ProjectRecord;
  isOpen: boolean;
  isBusy: boolean;
  isMenuOpen: boolean;
  isRenaming: boolean;
  onToggleMenu: () => void;
  onCloseMenu: () => void;
  onStartRename: () => void;
  onCommitRename: (text: string) => void;
  onOpen: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
}

export function ProjectCard(props: ProjectCardProps) {
  const { record, isOpen } = props;
  const { meta } = record;
  const optionsRef = useRef<HTMLButtonElement>(null);
  const [upwards, setUpwards] = useState(false);

  const toggleMenu = () => {
    if (!props.isMenuOpen && optionsRef.current) {
      setUpwards(menuOpensUp(optionsRef.current.getBoundingClientRect().bottom, window.innerHeight));
    }
    props.onToggleMenu();
  };

  return (
    <article className={isOpen ? "pcard pcard--open" : "pcard"} data-project-id={record.id}>
      <button type="button" className="pcard__thumb" title={`Open ${meta.name}`} onClick={props.onOpen}>
        {record.thumbnail_path ? (
          <img src={convertFileSrc(record.thumbnail_path) + thumbnailVersion(meta.updatedAt)} alt="" loading="lazy" />
        ) : (
          <span className="pcard__placeholder">
            <Icon name={record.video_exists ? "film" : "video-off"} size={20} />
          </span>
        )}
        {meta.durationSeconds > 0 && (
          <span className="pcard__badge pcard__badge--right">{durationClock(meta.durationSeconds)}</span>
        )}
        {meta.width > 0 && (
          <span className="pcard__badge pcard__badge--left">{aspectLabel(meta.width, meta.height)}</span>
        )}
        <span className="pcard__overlay">
          <Icon name="play" size={16} />
          {meta.wordCount > 0 ? "Resume" : "Open"}
        </span>
      </button>

      <div className="pcard__title-row">
        {props.isRenaming ? (
          <RenameField name={meta.name} onCommit={props.onCommitRename} />
        ) : (
          <span className="pcard__name" title={meta.name} onDoubleClick={() => !isOpen && props.onStartRename()}>
            {meta.name}
          </span>
        )}
        <button
          ref={optionsRef}
          type="button"
          className="icon-btn icon-btn--sm"
          title="Project options"
          aria-label="Project options"
          aria-expanded={props.isMenuOpen}
          disabled={props.isBusy}
          onClick={toggleMenu}
        >
          {props.isBusy ? <Spinner size="xs" /> : <Icon name="more" size={14} />}
        </button>
        {props.isMenuOpen && (
          <Popover
            className={upwards ? "pcard__menu pcard__menu--up" : "pcard__menu"}
            catcherClassName="pcard__scrim"
            role="menu"
            label="Project options"
            onClose={props.onCloseMenu}
          >
            <button type="button" role="menuitem" onClick={props.onOpen}>
              <Icon name="play" size={13} />
              {isOpen ? "Back to it" : "Open"}
            </button>
            <button
              type="button"
              role="menuitem"
              disabled={isOpen}
              title={isOpen ? "Rename it from the editor while it is open" : undefined}
              onClick={props.onStartRename}
            >
              <Icon name="pencil" size={13} />
              Rename
            </button>
            <button type="button" role="menuitem" onClick={props.onDuplicate}>
              <Icon name="copy" size={13} />
              Duplicate
            </button>
            <button
              type="button"
              role="menuitem"
              className="pcard__danger"
              disabled={isOpen}
              title={isOpen ? "Close this project before deleting it" : undefined}
              onClick={props.onDelete}
            >
              <Icon name="trash" size={13} />
              Delete
            </button>
          </Popover>
        )}
      </div>

      <div className="pcard__video" title={meta.videoFilename || undefined}>
        {meta.videoFilename || "No video linked"}
      </div>

      <div className="pcard__tags">
        {isOpen && <span className="tag tag--ok">Open now</span>}
        {meta.wordCount > 0 ? (
          <span className="tag">{meta.wordCount.toLocaleString()} words</span>
        ) : (
          <span className="tag tag--dashed">Not transcribed</span>
        )}
        {meta.hasTranslation && <span className="tag">Translated</span>}
        {meta.exportedAt && <span className="tag tag--ok">Exported</span>}
        {!record.video_exists && (
          <span className="tag tag--warn" title="The source video has moved or been deleted">
            Video missing
          </span>
        )}
      </div>

      <div className="pcard__foot">
        <Icon name="clock" size={12} />
        Edited {formatRelativeTime(meta.updatedAt)}
      </div>
    </article>
  );
}

/** The name field while renaming: Enter or leaving commits, Escape commits nothing. */
function RenameField({ name, onCommit }: { name: string; onCommit: (text: string) => void }) {
  const [text, setText] = useState(name);
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  // The first of Enter, Escape or the lost focus ends renaming; what follows is ignored.
  const commit = (value: string) => {
    if (done.current) return;
    done.current = true;
    onCommit(value);
  };
  return (
    <input
      ref={ref}
      className="input pcard__rename"
      aria-label="Project name"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") commit(text.trim());
        else if (e.key === "Escape") commit("");
      }}
      onBlur={() => commit(text.trim())}
    />
  );
}
