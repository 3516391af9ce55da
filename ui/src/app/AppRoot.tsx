import { useCallback, useEffect, useMemo, useState } from "react";
import { Spinner } from "../controls/Spinner";
import { failureText } from "../lib/messageOf";
import { useLatest } from "../lib/useLatest";
import type { OpenedProject } from "../model/projectLibrary";
import { isOnboarded } from "../pages/guide/onboarding";
import { useSettings } from "../settings/SettingsProvider";
import { AppSidebar } from "../shell/AppSidebar";
import { useProjects } from "../shell/ProjectsProvider";
import { GUIDE_SCREEN, ROUTES } from "./routes";
import type { AppActions, AppView, RouteId } from "../shell/screenProps";
import { publishAppActions } from "./automationHandles";
import { useTheme } from "../shell/theme";
import { useToast } from "../shell/ToastProvider";
import { useChoice } from "../shell/ConfirmProvider";
import { windowCloseBridge } from "../shell/bridgeCall";
import { answerCloseRequests, closeGuards } from "../shell/windowClose";
import "./AppRoot.css";

export function AppRoot() {
  const projects = useProjects();
  const { settings } = useSettings();
  const toast = useToast();
  const { theme, toggleTheme } = useTheme();

  const [route, setRoute] = useState<RouteId>("overview");
  const [openProject, setOpenProject] = useState<OpenedProject | null>(null);
  const [initialMedia, setInitialMedia] = useState<string | null>(null);
  const [opening, setOpening] = useState(false);
  const [batchOpen, setBatchOpen] = useState(false);
  const [batchRunning, setBatchRunning] = useState(false);
  const [guideOpen, setGuideOpen] = useState(() => !isOnboarded());

  // Read inside callbacks without making them change on every render.
  const current = useLatest({ openProject, batchRunning, defaultLanguage: settings.defaultLanguage });

  const { createProject, loadProject } = projects;
  const { error: showError } = toast;
  const choose = useChoice();

  // The window's close requests: whatever is open writes or asks first. One
  // subscription for the page's life; it reads the dialog and toasts as they are.
  const closeServices = useLatest({ choose, showError });
  useEffect(
    () =>
      answerCloseRequests(windowCloseBridge, {
        guards: () => closeGuards.list(),
        choose: (options) => closeServices.current.choose(options),
        failed: (message) => closeServices.current.showError(message),
      }),
    [closeServices],
  );

  const openProjectById = useCallback(
    async (id: string) => {
      if (current.current.openProject?.meta.id === id) {
        setRoute("editor");
        return;
      }
      setOpening(true);
      try {
        const loaded = await loadProject(id);
        setOpenProject(loaded);
        setInitialMedia(null);
        setRoute("editor");
      } catch (e) {
        showError(failureText("Could not open that project", e));
      } finally {
        setOpening(false);
      }
    },
    [current, loadProject, showError],
  );

  const actions = useMemo<AppActions>(
    () => ({
      navigate: (next) => setRoute(next),
      startNewProject: (mediaPath) => {
        const fresh = createProject();
        fresh.data = { ...fresh.data, language: current.current.defaultLanguage };
        setInitialMedia(mediaPath ?? null);
        setOpenProject(fresh);
        setRoute("editor");
      },
      openProjectById,
      openBatch: () => {
        setBatchOpen(true);
        setRoute("batch");
      },
      leaveBatch: () => {
        setBatchOpen(false);
        setBatchRunning(false);
        setRoute("dashboard");
      },
      openProjectFromBatch: (id) => {
        if (current.current.batchRunning) return;
        setBatchOpen(false);
        void openProjectById(id);
      },
      setBatchRunning,
      leaveEditor: () => {
        setOpenProject(null);
        setInitialMedia(null);
        setRoute("dashboard");
      },
      showGuide: () => setGuideOpen(true),
      closeGuide: () => setGuideOpen(false),
      toggleTheme,
    }),
    [createProject, current, openProjectById, toggleTheme],
  );
  useEffect(() => publishAppActions(actions), [actions]);

  const view: AppView = { route, openProject, initialMedia, batchOpen, batchRunning, guideOpen, theme };
  const framed = ROUTES[route].framed;
  const RouteScreen = ROUTES[route].screen;
  const EditorScreen = ROUTES.editor.screen;
  const BatchScreen = ROUTES.batch.screen;

  return (
    <>
      {framed && (
        <div className="shell">
          <AppSidebar
            route={route}
            onNavigate={actions.navigate}
            onOpenBatch={actions.openBatch}
            batchOpen={batchOpen}
            batchRunning={batchRunning}
            openProjectName={openProject ? openProject.meta.name : null}
            onBackToEditor={() => setRoute("editor")}
            theme={theme}
            onToggleTheme={toggleTheme}
          />
          <main className="shell__main" data-route={route}>
            <RouteScreen view={view} actions={actions} active />
          </main>
        </div>
      )}
      {openProject && (
        <div className="screen-host screen-host--editor" hidden={route !== "editor"} key={openProject.meta.id}>
          <EditorScreen view={view} actions={actions} active={route === "editor"} />
        </div>
      )}
      {batchOpen && (
        <div className="screen-host screen-host--batch" hidden={route !== "batch"}>
          <BatchScreen view={view} actions={actions} active={route === "batch"} />
        </div>
      )}
      {opening && (
        <div className="opening-overlay" role="status">
          <Spinner size="lg" />
          <span>Opening project…</span>
        </div>
      )}
      {guideOpen && <GUIDE_SCREEN view={view} actions={actions} active />}
    </>
  );
}
