// The guide's download store, one for the application: a download still
// running when the guide closes goes on, and its toast still shows when it
// ends; a guide opened meanwhile shows its bar.
import { createContext, useContext, useState, type ReactNode } from "react";
import { useLatest } from "../../lib/useLatest";
import { useToast } from "../../shell/ToastProvider";
import { bridgeSettingsCommands } from "../settings/settingsCommands";
import { GuideModels } from "./guideModels";

const GuideModelsContext = createContext<GuideModels | null>(null);

export function GuideModelsProvider({ children, models: given }: { children: ReactNode; models?: GuideModels }) {
  const toast = useLatest(useToast());
  const [models] = useState(
    () =>
      given ??
      new GuideModels(bridgeSettingsCommands(), {
        success: (m) => toast.current.success(m),
        error: (m) => toast.current.error(m),
      }),
  );
  return <GuideModelsContext.Provider value={models}>{children}</GuideModelsContext.Provider>;
}

export function useGuideModels(): GuideModels {
  const models = useContext(GuideModelsContext);
  if (!models) throw new Error("useGuideModels must be used within GuideModelsProvider");
  return models;
}
