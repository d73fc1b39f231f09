// The pages of the workspace: each page's view-model region and the component that draws
// it. A screen without an entry draws its empty slot.
import type { ComponentType } from "react";
import type { ScreenId } from "./screens";
import type { PageProps } from "./viewModel/types";

export const PAGE_VIEWS: Partial<Record<ScreenId, ComponentType<PageProps>>> = {};
