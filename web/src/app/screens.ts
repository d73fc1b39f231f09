// Every screen the workspace shell draws. A new screen adds its entry here: a page to `pages.ts`,
// a layer's screen to `overlays` (a large one through `lazyScreen`, so its module loads when first shown).
import { lazyScreen } from "../runtime/lazyScreen";
import { floorGlance } from "../screens/floor/floorGlance";
import { PANEL_SETUP } from "../screens/settings/registry/panelSetupViews";
import type { WorkspaceScreens } from "../workspace/shell/workspaceScreens";
import { UpdateOverlays } from "../workspace/updateOverlays/UpdateOverlays";
import { PAGES } from "./pages";

// Named apart from the screen it loads, which stays out of the first download.
const DayStoriesLayer = lazyScreen(() =>
  import("../screens/stories/DayStories").then((m) => m.DayStories),
);

export const SCREENS: WorkspaceScreens = {
  pages: PAGES,
  overlays: {
    "registry-panel": PANEL_SETUP,
    "tv-wall": lazyScreen(() => import("../screens/tv/TvMode").then((m) => m.TvMode)),
    "day-stories": DayStoriesLayer,
    update: UpdateOverlays,
  },
  floorGlance,
};
