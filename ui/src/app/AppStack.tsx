import type { ReactNode } from "react";
import { GuideModelsProvider } from "../pages/guide/GuideModelsProvider";
import { ProjectsProvider } from "../shell/ProjectsProvider";
import { SettingsProvider } from "../settings/SettingsProvider";
import { AppRoot } from "./AppRoot";
import { ConfirmProvider } from "../shell/ConfirmProvider";
import { CrashScreen } from "../shell/CrashScreen";
import { ToastProvider } from "../shell/ToastProvider";
import { UsageProvider } from "../shell/UsageProvider";

/**
 * The application-wide services, outermost first, around the application view
 * (or, on the component test page, around the component under test).
 */
export function AppStack({ children, view }: { children?: ReactNode; view?: ReactNode }) {
  return (
    <CrashScreen>
      <ToastProvider>
        <ConfirmProvider>
          <SettingsProvider>
            <ProjectsProvider>
              <UsageProvider>
                <GuideModelsProvider>
                  {view ?? <AppRoot />}
                  {children}
                </GuideModelsProvider>
              </UsageProvider>
            </ProjectsProvider>
          </SettingsProvider>
        </ConfirmProvider>
      </ToastProvider>
    </CrashScreen>
  );
}
