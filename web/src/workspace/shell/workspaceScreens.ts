// Every screen the app hands the workspace shell, in one record: the pages, the screens drawn in
// the layers over the workspace (keyed by layer) and the lock screen's glance. The workspace may not
// import a screen, so a new screen is an entry in the app's record and nothing here.
import type { UpdaterState } from "../../updates/useAppUpdater";
import type { ComponentType } from "react";
import type { LiveMachine } from "../../fleet/liveMachine";
import type { FleetShiftHistory } from "../../history/fleetShiftHistory";
import type { StopReasonCountsState } from "../../history/useStopReasonCounts";
import type { OrderAssignment } from "../../production/orderAssignments";
import type { ShiftInstance } from "../../production/shiftCalendar";
import type { ResolvedTheme, SkinId } from "../../theme/skins";
import type { ScreenId } from "../screens";
import type { AnyWorkspacePage } from "../viewModel/pages";
import type { WorkspaceViewModel } from "../viewModel/types";
import type { FloorGlanceOf } from "./LockLayer";
import type { PanelSetupViews } from "./panelSetup";

/** What the shell gives every screen of a layer. */
export interface OverlayScreenProps {
  vm: WorkspaceViewModel;
}

/** What the TV wall is drawn from: the live floor, its shift clocks and history, and the way out. */
export interface TvWallProps {
  theme: ResolvedTheme;
  skin: SkinId;
  factoryName: string;
  /** Every machine of the fleet. */
  machines: readonly LiveMachine[];
  /** Rolled shift clocks, shift rows and roll tallies with their window starts, and the loading flag. */
  shiftClocks: FleetShiftHistory;
  currentShift: ShiftInstance | undefined;
  gatewaysOnline: number;
  gatewayUids: readonly string[];
  gatewayLastSeenMs: Readonly<Record<string, number>>;
  /** Undefined when the factory has no shifts configured. */
  shiftRunning: boolean | undefined;
  /** Screen now. */
  nowMs: number;
  /** Recorded stop edges per machine and key, latched keys and the loading flag. */
  stopCounts: StopReasonCountsState;
  orderAssignments: ReadonlyMap<string, OrderAssignment>;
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

export interface UpdateLayerProps extends OverlayScreenProps {
  updater: UpdaterState;
}

/** The screens of the layers over the workspace; a layer whose screen is absent draws nothing. */
export interface OverlayScreens {
  /** The machine set-up: its panel's layer, the "new-panels-badge" layer and the prompt that opens the panel. */
  "registry-panel"?: PanelSetupViews;
  /** Drawn while TV mode runs; closing it leaves TV mode. */
  "tv-wall"?: ComponentType<TvWallProps>;
  "day-stories"?: ComponentType<DayStoriesLayerProps>;
  loop?: ComponentType<OverlayScreenProps>;
  /** The guided tour. */
  walkthrough?: ComponentType<OverlayScreenProps>;
  /** The update pill and dialog, drawn while nothing takes the workspace away. */
  update?: ComponentType<UpdateLayerProps>;
}

export interface WorkspaceScreens {
  /** Every page of the workspace; the list never changes while the shell runs. */
  pages: readonly AnyWorkspacePage[];
  overlays: OverlayScreens;
  /** The lock screen's floor glance, counted as the floor screens count it. */
  floorGlance: FloorGlanceOf;
}
