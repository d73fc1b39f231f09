import {
  WorkspaceShell as WorkspaceShellOfPages,
  type WorkspaceShellProps as ShellOfPagesProps,
} from "../workspace/shell/WorkspaceShell";
import { floorGlance } from "../screens/floor/floorGlance";
import { PANEL_SETUP } from "../screens/settings/registry/panelSetupViews";
import { PAGES } from "./pages";

export type WorkspaceShellProps = Omit<ShellOfPagesProps, "pages" | "floorGlance" | "panelSetup">;

/** The signed-in workspace with every page of the app and the machine set-up. */
export function WorkspaceShell(props: WorkspaceShellProps) {
  return (
    <WorkspaceShellOfPages
      {...props}
      pages={PAGES}
      floorGlance={floorGlance}
      panelSetup={PANEL_SETUP}
    />
  );
}
