// The page of the Performance screen. Its read starts the first time the screen shows and its
// summary is kept for the rest of the workspace's life.
import { useCallback, useRef } from "react";
import { machineDisplayName } from "../../fleet/machineIdentity";
import { definePage } from "../../workspace/viewModel/pages";
import type { PageStateContext, RegionContext } from "../../workspace/viewModel/types";
import { PerformancePage } from "./PerformancePage";
import {
  buildPerformanceView,
  type PerformanceView,
  type PerformanceViewInputs,
} from "./performanceView";
import { usePerformanceOverview, type PerformanceOverviewState } from "./usePerformanceOverview";

declare module "../../workspace/viewModel/types" {
  interface WorkspaceRegions {
    pf: PerformanceView;
  }
}

export function usePerformancePageState(ctx: PageStateContext): PerformanceOverviewState {
  const { input, flags, factoryId, machines } = ctx;
  const opened = useRef(false);
  if (flags.isPerf && factoryId !== "") opened.current = true;
  const machinesRef = useRef(machines);
  machinesRef.current = machines;
  const machineName = useCallback((slaveUid: string) => {
    const machine = machinesRef.current.find((m) => m.nodeId === slaveUid);
    return machine ? machineDisplayName(machine) : null;
  }, []);
  const { shiftConfig, shiftPlanState } = input;
  const timezone =
    shiftPlanState === "ready" && !shiftConfig.timezoneRequired && shiftConfig.timezone
      ? shiftConfig.timezone
      : null;
  return usePerformanceOverview(opened.current ? factoryId : null, {
    now: input.nowMs,
    measurement: input.performance ?? null,
    timezone,
    machineName,
  });
}

const NOTHING = () => undefined;
const OFF_SCREEN: PerformanceViewInputs = Object.freeze({
  overview: null,
  loading: false,
  error: null,
  machineCount: 0,
  podiumMonth: "last",
  setPodiumMonth: NOTHING,
  onRefresh: NOTHING,
});

/** Off its screen the region is built once from empty inputs, not every second. */
export function performanceInputs(
  ctx: RegionContext,
  state: PerformanceOverviewState,
): PerformanceViewInputs {
  if (!ctx.flags.isPerf) return OFF_SCREEN;
  return {
    overview: state.overview,
    loading: state.loading,
    error: state.error,
    machineCount: ctx.machines.length,
    podiumMonth: ctx.ui.perfPodiumMonth,
    setPodiumMonth: ctx.ui.setPerfPodiumMonth,
    onRefresh: state.reload,
  };
}

export const performancePage = definePage({
  key: "pf",
  useState: (ctx: PageStateContext) => usePerformancePageState(ctx),
  inputs: performanceInputs,
  build: buildPerformanceView,
  screens: ["performance"],
  View: PerformancePage,
});
