// The first-run guide.
export { SetupGuide } from "./SetupGuide";
export { GuideScreen } from "./GuideScreen";
export { isOnboarded, markOnboarded } from "./onboarding";
