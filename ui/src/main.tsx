import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";

import "./styles/interfaceFonts.css";
import "./styles/global.css";
import "./controls/controls.css";
import { AppStack } from "./app/AppStack";
import { preloadScreens } from "./app/routes";
import { useAfterPaint } from "./lib/useAfterPaint";
import { firstScreenFacesLoaded } from "./shell/interfaceFonts";

// Under WebKitWebDriver (the shell's --automation mode) the real-window tests
// drive the bridge and the shell's services from outside and mount components
// on their own test page; nothing else ever sees those on the window, so they
// are a chunk of their own, fetched only in that mode.
const automation = Boolean(window.__MORVELA__?.automation);

/**
 * Once the first screen has been handed to the window (the frame after its
 * first commit), the other screens' chunks are fetched, so opening one later
 * does not wait for its code.
 */
function AfterFirstScreen({ then }: { then: () => void }) {
  useAfterPaint(then);
  return null;
}

const preload = () => void preloadScreens();

async function firstScreen(): Promise<ReactNode> {
  if (!automation) return <AppStack />;
  const { automationRoot } = await import("./app/automation");
  return automationRoot();
}

// The bundled faces first (see shell/interfaceFonts.ts), then the first screen.
void Promise.all([firstScreen(), firstScreenFacesLoaded(document.fonts, 1000)]).then(([app]) =>
  createRoot(document.getElementById("root")!).render(
    <>
      {app}
      <AfterFirstScreen then={preload} />
    </>,
  ),
);
