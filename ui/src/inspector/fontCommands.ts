// The font commands as the running application hands them to the inspector.
import { showOpenDialog } from "../bridge";
import { loadCaptionFonts } from "../fonts/captionFonts";
import { bridgeCall } from "../shell/bridgeCall";
import { FONT_FILE_FILTERS, type FontCommands } from "./fontActions";

export const appFontCommands: FontCommands = {
  call: bridgeCall,
  pickFontFiles: () => showOpenDialog({ multiple: true, filters: FONT_FILE_FILTERS }),
  reloadFonts: loadCaptionFonts,
};
