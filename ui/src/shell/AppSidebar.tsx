import logoUrl from "../assets/logo.svg";
import { Icon, type IconName } from "../controls/Icon";
import { IconButton } from "../controls/IconButton";
import type { PageRoute, RouteId } from "./screenProps";
import type { Theme } from "./theme";
import "./AppSidebar.css";

export interface SidebarEntry {
  id: Exclude<RouteId, "editor">;
  label: string;
  icon: IconName;
  hint: string;
}

export const SIDEBAR_ENTRIES: readonly SidebarEntry[] = [
  { id: "overview", label: "Home", icon: "grid", hint: "Start a project, pick up recent work, see your activity" },
  { id: "dashboard", label: "Projects", icon: "folder", hint: "Everything you have captioned" },
  { id: "batch", label: "Batch", icon: "film", hint: "Caption and export many files at once" },
  { id: "settings", label: "Settings", icon: "settings", hint: "Engines, models and defaults" },
];

export interface AppSidebarProps {
  route: RouteId;
  onNavigate: (route: PageRoute) => void;
  onOpenBatch: () => void;
  batchOpen: boolean;
  batchRunning: boolean;
  /** The open project's name, when one is open. */
  openProjectName: string | null;
  onBackToEditor: () => void;
  theme: Theme;
  onToggleTheme: () => void;
}

export function AppSidebar(props: AppSidebarProps) {
  const { route, theme } = props;
  return (
    <aside className="sidebar">
      <div className="sidebar__brand">
        <img className="sidebar__logo" src={logoUrl} width={28} height={28} alt="" />
        <span>Morvela</span>
      </div>
      <nav className="sidebar__nav">
        {SIDEBAR_ENTRIES.map((entry) => {
          const active = entry.id === route;
          return (
            <button
              key={entry.id}
              type="button"
              className={active ? "sidebar__entry sidebar__entry--active" : "sidebar__entry"}
              aria-current={active ? "page" : undefined}
              title={entry.hint}
              data-route={entry.id}
              onClick={() => (entry.id === "batch" ? props.onOpenBatch() : props.onNavigate(entry.id))}
            >
              <Icon name={entry.icon} size={17} />
              <span className="sidebar__label">{entry.label}</span>
              {entry.id === "batch" && props.batchOpen && (
                <span className={props.batchRunning ? "sidebar__badge sidebar__badge--running" : "sidebar__badge"}>
                  {props.batchRunning ? "Running…" : "Open"}
                </span>
              )}
            </button>
          );
        })}
      </nav>
      {props.openProjectName !== null && (
        <button type="button" className="sidebar__back" title={props.openProjectName} onClick={props.onBackToEditor}>
          <Icon name="pencil" size={12} />
          <span className="sidebar__back-name">{props.openProjectName}</span>
        </button>
      )}
      <div className="sidebar__foot">
        <IconButton
          icon={theme === "dark" ? "sun" : "moon"}
          className="icon-btn sidebar__theme"
          aria-label="Toggle theme"
          title={theme === "dark" ? "Switch to light theme" : "Switch to dark theme"}
          onClick={props.onToggleTheme}
        />
      </div>
    </aside>
  );
}
