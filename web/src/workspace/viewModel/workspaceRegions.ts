import { createRegionRegistry, type PageRegion } from "./regions";
import type { RegionContext, WorkspaceRegions } from "./types";

export type WorkspacePageRegion<
  K extends keyof WorkspaceRegions & string,
  I extends object,
  S = undefined,
> = PageRegion<WorkspaceRegions, RegionContext, K, I, S>;

/** Types a page region of the workspace; the page module exports the result. */
export function definePageRegion<
  K extends keyof WorkspaceRegions & string,
  I extends object,
  S = undefined,
>(region: WorkspacePageRegion<K, I, S>): WorkspacePageRegion<K, I, S> {
  return region;
}

/** The workspace's regions; web/src/workspace/pages.ts registers every page's region here. */
export const workspaceRegions = createRegionRegistry<WorkspaceRegions, RegionContext>();
