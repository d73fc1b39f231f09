import {
  WorkspaceShell as WorkspaceShellOfPages,
  type WorkspaceShellProps as ShellOfPagesProps,
} from "../workspace/shell/WorkspaceShell";
import { floorGlance } from "../floor/floorGlance";
import { PAGES } from "./pages";

export type WorkspaceShellProps = Omit<ShellOfPagesProps, "pages" | "floorGlance">;

/** The signed-in workspace with every page of the app. */
export function WorkspaceShell(props: WorkspaceShellProps) {
  return <WorkspaceShellOfPages {...props} pages={PAGES} floorGlance={floorGlance} />;
}
