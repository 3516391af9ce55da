// The home page (route "overview").
export { HomePage, type HomePageProps } from "./HomePage";
export { HomeScreen } from "./HomeScreen";
