// Every screen the workspace shell draws. A new screen adds its entry here: a page to `pages.ts`,
// a layer's screen to `overlays` (a large one through `lazyScreen`, so its module loads when first shown).
import { floorGlance } from "../screens/floor/floorGlance";
import { PANEL_SETUP } from "../screens/settings/registry/panelSetupViews";
import { TvWallExit } from "../screens/tv/TvWallExit";
import type { WorkspaceScreens } from "../workspace/shell/workspaceScreens";
import { PAGES } from "./pages";

export const SCREENS: WorkspaceScreens = {
  pages: PAGES,
  overlays: {
    "registry-panel": PANEL_SETUP,
    // The wall's stand-in until the wall itself lands: the way out of TV mode.
    "tv-wall": TvWallExit,
  },
  floorGlance,
};
