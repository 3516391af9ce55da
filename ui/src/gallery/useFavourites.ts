import { useCallback, useState } from "react";
import { FAVOURITES_KEY, readNames, storeNames, toggleName } from "./savedTemplates";

/** The favourite template names, read once when the view is created, and their toggle. */
export function useFavourites(): [string[], (name: string) => void] {
  const [names, setNames] = useState(() => readNames(FAVOURITES_KEY));
  const toggle = useCallback((name: string) => {
    setNames((list) => {
      const next = toggleName(list, name);
      storeNames(FAVOURITES_KEY, next);
      return next;
    });
  }, []);
  return [names, toggle];
}
