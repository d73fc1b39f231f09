import { useMemo } from "react";
import { buildRailModel, type RailInput, type RailModel } from "./railModel";
import { useRailCollapsed } from "./railCollapsed";
import { buildTitleBarModel, type TitleBarInput, type TitleBarModel } from "./titleBarModel";

export type NavRailInput = Omit<RailInput, "collapsed" | "toggleCollapsed">;

/**
 * The rail model with its remembered collapsed flag. The model keeps its identity
 * while its inputs do, so the one-second tick leaves the rail alone; keep the
 * callbacks stable for that.
 */
export function useNavRail(input: NavRailInput): RailModel {
  const { collapsed, toggle } = useRailCollapsed();
  const { view, openScreen, activeAlertCount, desktop, macLook, version, openAbout } = input;
  const { displayName, email, role, factoryName } = input.user;
  return useMemo(
    () =>
      buildRailModel({
        view,
        openScreen,
        activeAlertCount,
        desktop,
        macLook,
        collapsed,
        toggleCollapsed: toggle,
        user: { displayName, email, role, factoryName },
        version,
        openAbout,
      }),
    [
      view,
      openScreen,
      activeAlertCount,
      desktop,
      macLook,
      collapsed,
      toggle,
      displayName,
      email,
      role,
      factoryName,
      version,
      openAbout,
    ],
  );
}

/** The title-bar model, rebuilt only when one of its inputs changes (the clock does every second). */
export function useTitleBar(input: TitleBarInput): TitleBarModel {
  const { desktop, macLook, nowMs, clockWrongByMs, online, cloudReachable } = input;
  const { gatewaysOnline, gatewayCount, theme } = input;
  const { toggleTheme, openTvMode, openPalette, openDialog } = input;
  return useMemo(
    () =>
      buildTitleBarModel({
        desktop,
        macLook,
        nowMs,
        clockWrongByMs,
        online,
        cloudReachable,
        gatewaysOnline,
        gatewayCount,
        theme,
        toggleTheme,
        openTvMode,
        openPalette,
        openDialog,
      }),
    [
      desktop,
      macLook,
      nowMs,
      clockWrongByMs,
      online,
      cloudReachable,
      gatewaysOnline,
      gatewayCount,
      theme,
      toggleTheme,
      openTvMode,
      openPalette,
      openDialog,
    ],
  );
}
