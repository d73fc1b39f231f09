// The pages of the workspace: each page's view-model region and the component that draws
// it. A screen without an entry draws its empty slot.
import type { ComponentType } from "react";
// eslint-disable-next-line import-x/no-restricted-paths -- the page list moves up to app/ once the view model takes its pages as a list
import { floorRegion } from "../floor/floorRegion";
// eslint-disable-next-line import-x/no-restricted-paths -- the page list moves up to app/ once the view model takes its pages as a list
import { LiveAndMachinesPage } from "../floor/LiveAndMachinesPage";
import type { ScreenId } from "./screens";
import { liveShiftRegion } from "./viewModel/liveShiftRegion";
import type { PageProps } from "./viewModel/types";
import { workspaceRegions } from "./viewModel/workspaceRegions";

workspaceRegions.register(floorRegion);
workspaceRegions.register(liveShiftRegion);

export const PAGE_VIEWS: Partial<Record<ScreenId, ComponentType<PageProps>>> = {
  live: LiveAndMachinesPage,
  fleet: LiveAndMachinesPage,
};
