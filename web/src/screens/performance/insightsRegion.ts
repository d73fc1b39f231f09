// The page of the Insights & OEE screen: the same inputs as Machine Health, read while it shows.
import { definePage, NO_PAGE_STATE } from "../../workspace/viewModel/pages";
import type { RegionContext } from "../../workspace/viewModel/types";
import { InsightsPage } from "./InsightsPage";
import { insightsViewModel, type InsightsView } from "./insightsView";
import { healthPageInputs, NO_WINDOW_STOPS } from "./machineHealthRegion";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    ins: InsightsView;
  }
}

export const insightsPage = definePage({
  key: "ins",
  useState: NO_PAGE_STATE,
  inputs: (ctx: RegionContext) => healthPageInputs(ctx, ctx.flags.isInsights, NO_WINDOW_STOPS),
  build: insightsViewModel,
  screens: ["insights"],
  View: InsightsPage,
});
