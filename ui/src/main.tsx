import { createRoot } from "react-dom/client";

import "./styles/global.css";
import "./controls/controls.css";
import * as bridge from "./bridge";
import { AppStack } from "./shell/AppStack";
import { AutomationHooks } from "./shell/AutomationHooks";

// Under WebKitWebDriver (the shell's --automation mode) the end-to-end tests
// drive the bridge and the shell's services from outside; nothing else ever
// sees them on the window.
const automation = Boolean(window.__MORVELA__?.automation);
if (automation) (window as unknown as { morvelaBridge: typeof bridge }).morvelaBridge = bridge;

createRoot(document.getElementById("root")!).render(<AppStack>{automation && <AutomationHooks />}</AppStack>);
