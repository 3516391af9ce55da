import type { ScreenProps } from "../../shell/screenProps";
import { SetupGuide } from "./SetupGuide";

/** The guide over the screens, as the application root draws it while it is open. */
export function GuideScreen({ actions }: ScreenProps) {
  return <SetupGuide onClose={actions.closeGuide} />;
}
