// Settings → Offline models: the local speech models, their downloads and the
// folder they live in.
import { useEffect, useState } from "react";
import { Icon } from "../../../controls/Icon";
import { useLoaded } from "../../../lib/useLoaded";
import { useStore } from "../../../lib/useStore";
import { useConfirm } from "../../../shell/ConfirmProvider";
import { useToast } from "../../../shell/ToastProvider";
import { ModelManager, modelsDescription } from "../modelManager";
import { OfflineModels } from "../OfflineModels";
import { SettingsSection } from "../settingsKit";
import type { SettingsCommands } from "../settingsCommands";
import type { SettingsSectionProps } from "./settingsSections";

/** The local models' manager for this page: the list read, the folder found and the downloads followed while it shows. */
function useLocalModels(commands: SettingsCommands) {
  const toast = useToast();
  const confirm = useConfirm();
  const [manager] = useState(() => new ModelManager(commands, { success: toast.success, error: toast.error, confirm }));
  const models = useStore(manager, (s) => s.models);
  useEffect(() => {
    let live = true;
    void manager.loadModels();
    let end: (() => void) | null = null;
    commands.onDownloadProgress(manager.onProgress).then(
      (unlisten) => (live ? (end = unlisten) : unlisten()),
      () => {},
    );
    return () => {
      live = false;
      end?.();
    };
  }, [commands, manager]);
  const [modelsDir] = useLoaded(
    () => commands.getModelsDirectory().then((d) => (typeof d === "string" ? d : "")),
    "",
    commands,
  );
  return { manager, models, modelsDir };
}

export function OfflineSection({ commands }: SettingsSectionProps) {
  const { manager, models, modelsDir } = useLocalModels(commands);
  return (
    <SettingsSection
      id="offline"
      title="Offline models"
      description={modelsDescription(models)}
      action={
        <button type="button" className="btn btn--ghost btn--sm" onClick={() => void manager.loadModels()}>
          <Icon name="reset" size={13} />
          Refresh
        </button>
      }
    >
      <OfflineModels manager={manager} modelsDir={modelsDir} />
    </SettingsSection>
  );
}
