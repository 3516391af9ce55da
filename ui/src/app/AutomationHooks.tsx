import { useEffect, useState } from "react";
import { useSettings } from "../settings/SettingsProvider";
import { automationHandles, type AutomationHandles } from "./automationHandles";
import { useProjectLibrary } from "../shell/ProjectsProvider";
import { useConfirm } from "../shell/ConfirmProvider";
import { useToast } from "../shell/ToastProvider";

declare global {
  interface Window {
    morvelaShell?: AutomationHandles & {
      toast: ReturnType<typeof useToast>;
      confirm: ReturnType<typeof useConfirm>;
      settings: ReturnType<typeof useSettings>;
      /** Makes the next draw fail, to exercise the crash screen. */
      breakDrawing: (message: string) => void;
      readonly mounts: number;
    };
  }
}

let mounts = 0;

/** Under WebKitWebDriver only: lets the end-to-end tests reach the shell's services. */
export function AutomationHooks() {
  const toast = useToast();
  const confirm = useConfirm();
  const settings = useSettings();
  const projects = useProjectLibrary();
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    mounts += 1;
  }, []);
  useEffect(() => {
    const hooks = {
      toast,
      confirm,
      settings,
      breakDrawing: setFailure,
      get mounts() {
        return mounts;
      },
    };
    // The application's moves and the open editor, read when a test asks.
    window.morvelaShell = Object.defineProperties(
      hooks,
      Object.getOwnPropertyDescriptors(automationHandles(projects)),
    ) as typeof hooks & AutomationHandles;
  }, [toast, confirm, settings, projects]);
  if (failure !== null) throw new Error(failure);
  return null;
}
