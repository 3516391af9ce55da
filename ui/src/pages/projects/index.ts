// The projects page (route "dashboard").
export {};
