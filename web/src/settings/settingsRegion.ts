// The way into the shift plan, drawn on the Settings screen by its page.
import { definePage, NO_PAGE_STATE } from "../workspace/viewModel/pages";
import type { RegionContext } from "../workspace/viewModel/types";

declare module "../workspace/viewModel/types" {
  interface WorkspaceRegions {
    st: SettingsModel;
  }
}

export interface SettingsModel {
  editShiftPlan: () => void;
}

const settingsInputs = (ctx: RegionContext): SettingsModel => ({
  editShiftPlan: ctx.input.actions.editShiftPlan,
});

export const settingsPage = definePage({
  key: "st",
  useState: NO_PAGE_STATE,
  inputs: settingsInputs,
  build: (inputs: SettingsModel): SettingsModel => ({ ...inputs }),
  screens: [],
  View: null,
});
