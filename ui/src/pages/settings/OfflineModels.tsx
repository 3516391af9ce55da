import { Icon } from "../../controls/Icon";
import { useStore } from "../../lib/useStore";
import { formatSize } from "../../model/projects";
import { useSettings } from "../../settings/SettingsProvider";
import { sizeLine, type ModelManager } from "./modelManager";
import { SettingsFlushRow } from "./settingsKit";

/** The rows of the "Offline models" section. */
export function OfflineModels({ manager, modelsDir }: { manager: ModelManager; modelsDir: string }) {
  const models = useStore(manager, (s) => s.models);
  const downloading = useStore(manager, (s) => s.downloading);
  // Only the running download's percentage draws this list again.
  const percent = useStore(manager, (s) => (s.downloading === null ? 0 : (s.downloadPercent[s.downloading] ?? 0)));
  const { settings } = useSettings();

  return (
    <>
      <div className="model-list">
        {models.length === 0 ? (
          <div className="model-list__empty">Reading the model folder…</div>
        ) : (
          models.map((m) => {
            const mine = downloading === m.name;
            return (
              <SettingsFlushRow key={m.name} className="model-row">
                <div className="model-row__text" data-model={m.name}>
                  <div className="model-row__name">
                    {m.display_name}
                    {m.is_installed && <span className="tag tag--ok">Installed</span>}
                    {m.name === "base" && <span className="tag">Default</span>}
                    {m.name === "large-v3-turbo" && <span className="tag tag--ok">Recommended for multi-language</span>}
                    {settings.source === "whisper" && settings.whisperModel === m.name && (
                      <span className="tag">In use</span>
                    )}
                  </div>
                  <div className="model-row__size">{sizeLine(m, formatSize)}</div>
                  {mine && (
                    <div
                      className="bar model-row__bar"
                      role="progressbar"
                      aria-valuenow={percent}
                      aria-valuemin={0}
                      aria-valuemax={100}
                    >
                      <div className="bar__fill" style={{ width: `${percent}%` }} />
                    </div>
                  )}
                </div>
                {m.is_installed ? (
                  <button
                    type="button"
                    className="btn btn--danger-soft btn--sm"
                    onClick={() => void manager.deleteModel(m.name)}
                  >
                    Delete
                  </button>
                ) : (
                  <button
                    type="button"
                    className="btn btn--outline btn--sm"
                    disabled={downloading !== null}
                    onClick={() => void manager.downloadModel(m.name)}
                  >
                    {mine ? `${percent}%` : "Download"}
                  </button>
                )}
              </SettingsFlushRow>
            );
          })
        )}
      </div>
      {modelsDir !== "" && (
        <div className="path-line settings-path" title={modelsDir}>
          <Icon name="folder" size={13} />
          <span>{modelsDir}</span>
        </div>
      )}
    </>
  );
}
