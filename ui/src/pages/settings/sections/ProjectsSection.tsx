// Settings → Projects & storage: autosave, the library's figures and its
// folder.
import { useMemo } from "react";
import { Icon } from "../../../controls/Icon";
import { Toggle } from "../../../controls/FormControls";
import { failureText } from "../../../lib/messageOf";
import { useLoaded } from "../../../lib/useLoaded";
import { formatSize } from "../../../model/projects";
import { useSettings } from "../../../settings/SettingsProvider";
import { useProjects } from "../../../shell/ProjectsProvider";
import { useToast } from "../../../shell/ToastProvider";
import { SettingsFlushRow, SettingsRow, SettingsSection } from "../settingsKit";
import type { ProjectsStats, SettingsCommands } from "../settingsCommands";
import type { SettingsSectionProps } from "./settingsSections";
import { keyCap } from "../../../shell/shortcuts";

/** The library's figures as the backend counts them, read once and again on a refresh. */
function useProjectsStats(commands: SettingsCommands): [ProjectsStats | null, () => void] {
  const [stats, setStats] = useLoaded<ProjectsStats | null>(() => commands.getProjectsStats(), null, commands);
  const refresh = () => void commands.getProjectsStats().then(setStats, () => {});
  return [stats, refresh];
}

export function ProjectsSection({ commands }: SettingsSectionProps) {
  const { settings, updateSettings } = useSettings();
  const projectsStore = useProjects();
  const toast = useToast();
  const [stats, refreshStats] = useProjectsStats(commands);
  const words = useMemo(
    () =>
      projectsStore.projects.reduce((sum, p) => sum + (Number.isFinite(p.meta.wordCount) ? p.meta.wordCount : 0), 0),
    [projectsStore.projects],
  );

  const refreshLibrary = () => {
    void projectsStore.reload();
    refreshStats();
    toast.info("Project library refreshed");
  };
  return (
    <SettingsSection
      id="projects"
      title="Projects & storage"
      description="Projects hold your transcript, timings and styling — never a copy of the video."
    >
      <SettingsRow
        title="Autosave"
        description={`Write changes a moment after every edit. Off: save with ${keyCap("save")} or by leaving the editor.`}
      >
        <div className="settings__right">
          <Toggle label="Autosave" checked={settings.autosave} onChange={(autosave) => updateSettings({ autosave })} />
        </div>
      </SettingsRow>
      <SettingsFlushRow className="settings-stats">
        <div className="settings-stats__figures">
          <Stat
            label="Projects"
            value={(stats ? stats.project_count : projectsStore.projects.length).toLocaleString()}
          />
          <Stat label="On disk" value={formatSize(stats ? stats.size_bytes : 0)} />
          <Stat label="Words saved" value={words.toLocaleString()} />
        </div>
        <div className="settings-stats__actions">
          <button
            type="button"
            className="btn btn--outline btn--sm"
            onClick={() =>
              commands.revealProjectsDir().catch((e) => toast.error(failureText("Could not open the folder", e)))
            }
          >
            <Icon name="external" size={13} />
            Open projects folder
          </button>
          <button type="button" className="btn btn--outline btn--sm" onClick={refreshLibrary}>
            <Icon name="reset" size={13} />
            Refresh library
          </button>
        </div>
        {stats && (
          <div className="path-line settings-path" title={stats.directory}>
            <Icon name="folder" size={13} />
            <span>{stats.directory}</span>
          </div>
        )}
      </SettingsFlushRow>
    </SettingsSection>
  );
}

function Stat({ label, value }: { label: string; value: string }) {
  return (
    <div className="settings-stat">
      <div className="settings-stat__value">{value}</div>
      <div className="settings-stat__label">{label}</div>
    </div>
  );
}
