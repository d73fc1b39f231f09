// Every screen the app hands the workspace shell, in one record: the pages, the screens drawn in
// the layers over the workspace (keyed by layer) and the lock screen's glance. The workspace may not
// import a screen, so a new screen is an entry in the app's record and nothing here.
import type { ComponentType } from "react";
import type { ScreenId } from "../screens";
import type { AnyWorkspacePage } from "../viewModel/pages";
import type { WorkspaceViewModel } from "../viewModel/types";
import type { FloorGlanceOf } from "./LockLayer";
import type { PanelSetupViews } from "./panelSetup";

/** What the shell gives every screen of a layer. */
export interface OverlayScreenProps {
  vm: WorkspaceViewModel;
}

/** A layer the shell opens and closes: its screen hands the way out back. */
export interface ClosableOverlayProps extends OverlayScreenProps {
  onClose: () => void;
}

/** What the shell gives the day stories; they draw into the Live screen's slot. */
export interface DayStoriesLayerProps {
  factoryId: string;
  /** The shift configuration's zone, else the factory's. */
  timezone: string;
  nowMs: number;
  /** The window is visible and the Live screen is shown. */
  active: boolean;
  openScreen: (view: ScreenId) => void;
}

/** The screens of the layers over the workspace; a layer whose screen is absent draws nothing. */
export interface OverlayScreens {
  /** The machine set-up: its panel's layer, the "new-panels-badge" layer and the prompt that opens the panel. */
  "registry-panel"?: PanelSetupViews;
  /** Drawn while TV mode runs; closing it leaves TV mode. */
  "tv-wall"?: ComponentType<ClosableOverlayProps>;
  "day-stories"?: ComponentType<DayStoriesLayerProps>;
  loop?: ComponentType<OverlayScreenProps>;
  /** The guided tour. */
  walkthrough?: ComponentType<OverlayScreenProps>;
  /** The update dialog, drawn while nothing takes the workspace away. */
  update?: ComponentType<OverlayScreenProps>;
}

export interface WorkspaceScreens {
  /** Every page of the workspace; the list never changes while the shell runs. */
  pages: readonly AnyWorkspacePage[];
  overlays: OverlayScreens;
  /** The lock screen's floor glance, counted as the floor screens count it. */
  floorGlance: FloorGlanceOf;
}
