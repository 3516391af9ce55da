// The projects page (route "dashboard").
export { ProjectCard, ProjectsPage, type ProjectsPageProps } from "./ProjectsPage";
export { ProjectsScreen } from "./ProjectsScreen";
