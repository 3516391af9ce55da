import { createRoot } from "react-dom/client";

import "./styles/interfaceFonts.css";
import "./styles/global.css";
import "./controls/controls.css";
import { AppStack } from "./app/AppStack";
import { automationRoot } from "./app/automation";
import { firstScreenFacesLoaded } from "./shell/interfaceFonts";

// Under WebKitWebDriver (the shell's --automation mode) the real-window tests
// drive the bridge and the shell's services from outside and mount components
// on their own test page; nothing else ever sees those on the window.
const automation = Boolean(window.__MORVELA__?.automation);

// The bundled faces first (see shell/interfaceFonts.ts), then the first screen.
void firstScreenFacesLoaded(document.fonts, 1000).then(() =>
  createRoot(document.getElementById("root")!).render(automation ? automationRoot() : <AppStack />),
);
