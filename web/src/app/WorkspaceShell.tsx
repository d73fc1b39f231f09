import {
  WorkspaceShell as WorkspaceShellOfScreens,
  type WorkspaceShellProps as ShellOfScreensProps,
} from "../workspace/shell/WorkspaceShell";
import { SCREENS } from "./screens";

export type WorkspaceShellProps = Omit<ShellOfScreensProps, "screens">;

/** The signed-in workspace with every screen of the app. */
export function WorkspaceShell(props: WorkspaceShellProps) {
  return <WorkspaceShellOfScreens {...props} screens={SCREENS} />;
}
