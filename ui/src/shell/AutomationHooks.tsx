import { useEffect, useState } from "react";
import { useSettings } from "../settings/SettingsProvider";
import { useConfirm } from "./ConfirmProvider";
import { useToast } from "./ToastProvider";

declare global {
  interface Window {
    morvelaShell?: {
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
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    mounts += 1;
  }, []);
  useEffect(() => {
    window.morvelaShell = {
      toast,
      confirm,
      settings,
      breakDrawing: setFailure,
      get mounts() {
        return mounts;
      },
    };
  }, [toast, confirm, settings]);
  if (failure !== null) throw new Error(failure);
  return null;
}
