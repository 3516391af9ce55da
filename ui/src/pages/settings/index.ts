// The settings page (route "settings").
export {};
