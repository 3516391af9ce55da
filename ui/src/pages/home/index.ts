// The home page (route "overview").
export {};
