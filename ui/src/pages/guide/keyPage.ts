// A provider's key page opens in the desktop's browser: the application's
// own view never leaves the application (the shell refuses that), and the
// shell opens only the providers' key-page addresses.
import { invoke } from "../../bridge";
import { failureText } from "../../lib/messageOf";

export function openKeyPage(url: string, onError: (message: string) => void): void {
  invoke("plugin:shell|open", { url }).catch((e) => onError(failureText("Could not open the page", e)));
}
