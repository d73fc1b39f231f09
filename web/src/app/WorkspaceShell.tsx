export { WorkspaceShell, type WorkspaceShellProps } from "../workspace/shell/WorkspaceShell";
